/*
 * Exercises the builder one operation at a time and reads the result back from its stream. Printed
 * text shows the order of tokens, spacings() shows how punctuation joins, and direct span checks
 * show where each token points. The failure tests start from a known stream and compare it
 * afterwards, because a parse or a group that fails has to leave no tokens behind.
 */
#include "loomkit/generate/stream_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tree_walk_test_support.h"

namespace loomkit::generate {
namespace {

using host::Delimiter;
using host::Spacing;
using host::Span;
using host::TokenStream;

Result<void> fails_with(std::string message) {
  return Error::custom(std::move(message), std::nullopt);
}

// One letter for each top-level tree: J for Joint, A for Alone, and a dash for anything that is
// not punctuation. Groups are not entered, so `(a,)` gives a single dash.
std::string spacings(const TokenStream& stream) {
  std::string out;
  for (const host::TokenTree& tree : stream) {
    const host::Punct* punct = tree.as_punct();
    out += punct == nullptr ? '-' : punct->spacing() == Spacing::Joint ? 'J' : 'A';
  }
  return out;
}

TEST(StreamBuilder, NewBuilderIsEmpty) { EXPECT_TRUE(StreamBuilder().stream().is_empty()); }

TEST(StreamBuilder, PushParsedAppendsTheLexedTokens) {
  StreamBuilder builder;
  ASSERT_TRUE(builder.push_parsed("fn f() -> u8"));
  // Empty text is valid and adds nothing, so the count below is unaffected.
  ASSERT_TRUE(builder.push_parsed(""));
  ASSERT_TRUE(builder.push_parsed(std::string("{ 0 }")));
  EXPECT_EQ(builder.stream().to_string(), "fn f () -> u8 { 0 }");
  // The seven are `fn`, `f`, the parentheses, `-`, `>`, `u8` and the braces; a group counts as one
  // tree and `->` as two.
  EXPECT_EQ(builder.stream().size(), 7u);
  for (const host::TokenTree& tree : builder.stream()) EXPECT_EQ(tree.span(), Span::call_site());
}

// Every token a located builder makes bears its span, in nested groups
// too; tokens handed in keep their own.
TEST(StreamBuilder, LocatedBuilderMakesItsTokensAtItsSpan) {
  // Distinct from the copied identifier's Span{3}, so a token that took the wrong one of the two
  // spans would show.
  const Span located = Span::call_site_located_at(Span{7});
  host::Ident copied("x", Span{3});
  StreamBuilder builder = StreamBuilder::located_at(located);
  ASSERT_TRUE(builder.push_parsed("a::b(&c, [d])"));
  ASSERT_TRUE(builder.group(Delimiter::Parenthesis, [&](StreamBuilder& inner) -> Result<void> {
    inner.ident_str("e").punct(',').puncts("::").lit_str("f").lit_usize(1).lifetime_str("g");
    inner.ident(copied);
    return {};
  }));
  EXPECT_EQ(builder.stream().to_string(), "a :: b ( & c , [ d ] ) ( e , :: \"f\" 1 'g x )");

  int made = 0;
  host::testing::for_each_tree(builder.stream(), [&](const host::TokenTree& tree) {
    if (tree.is_ident("x")) {
      EXPECT_EQ(tree.span(), Span{3});
      return;
    }
    EXPECT_EQ(tree.span(), located) << tree.to_string();
    ++made;
  });
  // Ten trees come from the parsed text and nine from the group, counting each group itself and
  // the apostrophe apart from its name. The total guards against a walk that visits too little and
  // passes without checking.
  EXPECT_EQ(made, 19);
}

TEST(StreamBuilder, PushParsedFailureLeavesTheStreamAsItWas) {
  StreamBuilder builder;
  ASSERT_TRUE(builder.push_parsed("a b"));
  // This copy shares its storage with the builder's stream, which is why comparing the begin()
  // iterators can reveal a reallocation that equal contents would hide.
  const TokenStream before = builder.stream();
  // Two of these begin with a token that lexes, `a` and `x`, so an append made before the whole
  // text was read would change the size.
  for (const char* bad : {"a {", "(]", "\"unterminated", "x }"}) {
    const Result<void> status = builder.push_parsed(bad);
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.error().kind(), Error::Kind::PushParse);
    EXPECT_EQ(status.error().span(), std::nullopt);
    EXPECT_EQ(builder.stream().begin(), before.begin()) << "not even copied: " << bad;
    EXPECT_EQ(builder.stream().size(), 2u);
  }
  EXPECT_EQ(builder.push_parsed("a {").error().message(),
            "Invalid code passed to `StreamBuilder::push_parsed`: PushParseError { error: "
            "LexError, code: \"a {\" }");
}

TEST(StreamBuilder, EmptyGroupsPrintAsBareDelimiters) {
  StreamBuilder builder;
  for (Delimiter delimiter : {Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket}) {
    ASSERT_TRUE(builder.group(delimiter, [](StreamBuilder&) -> Result<void> { return {}; }));
  }
  EXPECT_EQ(builder.stream().to_string(), "() {} []");
  EXPECT_EQ(builder.stream()[0].span(), Span::call_site());
}

TEST(StreamBuilder, GroupsNest) {
  StreamBuilder builder;
  builder.ident_str("f");
  ASSERT_TRUE(builder.group(Delimiter::Parenthesis, [](StreamBuilder& args) -> Result<void> {
    args.ident_str("a").punct(',');
    return args.group(Delimiter::Bracket, [](StreamBuilder& inner) -> Result<void> {
      inner.lit_usize(3);
      return {};
    });
  }));
  EXPECT_EQ(builder.stream().to_string(), "f ( a , [ 3 ] )");
}

// The error starts two groups deep. Each level returns before pushing its group, so `dropped` and
// `;` vanish with the inner builder although they were appended without trouble.
TEST(StreamBuilder, FailingGroupLeavesNoTrace) {
  StreamBuilder builder;
  builder.ident_str("kept");
  const Result<void> status =
      builder.group(Delimiter::Brace, [](StreamBuilder& inner) -> Result<void> {
        inner.ident_str("dropped").punct(';');
        return inner.group(Delimiter::Parenthesis, [](StreamBuilder& deeper) -> Result<void> {
          deeper.ident_str("also_dropped");
          return fails_with("callback failed");
        });
      });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "callback failed");
  EXPECT_EQ(builder.stream().to_string(), "kept");
}

