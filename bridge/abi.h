// The C ABI between the Rust proc-macro layer and the C++ core.
//
// One call per derive invocation: the Rust side flattens the input tokens
// into one buffer, the core answers with one buffer that carries its own
// free function. No C++ exception crosses these functions.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The derives, valued by their position in kestrum_derive/derives.def.
enum KestrumDeriveKind : std::uint32_t {
#define KESTRUM_DERIVE(Name, ABI_NAME, ...) KESTRUM_DERIVE_##ABI_NAME,
#include "kestrum_derive/derives.def"
};

// What `output` holds (bridge/wire.def): the output tokens, or the message
// of an abort.
enum KestrumStatus : std::uint32_t {
#define KESTRUM_WIRE_STATUS(NAME, value) KESTRUM_STATUS_##NAME = value,
#include "bridge/wire.def"
};

struct KestrumBuffer {
  std::uint8_t* data;
  std::size_t len;
  // Frees `data`; call it exactly once, from either side.
  void (*free)(std::uint8_t* data, std::size_t len);
};

// Runs one derive on the encoded input tokens.
KestrumStatus kestrum_derive_expand(KestrumDeriveKind kind, const std::uint8_t* input,
                                    std::size_t input_len, KestrumBuffer* output) noexcept;

}  // extern "C"
