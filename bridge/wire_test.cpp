/*
 * Checks decode against buffers that encode produces from token streams and against buffers
 * spelled out byte by byte with BufferWriter. Good input must come back with the same trees,
 * spacing and span ids, and bad input must be refused with an exact message. The Abi tests at the
 * end send such buffers through kestrum_derive_expand and look at the status and the bytes handed
 * back. Span ids throughout are pre-order positions counted from 1, with 0 for the call site.
 */
#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/abi.h"
#include "kestrum_derive/lib.h"

namespace bridge::wire {

using namespace host;
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the layout's pieces, so that cases read like the format.
struct BufferWriter {
  // The writer checks nothing, so a case can state a false count or length on purpose. Methods
  // return the writer itself so that calls chain, and the caller must write the stream's tree
  // count first.
  Bytes bytes;

  BufferWriter& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  BufferWriter& u32(std::uint32_t v) {
    // Low byte first: 0x0102 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(v >> shift));
    return *this;
  }
  BufferWriter& text(std::string_view t) {
    // The prefix counts bytes, not characters: "café" is written with length 5, as its last letter
    // takes two bytes.
    u32(std::uint32_t(t.size()));
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  BufferWriter& head(Tag tag, std::uint32_t span) { return u8(std::uint8_t(tag)).u32(span); }
  BufferWriter& ident(std::string_view t, std::uint32_t span) {
    return head(Tag::Ident, span).text(t);
  }
  BufferWriter& literal(std::string_view t, std::uint32_t span) {
    return head(Tag::Literal, span).text(t);
  }
  BufferWriter& punct(char ch, std::uint8_t spacing, std::uint32_t span) {
    return head(Tag::Punct, span).u8(std::uint8_t(ch)).u8(spacing);
  }
  // Writes the group's header alone. Its `count` children must be appended right after it, and no
  // closing mark follows them.
  BufferWriter& group(Delimiter d, std::uint32_t count, std::uint32_t span) {
    return head(Tag::Group, span).u8(code_of(d)).u32(count);
  }
};

// Gives a span to trees whose constructors take none here, Punct and Group.
TokenTree spanned(TokenTree tree, std::uint32_t id) {
  tree.set_span(Span{id});
  return tree;
}

// `$crate::r#type < 'a > ( "x\"y" , -5 ) { [ ] }` with every kind of tree,
// each with span id = its pre-order position.
TokenStream sample_stream() {
  // Inner streams are built first because a Group takes its content at construction, yet the ids
  // must still follow reading order: the parenthesis is 7, its content 8 to 10, the brace 11. The
  // last id, 14, equals the number of trees, the highest the decoder accepts.
  TokenStream empty_bracket;
  TokenStream brace;
  brace.push(spanned(Group(Delimiter::Bracket, empty_bracket), 12));
  TokenStream paren;
  paren.push(Literal::from_source("\"x\\\"y\"", Span{8}));
  paren.push(spanned(Punct(',', Spacing::Alone), 9));
  paren.push(Literal::from_source("-5", Span{10}));
  TokenStream invisible;
  invisible.push(Ident::from_host("u8", Span{14}));
  TokenStream s;
  s.push(Ident::from_host("$crate", Span{1}));
  s.push(spanned(Punct(':', Spacing::Joint), 2));
  s.push(spanned(Punct(':', Spacing::Alone), 3));
  s.push(Ident::from_host("r#type", Span{4}));
  s.push(spanned(Punct('\'', Spacing::Joint), 5));
  s.push(Ident("a", Span{6}));
  s.push(spanned(Group(Delimiter::Parenthesis, paren), 7));
  s.push(spanned(Group(Delimiter::Brace, brace), 11));
  s.push(spanned(Group(Delimiter::None, invisible), 13));
  return s;
}

// The debug form with every span id, which debug() leaves out.
std::string spans_of(const TokenStream& stream) {
  std::string out;
  std::vector<std::pair<const TokenTree*, const TokenTree*>> open{{stream.begin(), stream.end()}};
  while (!open.empty()) {
    if (open.back().first == open.back().second) {
      open.pop_back();
      continue;
    }
    // The iterator steps on before the push below, which may reallocate `open`. `tree` stays valid
    // because it refers into the stream, not into the stack.
    const TokenTree& tree = *open.back().first++;
    out += std::to_string(tree.span().id) + " ";
    if (const Group* g = tree.as_group()) open.push_back({g->stream().begin(), g->stream().end()});
  }
  return out;
}

// The printed text alone would miss differences in spans; comparing the re-encoded bytes also
// covers each spacing and delimiter.
TEST(Wire, RoundTripKeepsEveryTreeAndSpan) {
  const TokenStream original = sample_stream();
  const Bytes bytes = encode(original);
  auto decoded = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->to_string(), original.to_string());
  EXPECT_EQ(spans_of(*decoded), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 ");
  EXPECT_EQ(encode(*decoded), bytes);
}

// The Rust side writes and reads the same bytes: pin the layout down.
TEST(Wire, LayoutIsTheOneTheRustSideSpeaks) {
  // The stream holds four trees but its count is three: the '+' is counted by the bracket group,
  // whose children follow its header directly.
  TokenStream inner;
  inner.push(spanned(Punct('+', Spacing::Joint), 3));
  TokenStream s;
  s.push(Ident::from_host("a", Span{1}));
  s.push(spanned(Group(Delimiter::Bracket, inner), 2));
  s.push(Literal::from_source("1u8", Span{0}));
  const Bytes expected = {
      3, 0, 0, 0,                                  // three trees
      1, 1, 0, 0, 0, 1,   0, 0, 0, 'a',            // ident, span 1, "a"
      0, 2, 0, 0, 0, 2,   1, 0, 0, 0,              // bracket group, span 2, one tree
      2, 3, 0, 0, 0, '+', 0,                       // punct, span 3, '+', joint
      3, 0, 0, 0, 0, 3,   0, 0, 0, '1', 'u', '8',  // literal, call site, "1u8"
  };
  EXPECT_EQ(encode(s), expected);
}

// Each delimiter and spacing has its row in wire.def, with a byte of its own.
TEST(Wire, EveryDelimiterAndSpacingHasItsByte) {
  // Going to the byte and back also catches two names sharing one byte, since that byte could map
  // back to only one of them.
  for (Delimiter d :
       {Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket, Delimiter::None}) {
    EXPECT_EQ(delimiter_of(code_of(d)), d) << debug_name(d);
  }
  for (Spacing s : {Spacing::Joint, Spacing::Alone}) {
    EXPECT_EQ(spacing_of(code_of(s)), s) << debug_name(s);
  }
}

// An empty stream still carries its count. A buffer of no bytes at all is refused instead, as the
// null input test below shows.
TEST(Wire, EmptyStream) {
  const Bytes bytes = encode(TokenStream());
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0}));
  auto decoded = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->is_empty());
}

