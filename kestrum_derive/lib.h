// The three derives' entry points: input item in, generated impls (or one
// compile error) out. They never fail; failures are encoded in the stream.
#pragma once

#include "host/token.h"
#include "loomkit/error.h"

namespace kestrum_derive {

host::TokenStream derive_encode(host::TokenStream input);
host::TokenStream derive_decode(host::TokenStream input);  // Decode, then BorrowDecode
host::TokenStream derive_borrow_decode(host::TokenStream input);

enum class DeriveKind { Encode, Decode, BorrowDecode };

// The pipeline behind the entry points: parse, read the container attribute,
// generate, export. The entry points turn its Error into the compile_error!
// stream; tools that report errors themselves call it directly.
loomkit::Result<host::TokenStream> expand(DeriveKind kind, host::TokenStream input);

}  // namespace kestrum_derive
