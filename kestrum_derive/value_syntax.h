// Whether an attribute's value, spliced into every impl, reads as the path
// or the type it stands for, so that a bad value is an error at its string
// and never output that the compiler cannot parse.
#pragma once

#include "host/token.h"

namespace kestrum_derive {

// `::kestrum`, `kestrum`, `crate::codec`: words joined by `::`, with or
// without a leading `::`, as `crate` is spliced before `::Encode`.
bool is_plain_path(const host::TokenStream& tokens);

// One type, as `decode_context` stands in `Decode<C>`: a path with generic
// arguments (`Vec<u8>`, `<T as Tr>::A`), a reference, pointer, tuple, array,
// slice, function pointer, trait object or `!`. Nothing else may follow it.
// Nesting is walked with a stack of its own, never by recursion.
bool is_type(const host::TokenStream& tokens);

}  // namespace kestrum_derive
