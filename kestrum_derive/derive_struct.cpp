#include "kestrum_derive/derive_struct.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum_derive/trait_impl.h"
#include "loomkit/generate/template.h"

namespace kestrum_derive {
namespace {

using loomkit::Result;
using loomkit::generate::StreamBuilder;
using loomkit::generate::Template;

// The line that encodes a field, by `with_serde` and whether the struct is
// packed; arguments are P and the field name. A field of a packed struct
// may sit unaligned, where no reference to it may be taken: its line passes
// a reference to a copy, `&{ self.x }`.
const Template& encode_field_line(bool serde, bool packed) {
  static const Template kLines[2][2] = {
      {Template("{}::Encode::encode(&self.{}, encoder)?;"),
       Template("{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;")},
      {Template("{}::Encode::encode(&{ self.{} }, encoder)?;"),
       Template("{}::Encode::encode(&{0}::serde::Compat(&{ self.{} }), encoder)?;")},
  };
  return kLines[packed][serde];
}

// `P::Encode::encode(&self.x, encoder)?;` for each field, then `Ok(())`.
Result<void> write_encode_body(const DeriveStruct& derive, StreamBuilder& body) {
  const std::optional<loomkit::parse::Fields>& fields = derive.fields;
  const std::string& crate = derive.attributes.crate_name;
  if (fields) {
    const std::vector<loomkit::parse::IdentOrIndex> names = fields->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      KESTRUM_TRY_ASSIGN(serde, uses_serde(names[i].attributes));
      KESTRUM_TRY(body.push_template_at(field_location(*fields, i),
                                        encode_field_line(serde, derive.attributes.packed),
                                        {crate, names[i].to_string()}));
    }
  }
  static const Template kOk("core::result::Result::Ok(())");
  return body.push_template(kOk);
}

// Field lines of the struct expression, by impl and `with_serde`; arguments
// are the field name, P and C.
const Template& decode_field_line(DeriveKind trait, bool serde) {
  static const Template kLines[2][2] = {
      {Template("{}: {}::Decode::decode(decoder)?,"),
       Template("{}: (<{}::serde::Compat<_> as {1}::Decode::<{}>>::decode(decoder)?).0,")},
      {Template("{}: {}::BorrowDecode::<'_, {}>::borrow_decode(decoder)?,"),
       Template("{}: (<{}::serde::BorrowCompat<_> as {1}::BorrowDecode::<'_, {}>>::borrow_decode("
                "decoder)?).0,")},
  };
  return kLines[trait == DeriveKind::BorrowDecode][serde];
}

// `core::result::Result::Ok(Self { x: P::Decode::decode(decoder)?, ... })`.
Result<void> write_decode_body(DeriveKind trait, const DeriveStruct& derive, StreamBuilder& body) {
  const std::string& crate = derive.attributes.crate_name;
  const std::string context = decode_context_of(derive.attributes);
  auto write_fields = [&](StreamBuilder& expression) -> Result<void> {
    if (!derive.fields) return {};
    const std::vector<loomkit::parse::IdentOrIndex> names = derive.fields->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      KESTRUM_TRY_ASSIGN(serde, uses_serde(names[i].attributes));
      KESTRUM_TRY(expression.push_template_at(field_location(*derive.fields, i),
                                              decode_field_line(trait, serde),
                                              {names[i].to_string(), crate, context}));
    }
    return {};
  };
  static const Template kOk("core::result::Result::Ok");
  KESTRUM_TRY(body.push_template(kOk));
  return body.group(host::Delimiter::Parenthesis, [&](StreamBuilder& value) -> Result<void> {
    value.ident_str("Self");
    return value.group(host::Delimiter::Brace, write_fields);
  });
}

}  // namespace

Result<void> DeriveStruct::generate_encode(loomkit::generate::Generator& generator) && {
  return generate_trait_impl(DeriveKind::Encode, attributes, generator,
                             [&](StreamBuilder& body) { return write_encode_body(*this, body); });
}

Result<void> DeriveStruct::generate_decode(loomkit::generate::Generator& generator) && {
  KESTRUM_TRY(generate_trait_impl(
      DeriveKind::Decode, attributes, generator,
      [&](StreamBuilder& body) { return write_decode_body(DeriveKind::Decode, *this, body); }));
  return std::move(*this).generate_borrow_decode(generator);
}

Result<void> DeriveStruct::generate_borrow_decode(loomkit::generate::Generator& generator) && {
  return generate_trait_impl(DeriveKind::BorrowDecode, attributes, generator,
                             [&](StreamBuilder& body) {
                               return write_decode_body(DeriveKind::BorrowDecode, *this, body);
                             });
}

}  // namespace kestrum_derive
