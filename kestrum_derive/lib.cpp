/*
 * Turns the tokens of one Rust item into the impls of one derive. expand parses the item, splits
 * it into attributes, body and generator, completes the container attributes, and moves body and
 * attributes into a DeriveStruct or DeriveEnum that writes to the generator. Any failure on the
 * way returns before the export. derive wraps expand and swaps an error for its tokens.
 */
#include "kestrum_derive/lib.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrum_derive/attribute.h"
#include "kestrum_derive/derive_enum.h"
#include "kestrum_derive/derive_struct.h"
#include "loomkit/generate/generator.h"
#include "loomkit/parse/parse.h"

namespace kestrum_derive {
namespace {

using loomkit::Result;
using loomkit::generate::Generator;
using loomkit::parse::Body;
using loomkit::parse::DataType;

// Runs the generator of `kind` on a DeriveStruct or a DeriveEnum.
template <class Derive>
Result<void> run_generator(DeriveKind kind, Derive derive, Generator& generator) {
  // BorrowDecode leaves the switch so that the function ends in a return and no path runs off its
  // end.
  switch (kind) {
    case DeriveKind::Encode:
      return std::move(derive).generate_encode(generator);
    case DeriveKind::Decode:
      return std::move(derive).generate_decode(generator);
    case DeriveKind::BorrowDecode:
      break;
  }
  return std::move(derive).generate_borrow_decode(generator);
}

Result<void> generate(DeriveKind kind, Body body, ContainerAttributes attributes,
                      Generator& generator) {
  // Whatever is not a struct is taken for an enum here; a `union` has already been refused by the
  // parser.
  if (body.kind == DataType::Struct) {
    return run_generator(
        kind, DeriveStruct{std::move(body.struct_body.fields), std::move(attributes)}, generator);
  }
  return run_generator(kind, DeriveEnum{std::move(body.enum_body.variants), std::move(attributes)},
                       generator);
}

bool any_deprecated(const std::vector<loomkit::parse::Attribute>& attributes) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [](const loomkit::parse::Attribute& a) { return is_deprecated(a); });
}

// Walks both lists, so the caller need not know whether the fields are named; absent fields count
// as not deprecated.
bool any_deprecated(const std::optional<loomkit::parse::Fields>& fields) {
  if (!fields) return false;
  for (const loomkit::parse::UnnamedField& field : fields->tuple_fields) {
    if (any_deprecated(field.attributes)) return true;
  }
  for (const loomkit::parse::NamedField& field : fields->struct_fields) {
    if (any_deprecated(field.field.attributes)) return true;
  }
  return false;
}

// Whether the type, one of its variants or one of its fields is deprecated.
bool any_deprecated(const std::vector<loomkit::parse::Attribute>& item_attributes,
                    const Body& body) {
  if (any_deprecated(item_attributes)) return true;
  if (body.kind == DataType::Struct) return any_deprecated(body.struct_body.fields);
  for (const loomkit::parse::EnumVariant& variant : body.enum_body.variants) {
    if (any_deprecated(variant.attributes) || any_deprecated(variant.fields)) return true;
  }
  return false;
}

host::TokenStream into_output(loomkit::Result<host::TokenStream> result) {
  // The error's tokens replace the whole output, so impls written before the failure are not
  // returned beside it.
  if (!result) return result.error().into_token_stream();
  return std::move(result).value();
}

}  // namespace

loomkit::Result<host::TokenStream> expand(DeriveKind kind, host::TokenStream input) {
  KESTRUM_TRY_ASSIGN(parsed, loomkit::parse::Parse::create(std::move(input)));
  loomkit::generate::Split split = loomkit::generate::into_generator(std::move(parsed));
  KESTRUM_TRY_ASSIGN(found, loomkit::parse::find_attribute<ContainerAttributes>(split.attributes));
  // An item without the attribute gets the defaults. The two flags set next come from the item's
  // other attributes and its body, so they are filled in either way.
  ContainerAttributes attributes = found ? std::move(*found) : ContainerAttributes{};
  // Has to run before the body is moved into generate below.
  attributes.allow_deprecated = any_deprecated(split.attributes, split.body);
  attributes.packed =
      std::any_of(split.attributes.begin(), split.attributes.end(),
                  [](const loomkit::parse::Attribute& a) { return is_packed_repr(a); });
  // On an error the generator is released here, with any impl block already
  // emitted still in it, and warns on standard error.
  KESTRUM_TRY(generate(kind, std::move(split.body), std::move(attributes), split.generator));
  // Each derive exports under its name: `<Type>_<Name>.rs`.
  (void)split.generator.export_to_file("kestrum", derive_name(kind));
  // finish consumes the generator, so the export comes first. The export's result is dropped:
  // failing to write the file does not fail the derive.
  return std::move(split.generator).finish();
}

// The text is the row's name in derives.def, so renaming a row also renames the exported files.
std::string_view derive_name(DeriveKind kind) {
  switch (kind) {
#define KESTRUM_DERIVE(Name, ...) \
  case DeriveKind::Name:          \
    return #Name;
#include "kestrum_derive/derives.def"
  }
  return {};  // not reached: every kind has its row
}

host::TokenStream derive(DeriveKind kind, host::TokenStream input) {
  return into_output(expand(kind, std::move(input)));
}

}  // namespace kestrum_derive
