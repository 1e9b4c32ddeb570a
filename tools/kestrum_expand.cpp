// kestrum-expand: runs one derive on a type definition and prints what it
// writes, so a person can read the generated code without a Rust build.
//
//   kestrum-expand --derive Encode|Decode|BorrowDecode [--format] [FILE]
//
// Reads FILE (standard input when absent), prints the generated impls to
// standard output. A compile error prints `FILE:LINE:COLUMN: error: MESSAGE`
// to standard error and exits 1, whether the derive reports it or the
// compiler would before calling the derive (text that does not lex, that is
// no struct, enum or union); an aborted derive prints its message and exits
// 2; a usage error exits 64.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "kestrum_derive/lib.h"
#include "tools/expansion.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitAbort = 2;
constexpr int kExitUsage = 64;

constexpr char kUsage[] =
    "usage: kestrum-expand --derive Encode|Decode|BorrowDecode [--format] [FILE]\n";

struct Options {
  kestrum_derive::DeriveKind kind = kestrum_derive::DeriveKind::Encode;
  bool has_kind = false;
  bool format = false;
  const char* file = nullptr;  // null: standard input
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--derive" && i + 1 < argc) {
      std::optional<kestrum_derive::DeriveKind> kind = kestrum_expand::parse_derive_kind(argv[++i]);
      if (!kind) return false;
      options.kind = *kind;
      options.has_kind = true;
    } else if (arg == "--format") {
      options.format = true;
    } else if (!arg.empty() && arg[0] != '-' && options.file == nullptr) {
      options.file = argv[i];
    } else {
      return false;
    }
  }
  return options.has_kind;
}

bool read_all(std::FILE* in, std::string& text) {
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  return std::ferror(in) == 0;
}

bool read_input(const char* file, std::string& text) {
  if (file == nullptr) return read_all(stdin, text);
  std::FILE* in = std::fopen(file, "rb");
  if (in == nullptr) return false;
  bool ok = read_all(in, text);
  std::fclose(in);
  return ok;
}

int run(const Options& options) {
  const char* name = options.file != nullptr ? options.file : "<stdin>";
  std::string text;
  if (!read_input(options.file, text)) {
    std::fprintf(stderr, "kestrum-expand: cannot read %s: %s\n", name, std::strerror(errno));
    return kExitError;
  }
  kestrum_expand::Expansion expansion =
      kestrum_expand::expand_source(options.kind, text, options.format);
  switch (expansion.outcome) {
    case kestrum_expand::Expansion::Outcome::Generated:
      std::fwrite(expansion.text.data(), 1, expansion.text.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : kExitError;
    case kestrum_expand::Expansion::Outcome::CompileError:
    case kestrum_expand::Expansion::Outcome::Rejected:
      std::fprintf(stderr, "%s:%u:%u: error: %s\n", name,
                   static_cast<unsigned>(expansion.position.line),
                   static_cast<unsigned>(expansion.position.column), expansion.text.c_str());
      return kExitError;
    case kestrum_expand::Expansion::Outcome::Aborted:
      break;
  }
  std::fprintf(stderr, "kestrum-expand: the derive aborted: %s\n", expansion.text.c_str());
  return kExitAbort;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  try {
    return run(options);
  } catch (const std::exception& failure) {  // out of memory reading the input
    std::fprintf(stderr, "kestrum-expand: %s\n", failure.what());
    return kExitError;
  }
}
