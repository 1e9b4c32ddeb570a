// The C ABI between the Rust proc-macro layer and the C++ core.
//
// One call per derive invocation: the Rust side flattens the input tokens
// into one buffer, the core answers with one buffer that carries its own
// free function. No C++ exception crosses these functions.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum KestrumDeriveKind : std::uint32_t {
  KESTRUM_DERIVE_ENCODE = 0,
  KESTRUM_DERIVE_DECODE = 1,
  KESTRUM_DERIVE_BORROW_DECODE = 2,
};

enum KestrumStatus : std::uint32_t {
  KESTRUM_STATUS_OK = 0,     // `data` holds the output tokens
  KESTRUM_STATUS_ABORT = 1,  // `data` holds the panic message, UTF-8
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
