// The byte format that carries token streams across the C ABI.
//
// The Rust side flattens the derive input into one buffer and rebuilds the
// output from one buffer; both use this layout. All integers are
// little-endian `u32`. A stream is its tree count followed by its trees in
// pre-order, each tree being:
//
//   tag:u8 span:u32  then, by tag,
//   0 Group    delimiter:u8 (Parenthesis, Brace, Bracket, None) count:u32 trees...
//   1 Ident    len:u32 UTF-8 text (a raw identifier keeps its `r#`)
//   2 Punct    ch:u8 spacing:u8 (Joint, Alone)
//   3 Literal  len:u32 UTF-8 text, exactly as written
//
// In the input, span id k > 0 names the k-th tree of the input in pre-order
// (groups included); 0 is the call site. Input ids stay below 2^31. In the
// output, an id with bit 31 set (`host::Span::kLocationOnly`) is
// location-only: the tree was made by the core, not copied, and bears the
// call-site span located at input tree k = id - 2^31 (Rust's
// `Span::call_site().located_at(span of k)`): errors point at tree k while
// names resolve at the call site. The buffer comes from the other side of
// an ABI, so the decoder trusts nothing in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.h"
#include "host/token.h"

namespace bridge::wire {

enum class Tag : std::uint8_t { Group = 0, Ident = 1, Punct = 2, Literal = 3, Text = 4 };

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

// The buffer of `stream` for the output, in the layout above: each run of
// sibling trees that all bear the call-site span, and that the compiler lexes
// back into the same trees, is one entry `4:u8 0:u32 len:u32 text`, for the
// other side to parse at once. Copied input tokens, tokens with a
// location-only span (text carries no span), and whatever a text would not
// give back (a `None` group, a negative literal, a Joint punctuation at the
// end of a run), stay token by token.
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
