// Derives run on source text, with the outcome put as a person reads it:
// the generated impls, or the error with its line and column; text that the
// compiler would refuse before any derive runs is refused so, in the
// compiler's terms (tools/lex_failure.h, tools/item_check.h). One type
// definition alone (expand_source, as the playground's WebAssembly build
// runs it) or a whole source file (expand_file, as kestrum-expand does).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "kestrum_derive/lib.h"

namespace kestrum_expand {

// "Encode", "Decode" or "BorrowDecode"; nullopt for any other name.
std::optional<kestrum_derive::DeriveKind> parse_derive_kind(std::string_view name);

struct Expansion {
  enum class Outcome {
    Generated,     // text: the impls
    CompileError,  // text: the derive's message; position: where the compiler would show it
    Rejected,      // text, position: the compiler's own error; no derive ran
    Aborted,       // text: the message of the derive's abort (a bug of the derive)
  };
  Outcome outcome = Outcome::Generated;
  std::string text;
  host::SourcePosition position;  // 1:1, the call site, unless a token is named
  std::string name;               // Generated: the type's name, as written
};

// What a run on a whole file does: every item that derives any of the
// three, inline modules' included, or only the item named `item` (`Point`
// or `tests::Point`); with `kind`, that derive alone, whether the item names
// it or not.
struct FileOptions {
  std::optional<kestrum_derive::DeriveKind> kind;
  std::string_view item;  // empty: every item
  bool formatted = false;
};

// One derive of one item of a file.
struct ItemExpansion {
  std::string item;                 // the item's name with its modules' (`tests::Point`)
  kestrum_derive::DeriveKind kind;  // the derive
  Expansion expansion;              // its position in the file's lines
};

struct FileExpansion {
  // The file as a whole refused (it does not lex, no item has the name
  // asked for, the item asked for derives none of the three): nothing ran.
  std::optional<Expansion> refused;
  std::vector<ItemExpansion> derives;  // in file order, each item's in its order
};

// Runs the derives of the items of `source`, a Rust source file; an error in
// one item leaves the others' output as it is. Never throws.
FileExpansion expand_file(std::string_view source, const FileOptions& options) noexcept;

// Runs the derive on `source`. The impls are printed on one line, as the token
// printer writes them, or laid out by `format` when `formatted` is set. Never
// throws: an abort of the derive becomes Outcome::Aborted.
Expansion expand_source(kestrum_derive::DeriveKind kind, std::string_view source,
                        bool formatted) noexcept;

}  // namespace kestrum_expand
