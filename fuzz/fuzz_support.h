// Checks shared by the fuzz targets. Each failed check prints what it saw
// and traps, which libFuzzer reports as a crash with the input kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/token.h"
#include "kestrum_derive/lib.h"

namespace fuzz {

// The derives, each run on every input.
using kestrum_derive::kDeriveKinds;

// Prints `what` (and `detail`) to stderr and traps.
[[noreturn]] void fail(const char* what, std::string_view detail = {});

// True when two streams hold the same trees: same kinds, delimiters, texts
// and punctuation characters, and with `compare_spacing` the same spacing.
// Spans are not compared. Walks nested groups with an explicit stack.
bool same_tokens(const host::TokenStream& a, const host::TokenStream& b, bool compare_spacing);

// True for the messages the core may abort with: the broken invariants of
// input the compiler never delivers, and what the host refuses.
bool is_allowed_abort(std::string_view message);

// The derive's answer must be impl blocks whose spans all name the call site
// or a token of the input (span ids 0..max_span_id, location-only or not), or
// exactly one `compile_error! { "..." }` whose span names a token of the
// input. Returns true when it was generated code.
bool check_derive_output(const host::TokenStream& output, std::uint32_t max_span_id);

// Prints `stream`, lexes the text again and requires the same tokens.
void check_reparses(const host::TokenStream& stream, bool compare_spacing);

}  // namespace fuzz
