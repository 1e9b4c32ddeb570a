// `#[kestrum(...)]` on the container and on fields.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/attributes.h"

namespace kestrum_derive {

// A string value: its text between the quotes as written, and the literal
// token, so that errors about the value can point at it.
using AttributeValue = std::pair<std::string, host::Literal>;

struct ContainerAttributes {
  std::string crate_name = "::kestrum";
  std::optional<AttributeValue> bounds;
  std::optional<AttributeValue> decode_bounds;
  std::optional<AttributeValue> decode_context;
  std::optional<AttributeValue> borrow_decode_bounds;
  std::optional<AttributeValue> encode_bounds;

  // Read from the item's Rust attributes, not from `kestrum(...)` (lib.cpp):
  // `#[deprecated]` on the type, a variant or a field, which the impls name,
  // so they carry `#[allow(deprecated)]` as the compiler's own derives do;
  bool allow_deprecated = false;
  // `#[repr(packed)]` or `#[repr(packed(N))]`, whose fields may sit
  // unaligned, so Encode passes a reference to a copy of each field.
  bool packed = false;

  // `#[kestrum(crate = "::k", bounds = "T: X")]`; nothing for other attributes.
  // A `crate` value that is no path, or a `decode_context` value that is no
  // type, is refused at its literal, so that every template filled with
  // them parses and names something.
  static loomkit::Result<std::optional<ContainerAttributes>> parse(const host::Group& tokens);
};

// `#[deprecated]`, `#[deprecated = "..."]` or `#[deprecated(...)]`.
bool is_deprecated(const loomkit::parse::Attribute& attribute);

// `#[repr(...)]` naming `packed` or `packed(N)` among its arguments.
bool is_packed_repr(const loomkit::parse::Attribute& attribute);

struct FieldAttributes {
  bool with_serde = false;

  // `#[kestrum(with_serde)]`; nothing for other attributes.
  static loomkit::Result<std::optional<FieldAttributes>> parse(const host::Group& tokens);
};

}  // namespace kestrum_derive
