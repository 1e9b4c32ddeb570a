// Test support for the tools: running their binaries through the shell, as a
// person or a script would, on files of the test's own.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kestrum_derive/token_match_test_support.h"

namespace kestrum_expand::testing {

using kestrum_derive::testing::read_file;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A file of this process's own: ctest runs tests side by side, and other
// checkouts' tests may share the temporary directory.
inline std::string scratch(const std::string& name) {
  return ::testing::TempDir() + "kestrum_tools." + std::to_string(getpid()) + "." + name;
}

inline void write_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr) << path;
  if (out == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// A scratch file holding `text`; its path.
inline std::string write_scratch(const std::string& name, const std::string& text) {
  const std::string path = scratch(name);
  write_file(path, text);
  return path;
}

// Runs the shell command `command`, its standard output and error caught.
inline Outcome run_command(const std::string& command) {
  const std::string out = scratch("out");
  const std::string err = scratch("err");
  const int raw = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// The files of `dir` whose names end in `suffix`, in no set order.
inline std::vector<std::string> files_in(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> files;
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        files.push_back(dir + "/" + name);
      }
    }
    closedir(listing);
  }
  return files;
}

// The text of each item at the top of `file` that a `#[derive(...)]` starts,
// up to the next top-level token after its body (a brace group or `;`).
inline std::vector<std::string> derived_items(const std::string& file) {
  const std::string text = read_file(file);
  std::vector<host::SourcePosition> positions;
  const auto stream = host::TokenStream::from_str_with_positions(text, 1, positions);
  if (!stream) return {};
  // Byte offsets of the top-level trees, from their positions.
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts.push_back(i + 1);
  }
  const auto offset_of = [&](host::SourcePosition at) {
    std::size_t offset = line_starts[at.line - 1];
    for (std::uint32_t column = 1; column < at.column; ++column) {
      do ++offset;
      while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80);
    }
    return offset;
  };
  std::vector<std::size_t> starts;
  for (const host::TokenTree& tree : *stream)
    starts.push_back(offset_of(positions[tree.span().id - 1]));
  starts.push_back(text.size());
  std::vector<std::string> items;
  for (std::size_t i = 0; i + 1 < stream->size(); ++i) {
    const host::Group* attribute = (*stream)[i + 1].as_group();
    if (!(*stream)[i].is_punct('#') || attribute == nullptr || attribute->stream().is_empty() ||
        attribute->stream()[0].to_string() != "derive") {
      continue;
    }
    std::size_t end = i + 2;
    while (end < stream->size()) {
      const host::TokenTree& tree = (*stream)[end++];
      const host::Group* body = tree.as_group();
      if (tree.is_punct(';') || (body && body->delimiter() == host::Delimiter::Brace)) break;
    }
    items.push_back(text.substr(starts[i], starts[end] - starts[i]));
  }
  return items;
}

// Every type definition the repository derives for: the derive's fixtures,
// whole, and the derived items of the tests and the example.
inline std::vector<std::string> repository_derive_inputs() {
  const std::string source_dir = KESTRUM_SOURCE_DIR;
  std::vector<std::string> items;
  for (const std::string& file : files_in(source_dir + "/kestrum_derive/testdata", ".rs")) {
    items.push_back(read_file(file));
  }
  for (const char* dir : {"/tests", "/tests/compile_fail", "/example/src"}) {
    for (const std::string& file : files_in(source_dir + dir, ".rs")) {
      for (std::string& item : derived_items(file)) items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace kestrum_expand::testing
