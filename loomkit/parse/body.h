// The fields of a struct, and the variants of an enum with their fields and
// explicit discriminants.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/attributes.h"
#include "loomkit/parse/utils.h"
#include "loomkit/parse/visibility.h"

namespace loomkit::parse {

struct NamedField;

struct UnnamedField {
  Visibility visibility;
  TokenList type_tokens;
  std::vector<Attribute> attributes;

  // Inside of `{ pub a: u8, #[x] b: Vec<u8> }`.
  static Result<std::vector<NamedField>> parse_with_name(TokenCursor& cursor);
  // Inside of `(pub u8, #[x] Vec<u8>)`.
  static Result<std::vector<UnnamedField>> parse(TokenCursor& cursor);
};

struct NamedField {
  host::Ident name;  // as read, raw identifiers included
  UnnamedField field;
};

// A handle on one field: its name, or its position for a tuple body.
struct IdentOrIndex {
  enum class Kind { Ident, Index };
  Kind kind;
  std::optional<host::Ident> ident;           // Ident
  std::size_t index = 0;                      // Index
  host::Span span = host::Span::call_site();  // Index: the first type token's
  std::vector<Attribute> attributes;

  // Aborts on an Index entry with "Expected ident, found {debug}".
  host::Ident unwrap_ident() const;
  // `field_0` for Index, the plain name for Ident.
  std::string to_string_with_prefix(std::string_view prefix) const;
  host::TokenTree to_token_tree_with_prefix(std::string_view prefix) const;
  // `0`, or the name: what follows `self.`.
  std::string to_string() const;
  std::string debug() const;
};

struct Fields {
  enum class Kind { Tuple, Struct };
  Kind kind;
  std::vector<UnnamedField> tuple_fields;  // Tuple
  std::vector<NamedField> struct_fields;   // Struct

  std::size_t size() const;
  // One entry per field in order: Ident entries for Struct, Index 0, 1, ... for Tuple.
  std::vector<IdentOrIndex> names() const;
};

struct StructBody {
  std::optional<Fields> fields;  // absent for `struct S;`

  // `{ a: u8 }`, `(u8)` or `;` (left unread).
  static Result<StructBody> take(TokenCursor& cursor);
};

struct EnumVariant {
  host::Ident name;
  std::optional<Fields> fields;
  // What follows `=`: one literal (`-5` as the single literal `-5`), or the
  // expression's tokens verbatim. Only its presence matters to the derives.
  std::optional<TokenList> discriminant;
  std::vector<Attribute> attributes;
};

struct EnumBody {
  std::vector<EnumVariant> variants;

  // `{ A = 1, B(u8), C { x: u32 } }`, or `;` (left unread).
  static Result<EnumBody> take(TokenCursor& cursor);
};

}  // namespace loomkit::parse
