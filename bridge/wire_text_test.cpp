// encode_with_text: the output buffer whose call-site runs travel as text.
// Each case rebuilds the stream the way the Rust side does (text entries
// lexed, the rest token by token) and must get back the very same trees,
// spacing and spans.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "bridge/wire_test_support.h"
#include "host/token.h"
#include "host/tree_walk_test_support.h"
#include "kestrum_derive/lib.h"

namespace bridge::wire {

using namespace host;
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::rebuild;
using testing::Rebuilt;

// The debug form (trees, spacing, delimiters) and every span in pre-order.
std::string describe(const TokenStream& stream) {
  std::string spans;
  host::testing::for_each_tree(
      stream, [&](const TokenTree& tree) { spans += std::to_string(tree.span().id) + ' '; });
  return stream.debug() + "\nspans: " + spans;
}

void expect_round_trip(const TokenStream& stream) {
  const Rebuilt rebuilt = rebuild(encode_with_text(stream));
  EXPECT_EQ(describe(rebuilt.stream), describe(stream));
}

TokenStream lex_with_spans(std::string_view text) {
  std::vector<SourcePosition> positions;
  return TokenStream::from_str_with_positions(text, 1, positions).value();
}

TokenStream lex(std::string_view text) { return TokenStream::from_str(text).value(); }

// Real outputs: impls that mix the derive's own tokens with copies of the
// input (names, generics, bounds, discriminants), most of it sent as text.
TEST(EncodeWithText, DeriveOutputsComeBackUnchanged) {
  const char* inputs[] = {
      "struct Point { x: i32, #[kestrum(with_serde)] y: f64 }",
      "pub struct Wrapper<'a, T: Clone + 'a, const N: usize>(&'a [T; N]) where T: Default;",
      ("#[kestrum(crate = \"::my::kestrum\", decode_context = \"Ctx\")] enum E<T> { A = -1, B(T), "
       "C { x: Vec<T>, y: std::collections::BTreeMap<String, u8> } }"),
      "enum Never {}",
      "struct Unit;",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    for (auto kind : {kestrum_derive::DeriveKind::Encode, kestrum_derive::DeriveKind::Decode}) {
      const TokenStream output = kestrum_derive::derive(kind, lex_with_spans(input));
      const Bytes bytes = encode_with_text(output);
      const Rebuilt rebuilt = rebuild(bytes);
      EXPECT_EQ(describe(rebuilt.stream), describe(output));
      EXPECT_GT(rebuilt.text_entries, 0);
      EXPECT_LT(bytes.size(), encode(output).size());
    }
  }
}

// What text would give back differently stays token by token; the rest of
// its run still goes as text.
TEST(EncodeWithText, KeepsWhatTextWouldChange) {
  auto punct = [](char ch, Spacing spacing, std::uint32_t span = 0) {
    Punct p(ch, spacing);
    p.set_span(Span{span});
    return TokenTree(p);
  };
  auto ident = [](const char* text, std::uint32_t span = 0) {
    return TokenTree(Ident::from_host(text, Span{span}));
  };
  struct Case {
    const char* name;
    std::vector<TokenTree> trees;
  };
  const Case cases[] = {
      {"`->` built Joint, Joint before an identifier",
       {ident("a"), punct('-', Spacing::Joint), punct('>', Spacing::Joint), ident("b"),
        ident("c")}},
      {"Joint `/` before `/` and `*`",
       {ident("a"), punct('/', Spacing::Joint), punct('/', Spacing::Alone), ident("b"),
        punct('/', Spacing::Joint), punct('*', Spacing::Alone), ident("c")}},
      {"lifetime quote, and a lone quote",
       {punct('\'', Spacing::Joint), ident("a"), ident("x"), punct('\'', Spacing::Alone),
        ident("y"), ident("z")}},
      {"negative literal",
       {ident("a"), TokenTree(Literal::i64_unsuffixed(-5)), ident("b"), ident("c")}},
      {"input Joint punct before a call-site one",
       {ident("a"), punct(':', Spacing::Joint, 7), punct(':', Spacing::Alone), ident("b"),
        ident("c")}},
      {"None group, input group, input ident",
       {TokenTree(Group(Delimiter::None, lex("a + b"))), ident("x"), ident("y"),
        TokenTree(Group(Delimiter::Brace, lex("p q"))), ident("T", 3), ident("z"), ident("w")}},
      {"trailing Joint punct", {ident("a"), ident("b"), punct('=', Spacing::Joint)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenStream stream;
    stream.extend(c.trees);
    expect_round_trip(stream);
  }
}

// Code the core made about one field bears a location-only span, which a
// text entry cannot carry: it travels token by token beside the call-site
// runs around it, and every tree and group comes back with the span it had.
TEST(EncodeWithText, LocatedTreesKeepTheirSpan) {
  const Span at_a = Span::call_site_located_at(Span{4});
  const Span at_b = Span::call_site_located_at(Span{9});
  auto lexed_at = [](std::string_view text, Span span) {
    return TokenStream::from_str_at(text, span).value();
  };
  auto joined = [](std::vector<TokenStream> parts) {
    TokenStream stream;
    for (const TokenStream& part : parts) stream.extend(part);
    return stream;
  };
  auto joint_at = [](char ch, Span span) {
    Punct punct(ch, Spacing::Joint);
    punct.set_span(span);
    TokenStream stream;
    stream.push(punct);
    return stream;
  };
  auto group_at = [](Delimiter delimiter, TokenStream inner, Span span) {
    Group group(delimiter, std::move(inner));
    group.set_span(span);
    TokenStream stream;
    stream.push(std::move(group));
    return stream;
  };
  struct Case {
    const char* name;
    TokenStream stream;
    int text_entries;
  };
  const Case cases[] = {
      {"one located call with groups", lexed_at("::k::Encode::encode(&self.x, encoder)?;", at_a),
       0},
      {"call site, then two fields, then call site",
       joined({lex("let v ="), lexed_at("f(&self.x)?;", at_a), lexed_at("f(&self.y)?;", at_b),
               lex("Ok(())")}),
       2},
      {"located group around call-site trees",
       joined({lexed_at("a b", at_a), group_at(Delimiter::Parenthesis, lex("c d"), at_a)}), 1},
      {"call-site group around located trees",
       joined({lex("x y"), group_at(Delimiter::Brace, lexed_at("p: q(r),", at_b), Span())}), 1},
      {"located Joint `:` before a call-site `:`",
       joined({lexed_at("a b", at_a), joint_at(':', at_a), lex(": c d")}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rebuilt rebuilt = rebuild(encode_with_text(c.stream));
    EXPECT_EQ(describe(rebuilt.stream), describe(c.stream));
    EXPECT_EQ(rebuilt.text_entries, c.text_entries);
  }
}

TEST(EncodeWithText, NestedGroupsAndEmptyStreams) {
  expect_round_trip(TokenStream());
  expect_round_trip(lex("fn f() -> Result<(), E> { g(&mut x, [1u8; 4], 'l: loop {}); }"));
  // A group with one copied token deep inside goes structurally down to it.
  TokenStream deep = lex("a ( b [ c { d } ] ) e");
  TokenStream inner;
  inner.push(Ident::from_host("input", Span{9}));
  inner.push(Ident::from_host("made", Span::call_site()));
  inner.push(Ident::from_host("here", Span::call_site()));
  TokenStream middle = lex("m n");
  middle.push(Group(Delimiter::Bracket, inner));
  deep.push(Group(Delimiter::Parenthesis, middle));
  expect_round_trip(deep);
}

}  // namespace
}  // namespace bridge::wire
