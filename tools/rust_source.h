// A Rust source file as users write it, read as its items: for the
// tools that take whole files (kestrum-expand, and whatever else reads a
// user's type definitions). The file is lexed once, by the core's lexer, with
// the position of every token; each item is the run of top-level trees from
// its first outer attribute to the `;` or the `{ ... }` that ends it, so that
// a derive is handed an item as the compiler hands it one; the items of an
// inline module (`mod tests { ... }`) follow the module's own.
//
// Only what tells items apart is read: the keyword, the name, the paths in
// the item's own `#[derive(...)]` attributes. Whether an item is well formed
// is for its consumer (the derive, the item check) to say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace rust_source {

inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

struct Item {
  // `struct`, `enum`, `union`, `fn`, `impl`, `use`, `macro_rules`, ...: the
  // word that says what it is; `!` for a macro invocation (`m! { ... }`),
  // `#!` for an inner attribute or doc comment, empty when no word comes
  // (a stray `;`, attributes at the end of the file).
  std::string keyword;
  // The name it defines, as written (`r#Type` keeps its `r#`), or empty.
  std::string name;
  // The last segment of every path in its own `#[derive(...)]` attributes,
  // in order: `Encode` for `kestrum::Encode` and `::kestrum::Encode` alike.
  std::vector<std::string> derives;
  // Every tree of the item, each bearing a span id into File::positions.
  host::TokenStream tokens;
  // The item as the compiler hands it to a derive: its trees but the
  // `#[derive(...)]` attributes.
  host::TokenStream derive_input;
  // Its text in the file: from its first tree to where the next item of its
  // module starts, or the module's closing brace (comments after it
  // included; a module's text holds its items').
  std::size_t begin = 0;
  std::size_t end = 0;
  host::SourcePosition position;  // of its first tree
  // The index in File::items of the inline module it is in, or kNoParent.
  std::size_t parent = kNoParent;
};

struct File {
  std::vector<Item> items;
  // Where each token tree of the file is: span id `n` at positions[n - 1];
  // where each group closes, at closes[n - 1] for the group's id.
  std::vector<host::SourcePosition> positions;
  std::vector<host::SourcePosition> closes;
};

// The items of `text`, in file order; false, with `file` empty, when the
// text does not lex.
bool read(std::string_view text, File& file);

// `a::b::Name`: the name of file.items[index] with its modules'.
std::string qualified_name(const File& file, std::size_t index);

}  // namespace rust_source
