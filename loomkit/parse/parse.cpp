/*
 * Parses a derive's input in one pass: a single cursor moves through attributes, visibility, kind
 * and name, generics, where-clause and body, so the steps must keep the order of Rust's item
 * syntax.
 */
#include "loomkit/parse/parse.h"

namespace loomkit::parse {

namespace {

// Fills the body matching `kind` and leaves the other default-constructed, so readers must check
// `kind` before using either.
Result<Body> take_body(DataType kind, TokenCursor& cursor) {
  if (kind == DataType::Enum) {
    KESTRUM_TRY_ASSIGN(body, EnumBody::take(cursor));
    return Body{kind, StructBody{}, std::move(body)};
  }
  KESTRUM_TRY_ASSIGN(body, StructBody::take(cursor));
  return Body{kind, std::move(body), EnumBody{}};
}

// False for `struct S;`, whose `fields` is absent; testing that first keeps the `->` off an empty
// optional.
bool is_tuple_struct(const Body& body) {
  return body.kind == DataType::Struct && body.struct_body.fields &&
         body.struct_body.fields->kind == Fields::Kind::Tuple;
}

}  // namespace

Result<Parse> Parse::create(host::TokenStream input) {
  TokenCursor cursor(std::move(input));
  KESTRUM_TRY_ASSIGN(attributes, Attribute::try_take(AttributeLocation::Container, cursor));
  KESTRUM_TRY_ASSIGN(visibility, Visibility::try_take(cursor));
  KESTRUM_TRY_ASSIGN(kind_and_name, take_data_type(cursor));
  KESTRUM_TRY_ASSIGN(generics, Generics::try_take(cursor));
  KESTRUM_TRY_ASSIGN(constraints, GenericConstraints::try_take(cursor));
  KESTRUM_TRY_ASSIGN(body, take_body(kind_and_name.first, cursor));
  // `struct S<T>(T) where T: Copy;`: a tuple struct's clause follows its body.
  if (!constraints && is_tuple_struct(body)) {
    KESTRUM_TRY_ASSIGN(trailing, GenericConstraints::try_take(cursor));
    // Reached only when no clause preceded the body, so one already read is never overwritten.
    constraints = std::move(trailing);
  }
  return Parse{
      kind_and_name.first, std::move(attributes),  visibility,     std::move(kind_and_name.second),
      std::move(generics), std::move(constraints), std::move(body)};
}

}  // namespace loomkit::parse
