// The items of a Rust source file that the format model reads: the structs
// and enums, the type aliases, and the names of types that implement the
// runtime's traits by hand. Everything else (`use` lines, functions, impl
// blocks, macros, attributes of the file) is passed over; inline modules are
// read through.
#pragma once

#include <string>
#include <vector>

#include "host/token.h"

namespace format_model {

struct SourceItem {
  enum class Kind { Type, Alias };
  Kind kind;
  std::string name;
  // The whole item, from its attributes to its end, as the derive parser
  // takes it (Type); after `type`: `Name<P> = T` without the `;` (Alias).
  host::TokenStream tokens;
};

struct SourceItems {
  std::vector<SourceItem> items;
  // Types named after `for` in an `impl` of Encode, Decode or BorrowDecode.
  std::vector<std::string> hand_written;
};

// The items of `file`, a whole file's tokens, in file order.
SourceItems read_source_items(const host::TokenStream& file);

}  // namespace format_model
