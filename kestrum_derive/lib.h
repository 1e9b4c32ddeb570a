// The derives' entry point: input item in, generated impls (or one compile
// error) out. It never fails; failures are encoded in the stream.
#pragma once

#include <string_view>

#include "host/token.h"
#include "loomkit/error.h"

namespace kestrum_derive {

// Decode writes the Decode impl, then the BorrowDecode impl.
enum class DeriveKind {
#define KESTRUM_DERIVE(Name, ABI_NAME) Name,
#include "kestrum_derive/derives.def"
};

inline constexpr DeriveKind kDeriveKinds[] = {
#define KESTRUM_DERIVE(Name, ABI_NAME) DeriveKind::Name,
#include "kestrum_derive/derives.def"
};

// The derive's name as users write it: "Encode", "Decode", "BorrowDecode".
std::string_view derive_name(DeriveKind kind);

host::TokenStream derive(DeriveKind kind, host::TokenStream input);

// The pipeline behind the entry point: parse, read the container attribute,
// generate, export. The entry point turns its Error into the compile_error!
// stream; tools that report errors themselves call it directly.
loomkit::Result<host::TokenStream> expand(DeriveKind kind, host::TokenStream input);

}  // namespace kestrum_derive
