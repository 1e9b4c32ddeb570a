// The byte format that carries token streams across the C ABI: its layout
// and constants are in bridge/wire.def, which both sides read. The Rust side
// flattens the derive input into one buffer and rebuilds the output from
// one buffer; the core decodes the one and encodes the other. The buffer
// comes from the other side of an ABI, so the decoder trusts nothing in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.h"
#include "host/token.h"

namespace bridge::wire {

// The byte that starts a tree.
enum class Tag : std::uint8_t {
#define KESTRUM_WIRE_TAG(Name, value) Name = value,
#include "bridge/wire.def"
};

// The location-only bit of an output span id is the host's.
#define KESTRUM_WIRE_LOCATION_ONLY_BIT(bit)                             \
  static_assert(host::Span::kLocationOnly == std::uint32_t{1} << (bit), \
                "wire.def's location-only bit is not host::Span's");
#include "bridge/wire.def"

// A delimiter's and a spacing's byte, by their names in wire.def, and back:
// nothing for a byte that names none.
std::uint8_t code_of(host::Delimiter delimiter);
std::uint8_t code_of(host::Spacing spacing);
std::optional<host::Delimiter> delimiter_of(std::uint8_t code);
std::optional<host::Spacing> spacing_of(std::uint8_t code);

// Why a buffer was refused, with the byte offset where reading stopped.
struct DecodeError {
  std::string message;
  std::size_t offset = 0;
};

// Rebuilds the stream of `data`. Refuses, without reading past `len`, a
// buffer that is truncated, has trailing bytes, an unknown tag, delimiter or
// spacing, a character that is no punctuation, text that is not UTF-8 or not
// token-shaped, or a span id beyond the number of trees it holds.
host::Expected<host::TokenStream, DecodeError> decode(const std::uint8_t* data, std::size_t len);

// The buffer of `stream` for the output, in wire.def's layout: each run of
// sibling trees that all bear the call-site span, and that the compiler lexes
// back into the same trees, is one `Text` entry, for the other side to parse
// at once. Copied input tokens, tokens with a location-only span (text
// carries no span), and whatever a text would not give back (a `None` group,
// a negative literal, a Joint punctuation at the end of a run), stay token by
// token.
std::vector<std::uint8_t> encode_with_text(const host::TokenStream& stream);

// The layout's writers, for the encoders: encode_with_text, and the input
// encoder of the tests, fuzzers and benchmarks
// (bridge/wire_encode_test_support.h). put_u32 aborts on a value past u32.
void put_u8(std::vector<std::uint8_t>& out, std::uint8_t value);
void put_u32(std::vector<std::uint8_t>& out, std::size_t value);
void put_text(std::vector<std::uint8_t>& out, std::string_view text);
void put_head(std::vector<std::uint8_t>& out, Tag tag, host::Span span);
// An identifier, punctuation or literal, with its head.
void put_leaf(std::vector<std::uint8_t>& out, const host::TokenTree& tree);

}  // namespace bridge::wire