// Counts and lengths come ahead of what they measure, so a cut at any point leaves something
// announced but absent. The loop stops short of the full size, which is the valid buffer.
TEST(Wire, EveryTruncationIsRefused) {
  const Bytes bytes = encode(sample_stream());
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    // A copy of exactly `len` bytes, so that a read past it is caught by
    // the sanitizers.
    const Bytes prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(len));
    EXPECT_FALSE(decode(prefix.data(), prefix.size())) << "length " << len;
  }
}

// The message is compared word for word, so rewording an error in the decoder means changing it
// here too.
struct Malformed {
  const char* name;
  Bytes bytes;
  const char* message;
};

TEST(Wire, MalformedBuffersAreRefused) {
  // Starts a buffer that announces one tree. Each call returns a fresh writer, so cases share no
  // bytes.
  const auto one = [] { return BufferWriter().u32(1); };
  // Each fault is isolated. With one tree, span 2 is just past the limit while 1 would pass; the
  // location-only case uses id 1, so only the extra bit is wrong. The group that claims two trees
  // has one, and reading fails at the second.
  const Malformed cases[] = {
      {"unknown tag", one().head(Tag(4), 0).bytes, "unknown token tag"},
      {"unknown delimiter", one().head(Tag::Group, 0).u8(4).u32(0).bytes, "unknown delimiter"},
      {"unknown spacing", one().punct('+', 2, 0).bytes, "unknown spacing"},
      {"letter as punct", one().punct('a', 1, 0).bytes, "unknown punctuation"},
      {"nul as punct", one().punct('\0', 1, 0).bytes, "unknown punctuation"},
      {"empty ident", one().ident("", 0).bytes, "malformed identifier"},
      {"ident with blank", one().ident("a b", 0).bytes, "malformed identifier"},
      {"ident with digit first", one().ident("1a", 0).bytes, "malformed identifier"},
      {"bare raw prefix", one().ident("r#", 0).bytes, "malformed identifier"},
      {"ident not UTF-8", one().ident("a\xff", 0).bytes, "malformed identifier"},
      {"overlong UTF-8", one().ident("\xc0\xaf", 0).bytes, "malformed identifier"},
      {"surrogate", one().ident("\xed\xa0\x80", 0).bytes, "malformed identifier"},
      {"cut UTF-8", one().ident("a\xe2\x82", 0).bytes, "malformed identifier"},
      {"empty literal", one().literal("", 0).bytes, "malformed literal"},
      {"literal as ident", one().literal("abc", 0).bytes, "malformed literal"},
      {"literal not UTF-8", one().literal("\"\xff\"", 0).bytes, "malformed literal"},
      {"trailing bytes", one().ident("a", 0).u8(0).bytes, "trailing bytes after the stream"},
      {"span beyond the trees", one().ident("a", 2).bytes, "span id names no input token"},
      {"location-only span", one().ident("a", Span::kLocationOnly | 1).bytes,
       "location-only span in the input"},
      {"text longer than the buffer", one().head(Tag::Ident, 0).u32(100).bytes,
       "truncated identifier"},
      {"count beyond the buffer", BufferWriter().u32(0xffffffff).ident("a", 0).bytes,
       "truncated token"},
      {"group count beyond its trees", one().group(Delimiter::Brace, 2, 0).ident("a", 0).bytes,
       "truncated token"},
  };
  for (const Malformed& c : cases) {
    auto decoded = decode(c.bytes.data(), c.bytes.size());
    // A fatal check, because error() may be read only when decoding has failed.
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().message, c.message) << c.name;
  }
}

