// kestrum-expand: prints what kestrum's derives write for the types of a
// Rust source file, so a person can read the generated code without a Rust
// build. Its help (kHelp) says how it is run and what it answers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "kestrum_derive/lib.h"
#include "tools/expansion.h"

#ifndef KESTRUM_VERSION
// Whatever the build sets must be a string literal: `--version` joins it at compile time to the
// literals on either side, so a bare number would not compile.
#define KESTRUM_VERSION "unknown"
#endif

namespace {

using kestrum_expand::Expansion;

// The numbers rise with severity, which worst() relies on to merge the results of several derives:
// 2 outranks 1. A usage error ends the run before there is anything to merge.
constexpr int kExitError = 1;
constexpr int kExitAbort = 2;
constexpr int kExitUsage = 64;

// Ends in a newline of its own, as usage_error() prints it last and adds none.
constexpr char kUsage[] =
    "usage: kestrum-expand [--derive Encode|Decode|BorrowDecode] [--item NAME] [--format] "
    "[FILE|-]\n";

constexpr char kHelp[] =
    "Prints the impls that kestrum's derives write for the types of a Rust source file.\n"
    "\n"
    "Reads FILE, or standard input when FILE is `-` or absent, and prints on standard output\n"
    "the impls of every item that derives Encode, Decode or BorrowDecode (by any path:\n"
    "`Encode`, `kestrum::Encode`, `::kestrum::Encode`), in file order, each under a comment\n"
    "line naming the item and the derive; an item of an inline module is named with its\n"
    "modules (`tests::Point`). Other items are passed over.\n"
    "\n"
    "options:\n"
    "  --derive DERIVE  run DERIVE (Encode, Decode or BorrowDecode) on the input, which is\n"
    "                   then one struct, enum or union and nothing else; with --item, on\n"
    "                   that item of the file, whatever it derives\n"
    "  --item NAME      only the item named NAME (`Point` or `tests::Point`)\n"
    "  --format         lay the impls out on indented lines, as the playground shows them\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Each error goes to standard error as FILE:LINE:COLUMN: error: MESSAGE; an error in one\n"
    "item leaves the other items' impls printed. Exit status: 0 when every derive ran, 1\n"
    "when any failed (or the file cannot be read), 2 when a derive aborted (a bug of the\n"
    "derive), 64 on a usage error.\n";

// `item` and `file` point into argv and own nothing, which is enough because argv lasts as long as
// main.
struct Options {
  std::optional<kestrum_derive::DeriveKind> kind;
  std::string_view item;  // empty: every item
  bool format = false;
  const char* file = nullptr;  // null or "-": standard input
};

enum class Parsed { Run, Exit, UsageError };

Parsed usage_error(const std::string& message) {
  std::fprintf(stderr, "kestrum-expand: %s\n%s", message.c_str(), kUsage);
  return Parsed::UsageError;
}

Parsed parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Tells that another argument follows, not what it looks like: in `--item --format` the name
    // is `--format`.
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return Parsed::Exit;
    } else if (arg == "--version") {
      std::fputs("kestrum-expand " KESTRUM_VERSION "\n", stdout);
      return Parsed::Exit;
    } else if (arg == "--derive") {
      if (!has_value) return usage_error("--derive takes Encode, Decode or BorrowDecode");
      const std::string_view name = argv[++i];
      options.kind = kestrum_expand::parse_derive_kind(name);
      if (!options.kind) {
        return usage_error("unknown derive " + std::string(name) +
                           ": expected Encode, Decode or BorrowDecode");
      }
    } else if (arg == "--item") {
      if (!has_value) return usage_error("--item takes the name of an item");
      options.item = argv[++i];
    } else if (arg == "--format") {
      options.format = true;
    } else if ((arg == "-" || arg.empty() || arg[0] != '-') && options.file == nullptr) {
      // The first file name lands here, and `-` counts as one. A later name finds `file` set and
      // falls to the last branch, so `a.rs b.rs` is refused at `b.rs`. The emptiness test comes
      // before `arg[0]`, since an empty argument has no first character.
      options.file = argv[i];
    } else if (arg != "-" && arg[0] == '-') {
      return usage_error("unknown option " + std::string(arg));
    } else {
      return usage_error("one file at most, not also " + std::string(arg));
    }
  }
  return Parsed::Run;
}

bool read_all(std::FILE* in, std::string& text) {
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  // fread gives 0 both at the end of the input and on an error, and ferror tells them apart. What
  // was read before an error stays in `text`. Chunks are appended by count, so zero bytes in the
  // input are kept.
  return std::ferror(in) == 0;
}

