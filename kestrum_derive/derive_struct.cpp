/*
 * Writes the impls of a struct's derives. Each generate method hands generate_trait_impl a
 * callback that fills the body, and the callbacks share write_field_lines, which adds one filled
 * template per field and leaves the surrounding text to its caller. Errors come back through the
 * Result of each nested callback, so the first bad field ends the body.
 */
#include "kestrum_derive/derive_struct.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum_derive/field_code.h"
#include "kestrum_derive/trait_impl.h"

namespace kestrum_derive {
namespace {

using loomkit::Result;
using loomkit::generate::StreamBuilder;

// Where the struct's fields are written from: a packed struct's Encode
// reads copies of them.
FieldPlace place_of(DeriveKind derive, const ContainerAttributes& attributes) {
  return derive == DeriveKind::Encode && attributes.packed ? FieldPlace::PackedStruct
                                                           : FieldPlace::Struct;
}

// Each field's line of field_code.def, in declaration order, shown at the
// field's type.
Result<void> write_field_lines(DeriveKind derive, const DeriveStruct& derive_struct,
                               StreamBuilder& out) {
  // A unit struct adds no lines: its encoding body is just `Ok(())`, and its decoded value `Self
  // {}`.
  if (!derive_struct.fields) return {};
  const loomkit::parse::Fields& fields = *derive_struct.fields;
  const std::string& crate = derive_struct.attributes.crate_name;
  // Encode's lines take no context.
  const std::string context =
      derive == DeriveKind::Encode ? std::string() : decode_context_of(derive_struct.attributes);
  const FieldPlace place = place_of(derive, derive_struct.attributes);
  const std::vector<loomkit::parse::IdentOrIndex> names = fields.names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A bad field attribute returns here, with the lines of the earlier fields already in `out`.
    KESTRUM_TRY_ASSIGN(serde, uses_serde(names[i].attributes));
    KESTRUM_TRY(out.push_template_at(field_location(fields, i), field_code(derive, serde, place),
                                     {crate, names[i].to_string(), context}));
  }
  return {};
}

// `P::Encode::encode(&self.x, encoder)?;` for each field, then `Ok(())`.
Result<void> write_encode_body(const DeriveStruct& derive, StreamBuilder& body) {
  KESTRUM_TRY(write_field_lines(DeriveKind::Encode, derive, body));
  return body.push_template(encoded_ok());
}

// `core::result::Result::Ok(Self { x: P::Decode::decode(decoder)?, ... })`.
Result<void> write_decode_body(DeriveKind trait, const DeriveStruct& derive, StreamBuilder& body) {
  KESTRUM_TRY(body.push_template(decoded_ok()));
  return body.group(host::Delimiter::Parenthesis, [&](StreamBuilder& value) -> Result<void> {
    // Braces serve tuple structs as well, because Rust accepts an index as a field key: `Self { 0:
    // ..., 1: ... }`.
    value.ident_str("Self");
    return value.group(host::Delimiter::Brace, [&](StreamBuilder& fields) {
      return write_field_lines(trait, derive, fields);
    });
  });
}

}  // namespace

Result<void> DeriveStruct::generate_encode(loomkit::generate::Generator& generator) && {
  return generate_trait_impl(DeriveKind::Encode, attributes, generator,
                             [&](StreamBuilder& body) { return write_encode_body(*this, body); });
}

Result<void> DeriveStruct::generate_decode(loomkit::generate::Generator& generator) && {
  // The callback only reads `*this`, since the second impl needs the same fields and attributes.
  // If this impl fails, the second one is not started.
  KESTRUM_TRY(generate_trait_impl(
      DeriveKind::Decode, attributes, generator,
      [&](StreamBuilder& body) { return write_decode_body(DeriveKind::Decode, *this, body); }));
  // Nothing has been moved out yet; the cast is there because the method can only be called on an
  // rvalue.
  return std::move(*this).generate_borrow_decode(generator);
}

Result<void> DeriveStruct::generate_borrow_decode(loomkit::generate::Generator& generator) && {
  return generate_trait_impl(DeriveKind::BorrowDecode, attributes, generator,
                             [&](StreamBuilder& body) {
                               return write_decode_body(DeriveKind::BorrowDecode, *this, body);
                             });
}

}  // namespace kestrum_derive
