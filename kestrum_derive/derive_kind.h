// The derives of kestrum_derive/derives.def as one enum: which derive runs,
// and the trait an impl is written for.
#pragma once

#include <string_view>

namespace kestrum_derive {

// Decode writes the Decode impl, then the BorrowDecode impl.
enum class DeriveKind {
#define KESTRUM_DERIVE(Name, ...) Name,
#include "kestrum_derive/derives.def"
};

inline constexpr DeriveKind kDeriveKinds[] = {
#define KESTRUM_DERIVE(Name, ...) DeriveKind::Name,
#include "kestrum_derive/derives.def"
};

// The derive's name as users write it: "Encode", "Decode", "BorrowDecode".
std::string_view derive_name(DeriveKind kind);

}  // namespace kestrum_derive
