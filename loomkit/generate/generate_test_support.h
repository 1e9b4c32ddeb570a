// Shared fixtures of the code generator's tests: generators made from
// source text, standard error captured around a block of code, and a fresh
// directory tree for the export.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "host/token.h"
#include "host/token_test_support.h"
#include "loomkit/generate/generator.h"
#include "loomkit/parse/generics.h"
#include "loomkit/parse/utils.h"

namespace loomkit::generate::testing {

using host::testing::lex;

// A generator for type `name` whose generic list and where-clause are read
// from `tail`, e.g. "<'a, T: Clone> where T: Default".
inline Generator make_generator(std::string_view name, std::string_view tail = "") {
  parse::TokenCursor cursor(lex(tail));
  auto generics = parse::Generics::try_take(cursor);
  if (!generics) ADD_FAILURE() << generics.error().message();
  auto constraints = parse::GenericConstraints::try_take(cursor);
  if (!constraints) ADD_FAILURE() << constraints.error().message();
  if (cursor.peek() != nullptr) ADD_FAILURE() << "fixture left unread: " << tail;
  return Generator(host::Ident(name, host::Span::call_site()),
                   generics ? std::move(generics).value() : std::nullopt,
                   constraints ? std::move(constraints).value() : std::nullopt);
}

// Everything written to standard error (fd 2) while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_fd_ = dup(2);
    if (file_ == nullptr || saved_fd_ < 0 || dup2(fileno(file_), 2) < 0) {
      ADD_FAILURE() << "cannot redirect standard error";
    }
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }

  // Ends the capture and returns what was written.
  std::string text() {
    restore();
    std::string out;
    if (file_ == nullptr) return out;
    std::rewind(file_);
    char chunk[256];
    std::size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.append(chunk, read);
    return out;
  }

 private:
  void restore() {
    if (saved_fd_ < 0) return;
    std::fflush(stderr);
    dup2(saved_fd_, 2);
    close(saved_fd_);
    saved_fd_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_fd_ = -1;
};

// Paths are UTF-8, as the export takes them; on Windows they reach the file
// system as UTF-16.
inline std::filesystem::path native(const std::string& path) {
  return std::filesystem::u8path(path);
}

// A new directory of its own under the system's temporary directory,
// removed with everything in it on release. Paths are relative to it.
class TempTree {
 public:
  TempTree() {
    const auto base = std::filesystem::temp_directory_path();
    for (auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();; ++stamp) {
      const auto dir = base / ("kestrum_export_" + std::to_string(stamp));
      if (std::filesystem::create_directory(dir)) {
        root_ = dir.u8string();
        return;
      }
    }
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    std::error_code error;
    std::filesystem::remove_all(native(root_), error);
  }

  // The absolute path of `relative`; the root itself for "".
  std::string path(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }

  void make_dirs(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(native(path(relative)), error);
    if (!std::filesystem::is_directory(native(path(relative)))) {
      ADD_FAILURE() << "cannot create " << relative;
    }
  }

  void make_file(const std::string& relative, std::string_view text) const {
    std::ofstream out(native(path(relative)), std::ios::binary);
    if (!out) ADD_FAILURE() << "cannot create " << relative;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  bool exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(native(path(relative)), error);
  }

  // The file's bytes, or "<missing>".
  std::string read_file(const std::string& relative) const {
    std::ifstream in(native(path(relative)), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string root_;
};

// Sets an environment variable, or unsets it for nothing, while it lives;
// what it held comes back on release. On Windows the environment is set as
// UTF-16, where an empty value unsets.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { set(saved_); }

 private:
  void set(const std::optional<std::string>& value) const {
#ifdef _WIN32
    _wputenv_s(native(name_).wstring().c_str(), value ? native(*value).wstring().c_str() : L"");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace loomkit::generate::testing
