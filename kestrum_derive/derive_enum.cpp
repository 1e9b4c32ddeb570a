#include "kestrum_derive/derive_enum.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum_derive/field_code.h"
#include "kestrum_derive/trait_impl.h"
#include "loomkit/generate/template.h"

namespace kestrum_derive {
namespace {

using host::Delimiter;
using loomkit::Result;
using loomkit::generate::StreamBuilder;
using loomkit::generate::Template;
using loomkit::parse::EnumVariant;
using loomkit::parse::Fields;
using loomkit::parse::IdentOrIndex;

// The index a variant is written and read as: its position, `2u32`.
host::TokenTree variant_index(std::size_t position) {
  return host::Literal::u32_suffixed(static_cast<std::uint32_t>(position));
}

// A named field bound by shorthand (`Self::V { x }`) takes the local of its
// own name. Two names must not: `encoder`, which would shadow the function's
// argument, and any name that could be a constant, unit struct or variant in
// scope (`Ok`, `None`), which the shorthand would turn into a pattern. Such
// names start with an uppercase letter; names that start with anything but
// a lowercase ASCII letter after their underscores are bound explicitly too.
bool needs_explicit_binding(const IdentOrIndex& name) {
  if (name.kind != IdentOrIndex::Kind::Ident) return false;
  std::string_view text = name.ident->text();
  if (name.ident->is_raw()) text.remove_prefix(2);
  if (text == "encoder") return true;
  const std::size_t first = text.find_first_not_of('_');
  return first != std::string_view::npos && !(text[first] >= 'a' && text[first] <= 'z');
}

// A name for the field at `position` that no field of the variant has.
std::string unused_binding(const std::vector<IdentOrIndex>& names, std::size_t position) {
  std::string candidate = "field_" + std::to_string(position);
  for (bool taken = true; taken;) {
    taken = false;
    for (const IdentOrIndex& name : names) taken = taken || name.to_string() == candidate;
    if (taken) candidate.insert(0, "_");
  }
  return candidate;
}

// The local a field of an encoding arm is bound to: `x` or `field_0`, or for
// a name that must not be bound by shorthand another name (`encoder:
// field_1`, `Ok: field_0`). The pattern and the arm body use this
// one token, span included, so the binding resolves wherever the field's
// name comes from (a macro's caller or its body).
host::TokenTree encode_binding(const std::vector<IdentOrIndex>& names, std::size_t position) {
  const IdentOrIndex& name = names[position];
  if (!needs_explicit_binding(name)) return name.to_token_tree_with_prefix("field_");
  return host::Ident(unused_binding(names, position), name.ident->span());
}

// `Self::Circle(field_0, field_1)`, `Self::Rect { w, encoder: field_1 }`, `Self::Empty`.
Result<void> write_encode_pattern(const EnumVariant& variant,
                                  const std::vector<IdentOrIndex>& names,
                                  const std::vector<host::TokenTree>& bindings,
                                  StreamBuilder& arms) {
  arms.ident_str("Self").puncts("::").ident(variant.name);
  if (!variant.fields) return {};
  const bool tuple = variant.fields->kind == Fields::Kind::Tuple;
  return arms.group(tuple ? Delimiter::Parenthesis : Delimiter::Brace,
                    [&](StreamBuilder& pattern) -> Result<void> {
                      for (std::size_t i = 0; i < bindings.size(); ++i) {
                        if (i > 0) pattern.punct(',');
                        if (needs_explicit_binding(names[i]))
                          pattern.ident(*names[i].ident).punct(':');
                        pattern.push(bindings[i]);
                      }
                      return {};
                    });
}

// `<u32 as P::Encode>::encode(&(2u32), encoder)?;`: the variant's index
// first. The `?` and `;` stand apart, as they always have in the output.
Result<void> write_index_encode(const std::string& crate, std::size_t position,
                                StreamBuilder& arm) {
  static const Template kEncodeIndex("<u32 as {0}::Encode>::encode(&({1}), encoder)? ;");
  return arm.push_template(kEncodeIndex, {crate}, variant_index(position));
}

// The arm's body: the index, each field under its binding, `Ok(())`.
Result<void> write_encode_arm_body(const std::string& crate, const EnumVariant& variant,
                                   std::size_t position, const std::vector<IdentOrIndex>& names,
                                   const std::vector<host::TokenTree>& bindings,
                                   StreamBuilder& arm) {
  KESTRUM_TRY(write_index_encode(crate, position, arm));
  for (std::size_t i = 0; i < names.size(); ++i) {
    KESTRUM_TRY_ASSIGN(serde, uses_serde(names[i].attributes));
    KESTRUM_TRY(arm.push_template_at(field_location(*variant.fields, i),
                                     field_code(DeriveKind::Encode, serde, FieldPlace::Enum),
                                     {crate}, bindings[i]));
  }
  return arm.push_template(encoded_ok());
}

// `Self::Circle(field_0, field_1) => { <index>; <fields>; Ok(()) },`
Result<void> write_encode_arm(const std::string& crate, const EnumVariant& variant,
                              std::size_t position, StreamBuilder& arms) {
  std::vector<IdentOrIndex> names;
  if (variant.fields) names = variant.fields->names();
  std::vector<host::TokenTree> bindings;
  bindings.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) bindings.push_back(encode_binding(names, i));