TEST(Wire, AcceptsWhatTheCompilerDelivers) {
  // Every text must come back exactly as sent, with its `$crate` or `r#` spelling kept.
  const char* idents[] = {"$crate", "r#match", "_", "café", "x_1"};
  const char* literals[] = {"0x1F_u8", "1.5e3",  "'\\n'", "b\"\\x00\"",     "br#\"a\"#",
                            "r\"a\"",  "c\"a\"", "-1",    "\"line\nbreak\""};
  for (const char* text : idents) {
    const Bytes bytes = BufferWriter().u32(1).ident(text, 1).bytes;
    auto decoded = decode(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ((*decoded)[0].as_ident()->text(), text);
  }
  // "-1" travels as a single literal here, and the last string contains a real line break.
  for (const char* text : literals) {
    const Bytes bytes = BufferWriter().u32(1).literal(text, 1).bytes;
    auto decoded = decode(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ((*decoded)[0].as_literal()->text(), text);
  }
}

// Groups nested far deeper than any recursion would survive.
TEST(Wire, DeepNestingNeedsNoRecursion) {
  // Each group header takes 10 bytes, so the buffer is about 2 MB. Destroying the decoded stream
  // at the end of the test has to cope with the same depth.
  constexpr std::uint32_t kDepth = 200000;
  BufferWriter w;
  w.u32(1);
  for (std::uint32_t i = 0; i < kDepth; ++i) w.group(Delimiter::Parenthesis, 1, i + 1);
  w.ident("x", kDepth + 1);
  auto decoded = decode(w.bytes.data(), w.bytes.size());
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(encode(*decoded), w.bytes);
}

// The C ABI around the codec: whatever it is given, it answers with a
// buffer and a status, and the buffer goes back through its own function.
struct Answer {
  KestrumStatus status;
  std::string text;
};

// The text is the message after an abort and an encoded token stream after success, so it is built
// from pointer and length and may contain zero bytes.
Answer expand(KestrumDeriveKind kind, const Bytes& input) {
  KestrumBuffer out{};
  const KestrumStatus status = kestrum_derive_expand(kind, input.data(), input.size(), &out);
  Answer answer{status, std::string(reinterpret_cast<const char*>(out.data), out.len)};
  // Must come after the copy above, since the bytes belong to the library until this call releases
  // them.
  out.free(out.data, out.len);
  return answer;
}

TEST(Abi, MalformedInputIsAnAbortWithItsReason) {
  // The count fills bytes 0 to 3 and the tag is byte 4, so reading stops at 5, where the span
  // should begin.
  const Answer answer = expand(KESTRUM_DERIVE_ENCODE, BufferWriter().u32(1).u8(9).bytes);
  EXPECT_EQ(answer.status, KESTRUM_STATUS_ABORT);
  EXPECT_EQ(answer.text, "kestrum_derive: malformed token buffer at byte 5: truncated token");
}

TEST(Abi, UnknownDeriveKindIsAnAbort) {
  // The input is a valid empty stream, which leaves the kind as the only reason to refuse.
  const Answer answer = expand(KestrumDeriveKind(7), BufferWriter().u32(0).bytes);
  EXPECT_EQ(answer.status, KESTRUM_STATUS_ABORT);
  EXPECT_EQ(answer.text, "kestrum_derive: unknown derive kind 7");
}

// Calls the ABI directly because an empty vector need not give a null pointer. Not even the four
// count bytes are there, hence offset 0.
TEST(Abi, NullInputOfLengthZeroIsAnEmptyBuffer) {
  KestrumBuffer out{};
  const KestrumStatus status = kestrum_derive_expand(KESTRUM_DERIVE_ENCODE, nullptr, 0, &out);
  const std::string text(reinterpret_cast<const char*>(out.data), out.len);
  out.free(out.data, out.len);
  EXPECT_EQ(status, KESTRUM_STATUS_ABORT);
  EXPECT_EQ(text, "kestrum_derive: malformed token buffer at byte 0: truncated stream count");
}

// `fn f() {}` is no struct or enum: the derive answers with its compile
// error, a normal output, spanned at `fn`.
TEST(Abi, DeriveOutputComesBackEncoded) {
  const Bytes input = BufferWriter()
                          .u32(4)
                          .ident("fn", 1)
                          .ident("f", 2)
                          .group(Delimiter::Parenthesis, 0, 3)
                          .group(Delimiter::Brace, 0, 4)
                          .bytes;
  for (kestrum_derive::DeriveKind derive : kestrum_derive::kDeriveKinds) {
    // The cast relies on both enums using the same numbers.
    const auto kind = static_cast<KestrumDeriveKind>(derive);
    const Answer answer = expand(kind, input);
    ASSERT_EQ(answer.status, KESTRUM_STATUS_OK) << answer.text;
    // A success answer is itself a token buffer, which decode can read in this case.
    auto output =
        decode(reinterpret_cast<const std::uint8_t*>(answer.text.data()), answer.text.size());
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->to_string(),
              "compile_error ! { \"Unknown data type, only enum and struct are supported\" }");
    // `compile_error`, `!` and the brace group bear the span of `fn`, 1; the message literal
    // inside has the call site's 0.
    EXPECT_EQ(spans_of(*output), "1 1 1 0 ");
  }
}

}  // namespace
}  // namespace bridge::wire
