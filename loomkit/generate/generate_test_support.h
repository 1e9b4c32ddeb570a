// Shared fixtures of the code generator's tests: generators made from
// source text, and standard error captured around a block of code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/token.h"
#include "loomkit/generate/generator.h"
#include "loomkit/parse/generics.h"
#include "loomkit/parse/utils.h"

namespace loomkit::generate::testing {

inline host::TokenStream lex(std::string_view text) {
  auto stream = host::TokenStream::from_str(text);
  if (!stream) {
    ADD_FAILURE() << "fixture does not lex: " << text;
    return host::TokenStream();
  }
  return std::move(stream).value();
}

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

}  // namespace loomkit::generate::testing
