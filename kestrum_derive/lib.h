// The derives' entry point: input item in, generated impls (or one compile
// error) out. It never fails; failures are encoded in the stream.
#pragma once

#include "host/token.h"
#include "kestrum_derive/derive_kind.h"
#include "loomkit/error.h"

namespace kestrum_derive {

host::TokenStream derive(DeriveKind kind, host::TokenStream input);

// The pipeline behind the entry point: parse, read the container attribute,
// generate, export. The entry point turns its Error into the compile_error!
// stream; tools that report errors themselves call it directly.
loomkit::Result<host::TokenStream> expand(DeriveKind kind, host::TokenStream input);

}  // namespace kestrum_derive