  KESTRUM_TRY(write_encode_pattern(variant, names, bindings, arms));
  arms.puncts("=>");
  KESTRUM_TRY(arms.group(Delimiter::Brace, [&](StreamBuilder& arm) {
    return write_encode_arm_body(crate, variant, position, names, bindings, arm);
  }));
  arms.punct(',');
  return {};
}

// `match self { <arm>, ... }`
Result<void> write_encode_body(const DeriveEnum& derive, StreamBuilder& body) {
  body.ident_str("match").ident_str("self");
  return body.group(Delimiter::Brace, [&](StreamBuilder& arms) -> Result<void> {
    // An enum without variants has no value to encode, but `match self {}`
    // does not compile: `self` is a reference, which the compiler does not
    // take for uninhabited. One wildcard arm covers it and is never reached.
    static const Template kUnreachable("_ => core::unreachable!()");
    if (derive.variants.empty()) return arms.push_template(kUnreachable);
    for (std::size_t i = 0; i < derive.variants.size(); ++i) {
      KESTRUM_TRY(write_encode_arm(derive.attributes.crate_name, derive.variants[i], i, arms));
    }
    return {};
  });
}

// `1u32 => core::result::Result::Ok(Self::Circle { 0: ..., 1: ... }),`
Result<void> write_decode_arm(DeriveKind trait, const std::string& crate,
                              const EnumVariant& variant, std::size_t position,
                              StreamBuilder& arms) {
  auto write_fields = [&](StreamBuilder& fields) -> Result<void> {
    if (!variant.fields) return {};
    const bool tuple = variant.fields->kind == Fields::Kind::Tuple;
    std::vector<IdentOrIndex> names = variant.fields->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (tuple) {
        fields.lit_usize(i);
      } else {
        fields.ident(names[i].unwrap_ident());
      }
      fields.punct(':');
      KESTRUM_TRY_ASSIGN(serde, uses_serde(names[i].attributes));
      KESTRUM_TRY(fields.push_template_at(field_location(*variant.fields, i),
                                          field_code(trait, serde, FieldPlace::Enum), {crate}));
    }
    return {};
  };
  arms.push(variant_index(position));
  arms.puncts("=>");
  KESTRUM_TRY(arms.push_template(decoded_ok()));
  KESTRUM_TRY(arms.group(Delimiter::Parenthesis, [&](StreamBuilder& value) -> Result<void> {
    value.ident_str("Self").puncts("::").ident(variant.name);
    return value.group(Delimiter::Brace, write_fields);
  }));
  arms.punct(',');
  return {};
}

// `let variant_index = ...; match variant_index { <arms> variant => Err(...) }`,
// or the `EmptyEnum` error alone for an enum without variants.
Result<void> write_decode_body(DeriveKind trait, const DeriveEnum& derive,
                               std::string_view enum_name, StreamBuilder& body) {
  const std::string& crate = derive.attributes.crate_name;
  if (derive.variants.empty()) {
    static const Template kEmptyEnum(
        "core::result::Result::Err({}::error::DecodeError::EmptyEnum { type_name: "
        "core::any::type_name::<Self>() })");
    return body.push_template(kEmptyEnum, {crate});
  }
  static const Template kReadIndex(
      "let variant_index = <u32 as {}::Decode::<__D::Context>>::decode(decoder)?; "
      "match variant_index");
  KESTRUM_TRY(body.push_template(kReadIndex, {crate}));
  return body.group(Delimiter::Brace, [&](StreamBuilder& arms) -> Result<void> {
    for (std::size_t i = 0; i < derive.variants.size(); ++i) {
      KESTRUM_TRY(write_decode_arm(trait, crate, derive.variants[i], i, arms));
    }
    return derive.invalid_variant_case(enum_name, arms);
  });
}

