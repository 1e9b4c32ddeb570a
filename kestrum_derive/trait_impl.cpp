#include "kestrum_derive/trait_impl.h"

#include <optional>
#include <string_view>

#include "loomkit/generate/generate_item.h"
#include "loomkit/generate/impl_for.h"
#include "loomkit/generate/template.h"
#include "loomkit/parse/generics.h"

namespace kestrum_derive {
namespace {

using loomkit::Error;
using loomkit::Result;
using loomkit::generate::fill;
using loomkit::generate::FnSelfArg;
using loomkit::parse::GenericConstraints;
using loomkit::parse::Generics;

// The impl of a trait, as its row in derives.def gives it; the texts take P
// first and C second.
struct TraitShape {
  std::string_view trait_path;
  std::string_view default_bound;  // `T: <this>` for each type parameter
  std::optional<AttributeValue> ContainerAttributes::*own_bounds;
  std::string_view fn_name;
  FnSelfArg self_arg;
  std::string_view generic;  // the encoder or decoder type parameter
  std::string_view generic_bound;
  std::string_view arg_name;
  std::string_view arg_type;
  std::string_view return_type;
};

TraitShape shape_of(DeriveKind trait) {
  switch (trait) {
#define KESTRUM_DERIVE(Name, ABI_NAME, trait_path, default_bound, bounds_key, fn_name, self_arg, \
                       generic, generic_bound, arg_name, arg_type, return_type)                  \
  case DeriveKind::Name:                                                                         \
    return {trait_path,                                                                          \
            default_bound,                                                                       \
            &ContainerAttributes::bounds_key,                                                    \
            fn_name,                                                                             \
            FnSelfArg::self_arg,                                                                 \
            generic,                                                                             \
            generic_bound,                                                                       \
            arg_name,                                                                            \
            arg_type,                                                                            \
            return_type};
#include "kestrum_derive/derives.def"
  }
  return {};  // not reached: every derive has its row
}

// The bounds that replace the impl's where-clause: its own key, else `bounds`.
const std::optional<AttributeValue>& replacement_bounds(const TraitShape& shape,
                                                        const ContainerAttributes& attributes) {
  const std::optional<AttributeValue>& own = attributes.*shape.own_bounds;
  return own ? own : attributes.bounds;
}

// `where T: P::Decode<C>, U: P::Decode<C>` (plus `'__de: 'a` for BorrowDecode),
// or the attribute's predicates alone.
Result<void> apply_bounds(DeriveKind trait, const ContainerAttributes& attributes,
                          const TraitShape& shape, std::string_view bound, const Generics& generics,
                          GenericConstraints& constraints) {
  if (const std::optional<AttributeValue>& replacement = replacement_bounds(shape, attributes)) {
    constraints.clear();
    Result<void> pushed = constraints.push_parsed_constraint(replacement->first);
    if (!pushed) {
      Error error = std::move(pushed).error();
      error.set_span(replacement->second.span());
      return error;
    }
    return {};
  }
  for (const loomkit::parse::Generic* param : generics.iter_generics()) {
    KESTRUM_TRY(constraints.push_constraint(*param, bound));
  }
  if (trait != DeriveKind::BorrowDecode) return {};
  for (const loomkit::parse::Generic* lifetime : generics.iter_lifetimes()) {
    KESTRUM_TRY(constraints.push_parsed_constraint(fill("'__de: '{}", {lifetime->name.text()})));
  }
  return {};
}

// The impl's generics, bounds and function, `write_body` filling its body.
Result<void> write_impl(DeriveKind trait, const TraitShape& shape,
                        const ContainerAttributes& attributes, const std::string& context,
                        loomkit::generate::ImplFor& impl, BodyWriter write_body) {
  const std::string& crate = attributes.crate_name;
  if (trait == DeriveKind::BorrowDecode) impl.with_lifetimes({"__de"});
  if (trait != DeriveKind::Encode) {
    impl.with_trait_generics({context});
    if (!attributes.decode_context) impl.with_impl_generics({"__Context"});
  }
  const std::string bound = fill(shape.default_bound, {crate, context});
  KESTRUM_TRY(impl.modify_generic_constraints(
      [&](const Generics& generics, GenericConstraints& constraints) {
        return apply_bounds(trait, attributes, shape, bound, generics, constraints);
      }));

  loomkit::generate::FnBuilder fn = impl.add_fn(std::string(shape.fn_name));
  fn.with_generic_deps(std::string(shape.generic), {fill(shape.generic_bound, {crate, context})})
      .with_self_arg(shape.self_arg)
      .with_arg(std::string(shape.arg_name), std::string(shape.arg_type))
      .with_return_type(fill(shape.return_type, {crate}));
  return std::move(fn).body(write_body);
}

}  // namespace

std::string decode_context_of(const ContainerAttributes& attributes) {
  return attributes.decode_context ? attributes.decode_context->first : "__Context";
}

host::Span field_location(const loomkit::parse::Fields& fields, std::size_t position) {
  const loomkit::parse::UnnamedField& field = fields.kind == loomkit::parse::Fields::Kind::Tuple
                                                  ? fields.tuple_fields[position]
                                                  : fields.struct_fields[position].field;
  if (field.type_tokens.is_empty()) return host::Span::call_site();
  return host::Span::call_site_located_at(field.type_tokens[0].span());
}

loomkit::Result<bool> uses_serde(const std::vector<loomkit::parse::Attribute>& attributes) {
  KESTRUM_TRY_ASSIGN(found, loomkit::parse::find_attribute<FieldAttributes>(attributes));
  return found && found->with_serde;
}

Result<void> generate_trait_impl(DeriveKind trait, const ContainerAttributes& attributes,
                                 loomkit::generate::Generator& generator, BodyWriter write_body) {
  const TraitShape shape = shape_of(trait);
  const std::string context = decode_context_of(attributes);

  // The impl builder parses the trait path and its arguments only when it
  // emits the block, where it cannot report an error: they lex, since the
  // attributes refused a `crate` that is no path and a context that is no
  // type.
  std::string trait_path = fill(shape.trait_path, {attributes.crate_name});

  if (attributes.allow_deprecated) {
    static const loomkit::generate::Template kAllowDeprecated("#[allow(deprecated)]");
    loomkit::generate::StreamBuilder allow;
    KESTRUM_TRY(allow.push_template(kAllowDeprecated));
    generator.append(std::move(allow));
  }
  loomkit::generate::ImplFor impl = generator.impl_for(std::move(trait_path));
  Result<void> written = write_impl(trait, shape, attributes, context, impl, write_body);
  // On the error path too: the block reaches the generator, which warns as
  // it is released unfinished, while the output is the error alone.
  std::move(impl).finish();
  return written;
}

}  // namespace kestrum_derive
