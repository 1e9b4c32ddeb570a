// The pipeline on token streams built straight from the fuzz bytes: any
// nesting, invisible groups, any punctuation and spacing, identifiers and
// literals in any order, shapes no text lexes to. Each derive answers with
// code or one compile error at a span of the input; the only aborts are the
// broken invariants of input the compiler never delivers.
//
// The bytes read as a tiny token language, so seeds stay legible:
//   ( [ {      open a group of that delimiter;  `|` (0x01) opens a None group
//   ) ] }      close the innermost group (0x02 too); unclosed groups close at the end
//   letters    an identifier of the vocabulary below
//   digits     a literal of the vocabulary below
//   punct      that punctuation, Alone;  0x03 before it makes it Joint
//   0x04 n ..  a string literal of the next n bytes (printable ASCII kept)
//   others     ignored
// Every tree gets its pre-order span id, counting from 1, as at the boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "fuzz/fuzz_support.h"
#include "host/operators.h"
#include "host/token.h"
#include "kestrum_derive/lib.h"

namespace {

// Indexed by letter: a..z, then A..Z.
// clang-format off
constexpr std::string_view kIdents[52] = {
    "a", "b", "const", "decode_context", "enum", "fn", "super", "Self", "in",    // a-i
    "bounds", "kestrum", "crate", "_", "union", "self", "pub", "doc", "r#type",  // j-r
    "struct", "T", "u8", "Vec", "where", "x", "with_serde", "$crate",            // s-z
    "A", "B", "Clone", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",         // A-M
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",                       // N-X
    "encode_bounds", "borrow_decode_bounds",                                     // Y-Z
};
// clang-format on

constexpr std::string_view kLiterals[10] = {
    "0",      "1",        "-5", "5u32", "\"x\"", "\"T: Clone\"", "'c'", "9223372036854775808",
    "b\"x\"", "r#\"a\"#",
};

constexpr std::uint8_t kNoneGroup = 0x01;
constexpr std::uint8_t kClose = 0x02;
constexpr std::uint8_t kJoint = 0x03;
constexpr std::uint8_t kString = 0x04;

struct Open {
  host::TokenStream stream;
  host::Delimiter delimiter;
  host::Span span;
};

class Builder {
 public:
  host::TokenStream build(const std::uint8_t* data, std::size_t size) {
    open_.push_back({host::TokenStream(), host::Delimiter::None, host::Span::call_site()});
    for (std::size_t i = 0; i < size; ++i) i = step(data, size, i);
    while (open_.size() > 1) close();
    return std::move(open_.back().stream);
  }

  std::uint32_t trees() const { return next_span_ - 1; }

 private:
  // Reads the instruction at `i`; returns the index of its last byte.
  std::size_t step(const std::uint8_t* data, std::size_t size, std::size_t i) {
    const std::uint8_t byte = data[i];
    const char ch = static_cast<char>(byte);
    if (ch == '(') return open(host::Delimiter::Parenthesis), i;
    if (ch == '[') return open(host::Delimiter::Bracket), i;
    if (ch == '{') return open(host::Delimiter::Brace), i;
    if (byte == kNoneGroup || ch == '|') return open(host::Delimiter::None), i;
    if (ch == ')' || ch == ']' || ch == '}' || byte == kClose) return close(), i;
    if (ch >= 'a' && ch <= 'z') return ident(kIdents[ch - 'a']), i;
    if (ch >= 'A' && ch <= 'Z') return ident(kIdents[26 + ch - 'A']), i;
    if (ch >= '0' && ch <= '9') return literal(std::string(kLiterals[ch - '0'])), i;
    if (host::is_punct_char(ch)) return punct(ch, host::Spacing::Alone), i;
    if (byte == kJoint && i + 1 < size && host::is_punct_char(static_cast<char>(data[i + 1]))) {
      punct(static_cast<char>(data[i + 1]), host::Spacing::Joint);
      return i + 1;
    }
    if (byte == kString && i + 1 < size) {
      const std::size_t n = data[i + 1];
      std::string value;
      for (std::size_t k = i + 2; k < size && k < i + 2 + n; ++k) {
        if (data[k] >= 0x20 && data[k] < 0x7F) value += static_cast<char>(data[k]);
      }
      literal(host::Literal::string(value).text());
      return i + 1 + n < size ? i + 1 + n : size - 1;
    }
    return i;
  }

  host::Span fresh_span() { return host::Span{next_span_++}; }

  void open(host::Delimiter delimiter) {
    open_.push_back({host::TokenStream(), delimiter, fresh_span()});
  }

  void close() {
    if (open_.size() == 1) return;
    Open done = std::move(open_.back());
    open_.pop_back();
    host::Group group(done.delimiter, std::move(done.stream));
    group.set_span(done.span);
    open_.back().stream.push(host::TokenTree(std::move(group)));
  }

  void ident(std::string_view text) {
    open_.back().stream.push(
        host::TokenTree(host::Ident::from_host(std::string(text), fresh_span())));
  }

  void literal(std::string text) {
    open_.back().stream.push(
        host::TokenTree(host::Literal::from_source(std::move(text), fresh_span())));
  }

  void punct(char ch, host::Spacing spacing) {
    host::Punct p(ch, spacing);
    p.set_span(fresh_span());
    open_.back().stream.push(host::TokenTree(p));
  }

  std::vector<Open> open_;
  std::uint32_t next_span_ = 1;
};

using fuzz::kDeriveKinds;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("CARGO_MANIFEST_DIR");  // no export files from the fuzzer
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Builder builder;
  const host::TokenStream input = builder.build(data, size);
  // The input is what the boundary could deliver: it crosses the wire intact.
  const std::vector<std::uint8_t> bytes = bridge::wire::encode(input);
  auto decoded = bridge::wire::decode(bytes.data(), bytes.size());
  if (!decoded) fuzz::fail("the wire refuses a well-formed stream", decoded.error().message);
  if (bridge::wire::encode(*decoded) != bytes) fuzz::fail("the wire changes a stream");

  for (kestrum_derive::DeriveKind kind : kDeriveKinds) {
    try {
      const host::TokenStream output = kestrum_derive::derive(kind, input);
      fuzz::check_derive_output(output, builder.trees());
      (void)bridge::wire::encode(output);
    } catch (const host::Abort& abort) {
      if (!fuzz::is_allowed_abort(abort.message())) fuzz::fail("unexpected abort", abort.message());
    }
  }
  return 0;
}