bool from_stdin(const char* file) { return file == nullptr || std::strcmp(file, "-") == 0; }

bool read_input(const char* file, std::string& text) {
  if (from_stdin(file)) return read_all(stdin, text);
  std::FILE* in = std::fopen(file, "rb");
  if (in == nullptr) return false;
  // The result is held until the file is closed, so a failed read closes it too.
  bool ok = read_all(in, text);
  std::fclose(in);
  return ok;
}

// Prints an expansion's impls or its error; the exit status it calls for.
int report(const char* name, const Expansion& expansion) {
  switch (expansion.outcome) {
    case Expansion::Outcome::Generated:
      std::fwrite(expansion.text.data(), 1, expansion.text.size(), stdout);
      return 0;
    case Expansion::Outcome::CompileError:
    case Expansion::Outcome::Rejected:
      std::fflush(stdout);  // what came before it, first
      std::fprintf(stderr, "%s:%u:%u: error: %s\n", name,
                   static_cast<unsigned>(expansion.position.line),
                   static_cast<unsigned>(expansion.position.column), expansion.text.c_str());
      return kExitError;
    case Expansion::Outcome::Aborted:
      break;
  }
  std::fflush(stdout);
  // An abort is reported without a line and column, unlike the errors above, and its status
  // outranks theirs.
  std::fprintf(stderr, "kestrum-expand: the derive aborted: %s\n", expansion.text.c_str());
  return kExitAbort;
}

int worst(int a, int b) { return a > b ? a : b; }

// Every derived item of the file (or the one asked for), each impl under a
// comment line naming the item and the derive.
int run_file(const char* name, std::string_view text, const Options& options) {
  kestrum_expand::FileOptions file_options;
  file_options.kind = options.kind;
  file_options.item = options.item;
  file_options.formatted = options.format;
  const kestrum_expand::FileExpansion expansion = kestrum_expand::expand_file(text, file_options);
  // A refusal concerns the file as a whole: it is reported once, gives the exit status, and
  // `derives` is not looked at.
  if (expansion.refused) return report(name, *expansion.refused);
  int status = 0;
  bool first = true;
  for (const kestrum_expand::ItemExpansion& derive : expansion.derives) {
    // The comment line goes out only when an impl follows it. `first` changes here and not on each
    // pass: if A fails and D is the first to be generated, the output still starts with `// D` and
    // not with a blank line.
    if (derive.expansion.outcome == Expansion::Outcome::Generated) {
      const std::string_view derive_name = kestrum_derive::derive_name(derive.kind);
      // `%.*s` takes the length along, as a string_view need not end in a zero byte.
      std::printf("%s// %s: derive(%.*s)\n", first ? "" : "\n", derive.item.c_str(),
                  static_cast<int>(derive_name.size()), derive_name.data());
      first = false;
    }
    // A failure does not end the loop, and a later success does not lower the status: results of
    // 0, 1 and 0 give 1.
    status = worst(status, report(name, derive.expansion));
  }
  return status;
}

int run(const Options& options) {
  const char* name = from_stdin(options.file) ? "<stdin>" : options.file;
  std::string text;
  if (!read_input(options.file, text)) {
    std::fprintf(stderr, "kestrum-expand: cannot read %s: %s\n", name, std::strerror(errno));
    return kExitError;
  }
  int status;
  // A derive without an item name takes the whole input as one definition. With `--item` as well,
  // run_file looks the item up in the file and applies the derive to it; without `--derive`, the
  // derives are those the items name themselves.
  if (options.kind && options.item.empty()) {
    // One derive on an input that is one item, as the playground runs it.
    status = report(name, kestrum_expand::expand_source(*options.kind, text, options.format));
  } else {
    status = run_file(name, text, options);
  }
  // Standard output is buffered, so a full disk may not show until this flush. A failure raises 0
  // to 1 but leaves the 2 of an abort as it is.
  return std::fflush(stdout) == 0 ? status : worst(status, kExitError);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (parse_options(argc, argv, options)) {
    case Parsed::Run:
      break;
    case Parsed::Exit:
      // Help or version text that could not be written out counts as a failure too.
      return std::fflush(stdout) == 0 ? 0 : kExitError;
    case Parsed::UsageError:
      return kExitUsage;
  }
  try {
    return run(options);
  } catch (const std::exception& failure) {  // out of memory reading the input
    std::fprintf(stderr, "kestrum-expand: %s\n", failure.what());
    return kExitError;
  }
}