// `&P::error::AllowedEnumVariants::Range { min: 0, max: 2 }`, or, once any
// variant has an explicit discriminant, `...::Allowed(&[0u32, 1u32, 2u32])`.
// Both hold the same positions, the values the match accepts. Without
// explicit discriminants the positions are also the discriminants and a range
// says it in two numbers; with them, an error that showed `0..=2` would read
// as a range of the discriminants the user wrote (`A = 3, B, C = 7`), so the
// positions are listed one by one.
Result<void> write_allowed_variants(const DeriveEnum& derive, StreamBuilder& out) {
  const std::string& crate = derive.attributes.crate_name;
  bool explicit_discriminant = derive.variants.empty();
  for (const EnumVariant& variant : derive.variants) {
    explicit_discriminant = explicit_discriminant || variant.discriminant.has_value();
  }
  if (!explicit_discriminant) {
    static const Template kRange("&{}::error::AllowedEnumVariants::Range { min: 0, max: {} }");
    return out.push_template(kRange, {crate, std::to_string(derive.variants.size() - 1)});
  }
  static const Template kAllowed("&{}::error::AllowedEnumVariants::Allowed");
  KESTRUM_TRY(out.push_template(kAllowed, {crate}));
  return out.group(Delimiter::Parenthesis, [&](StreamBuilder& list) -> Result<void> {
    list.punct('&');
    return list.group(Delimiter::Bracket, [&](StreamBuilder& indices) -> Result<void> {
      for (std::size_t i = 0; i < derive.variants.size(); ++i) {
        if (i > 0) indices.punct(',');
        indices.push(variant_index(i));
      }
      return {};
    });
  });
}

Result<void> generate_decoding(DeriveKind trait, const DeriveEnum& derive,
                               loomkit::generate::Generator& generator) {
  const std::string enum_name = generator.target_name().text();
  return generate_trait_impl(trait, derive.attributes, generator, [&](StreamBuilder& body) {
    return write_decode_body(trait, derive, enum_name, body);
  });
}

}  // namespace

Result<void> DeriveEnum::generate_encode(loomkit::generate::Generator& generator) && {
  return generate_trait_impl(DeriveKind::Encode, attributes, generator,
                             [&](StreamBuilder& body) { return write_encode_body(*this, body); });
}

Result<void> DeriveEnum::generate_decode(loomkit::generate::Generator& generator) && {
  KESTRUM_TRY(generate_decoding(DeriveKind::Decode, *this, generator));
  return std::move(*this).generate_borrow_decode(generator);
}

Result<void> DeriveEnum::generate_borrow_decode(loomkit::generate::Generator& generator) && {
  return generate_decoding(DeriveKind::BorrowDecode, *this, generator);
}

// `variant => core::result::Result::Err(P::error::DecodeError::UnexpectedVariant {
//     found: variant, type_name: "Shape", allowed: <allowed set> })`
Result<void> DeriveEnum::invalid_variant_case(std::string_view enum_name,
                                              StreamBuilder& match_body) const {
  match_body.ident_str("variant").puncts("=>");
  static const Template kErr("core::result::Result::Err");
  KESTRUM_TRY(match_body.push_template(kErr));
  return match_body.group(Delimiter::Parenthesis, [&](StreamBuilder& error) -> Result<void> {
    static const Template kUnexpected("{}::error::DecodeError::UnexpectedVariant");
    KESTRUM_TRY(error.push_template(kUnexpected, {attributes.crate_name}));
    return error.group(Delimiter::Brace, [&](StreamBuilder& fields) -> Result<void> {
      fields.ident_str("found").punct(':').ident_str("variant").punct(',');
      fields.ident_str("type_name").punct(':').lit_str(std::string(enum_name)).punct(',');
      fields.ident_str("allowed").punct(':');
      return write_allowed_variants(*this, fields);
    });
  });
}

}  // namespace kestrum_derive