TEST(StreamBuilder, PunctuationSpacing) {
  StreamBuilder builder;
  builder.puncts("::");
  EXPECT_EQ(spacings(builder.stream()), "JJ");

  // Adds `&` as A, `self` as a dash, `->` as JJ and the comma as A, which extends the earlier JJ
  // to JJA-JJA.
  builder.punct('&').ident_str("self").puncts("->").punct(',');
  EXPECT_EQ(spacings(builder.stream()), "JJA-JJA");
  EXPECT_EQ(builder.stream().to_string(), "::& self ->,") << "a Joint last character glues on";
}

TEST(StreamBuilder, LifetimePrintsGlued) {
  StreamBuilder builder;
  builder.punct('<').lifetime_str("a").punct(',').lifetime_str("_").punct('>');
  EXPECT_EQ(builder.stream().to_string(), "< 'a , '_ >");
  // An apostrophe is its own Joint token and the name follows as an identifier, so `'a` reads as J
  // and a dash, and index 2 is the name alone.
  EXPECT_EQ(spacings(builder.stream()), "AJ-AJ-A");
  EXPECT_TRUE(builder.stream()[2].is_ident("a"));
}

TEST(StreamBuilder, LiteralsAndIdentifiers) {
  StreamBuilder builder;
  builder.lit_str("say \"hi\"").lit_usize(42).ident(host::Ident::from_host("$crate", Span{9}));
  const TokenStream& stream = builder.stream();
  EXPECT_EQ(stream.to_string(), "\"say \\\"hi\\\"\" 42 $crate");
  EXPECT_EQ(stream[0].span(), Span::call_site());
  EXPECT_EQ(stream[2].span(), Span{9}) << "ident keeps its own span";
}

TEST(StreamBuilder, InvalidNamesAndCharactersAbort) {
  struct Case {
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*action)(StreamBuilder&);
    const char* message;
  };
  const Case cases[] = {
      {[](StreamBuilder& b) { b.ident_str("not an ident"); },
       "`not an ident` is not a valid identifier"},
      {[](StreamBuilder& b) { b.ident_str(""); }, "`` is not a valid identifier"},
      {[](StreamBuilder& b) { b.lifetime_str("1a"); }, "`1a` is not a valid identifier"},
      {[](StreamBuilder& b) { b.punct('a'); }, "unsupported character `a`"},
      {[](StreamBuilder& b) { b.puncts("-("); }, "unsupported character `(`"},
  };
  for (const Case& c : cases) {
    StreamBuilder builder;
    // Stays in place if the action returns normally, so a missing abort fails the comparison
    // instead of passing unnoticed.
    std::string message = "<no abort>";
    try {
      c.action(builder);
    } catch (const host::Abort& abort) {
      message = abort.message();
    }
    EXPECT_EQ(message, c.message);
  }
  StreamBuilder builder;
  // The name is checked before the apostrophe is pushed; in the other order the stream would keep
  // a lone `'` after the abort.
  EXPECT_THROW(builder.lifetime_str("bad name"), host::Abort);
  EXPECT_TRUE(builder.stream().is_empty()) << "no dangling apostrophe";
}

TEST(StreamBuilder, AppendAndExtendKeepOrderAndSpans) {
  StreamBuilder first;
  first.ident_str("a");
  StreamBuilder second;
  second.ident(host::Ident::from_host("b", Span{5})).punct(';');
  first.append(std::move(second));
  EXPECT_EQ(first.stream().to_string(), "a b ;");
  EXPECT_EQ(first.stream()[1].span(), Span{5});

  TokenStream trees;
  trees.push(host::Ident::from_host("c", Span{6}));
  first.extend(trees).push(host::Punct('!', Spacing::Alone));
  EXPECT_EQ(first.stream().to_string(), "a b ; c !");
  EXPECT_EQ(first.stream()[3].span(), Span{6});

  // Empty operands must be harmless too, since callers may append a piece that turned out to have
  // no tokens.
  StreamBuilder empty;
  empty.append(StreamBuilder()).extend(TokenStream());
  EXPECT_TRUE(empty.stream().is_empty());

  // Taking the stream needs an rvalue, as it moves the tokens out; the five are `a`, `b`, `;`, `c`
  // and `!`.
  const TokenStream taken = std::move(first).take_stream();
  EXPECT_EQ(taken.size(), 5u);
}

}  // namespace
}  // namespace loomkit::generate
