// What the struct and enum derives share: the impl head, its bounds and the
// function signature of each trait, around a body the caller writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kestrum_derive/attribute.h"
#include "kestrum_derive/derive_kind.h"
#include "loomkit/error.h"
#include "loomkit/function_ref.h"
#include "loomkit/generate/generator.h"
#include "loomkit/generate/stream_builder.h"
#include "loomkit/parse/attributes.h"
#include "loomkit/parse/body.h"

namespace kestrum_derive {

using BodyWriter = loomkit::FunctionRef<loomkit::Result<void>(loomkit::generate::StreamBuilder&)>;

// Emits one `impl P::Trait<...> for Name<...> where ... { fn ... { body } }`
// into the generator, for the trait of `trait` (its row in derives.def): the
// trait's generics, default or attribute bounds, and signature, with
// `write_body` filling the function's body.
loomkit::Result<void> generate_trait_impl(DeriveKind trait, const ContainerAttributes& attributes,
                                          loomkit::generate::Generator& generator,
                                          BodyWriter write_body);

// The context type C of Decode and BorrowDecode: `decode_context`, else the
// impl's own parameter `__Context`.
std::string decode_context_of(const ContainerAttributes& attributes);

// Where the code written for the field at `position` is shown: at the first
// token of its type, resolving as at the call site, so that a trait the
// type lacks is reported at the field. The call site when the type is empty.
host::Span field_location(const loomkit::parse::Fields& fields, std::size_t position);

// Whether a field carries `#[kestrum(with_serde)]`; the first `kestrum`
// attribute decides, and its errors fail the derive.
loomkit::Result<bool> uses_serde(const std::vector<loomkit::parse::Attribute>& attributes);

}  // namespace kestrum_derive
