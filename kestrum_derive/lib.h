// The three derives' entry points: input item in, generated impls (or one
// compile error) out. They never fail; failures are encoded in the stream.
#pragma once

#include "host/token.h"

namespace kestrum_derive {

host::TokenStream derive_encode(host::TokenStream input);
host::TokenStream derive_decode(host::TokenStream input);  // Decode, then BorrowDecode
host::TokenStream derive_borrow_decode(host::TokenStream input);

}  // namespace kestrum_derive
