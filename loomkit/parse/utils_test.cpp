/*
 * Checks the token cursor helpers on streams lexed from short Rust snippets or built by wrapping
 * pieces in invisible groups. Table rows each get a fresh cursor and one helper call, after which
 * both the result and the token that rest_of finds next are compared, since a parser carries on
 * from where a helper stopped.
 */
#include "loomkit/parse/utils.h"

#include <gtest/gtest.h>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::parse {
namespace {

using testing::concat;
using testing::invisible;
using testing::lex;
using testing::rest_of;

struct ReadCase {
  const char* input;
  const char* stops;
  const char* read;  // printed
  const char* rest;  // the next token left unread, "" at the end
};

// In `HashMap<K, Vec<V>>, y` the depth goes 1, 2, 1, 0, so the comma after `K` is collected at
// depth 1 and the one before `y` stops the read. A `>` right after `-` is collected without
// touching the depth. A `<` opens a level even when it is in the stop list, as `<a>, b` shows.
TEST(ReadTokensUntilPunct, StopsAtDepthZeroOnly) {
  const ReadCase cases[] = {
      {"", ",", "", ""},
      {", a", ",", "", ","},
      {"fn(u8) -> u8, x", ",", "fn ( u8 ) -> u8", ","},
      {"Iterator<Item = u8>, U", ">,", "Iterator < Item = u8 >", ","},
      {"Fn() -> bool> x", ">,", "Fn () -> bool", ">"},
      {"HashMap<K, Vec<V>>, y", ",", "HashMap < K , Vec < V >>", ","},
      {"<a>, b", "<,", "< a >", ","},
      {"'a + 'b, 'c", ",>", "'a + 'b", ","},
      {"a: b [c] (d) { }", "{(", "a : b [ c ]", "( d )"},
      {"T: Fn(u8) -> u8 { }", "{;", "T : Fn ( u8 ) -> u8", "{}"},
      {"[(); N]: Sized; x", "{;", "[ () ; N ] : Sized", ";"},
      {"T: Default, { }", "{;", "T : Default ,", "{}"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    TokenCursor cursor(lex(c.input));
    Result<TokenList> read = read_tokens_until_punct(cursor, c.stops);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->to_string(), c.read);
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

// Stop characters map to parenthesis, bracket and brace groups only, so a None-delimited group
// matches none of them and is collected as a single token. The brace group behind it ends the
// read.
TEST(ReadTokensUntilPunct, InvisibleGroupNeverStops) {
  TokenCursor cursor(concat({invisible(lex("a, b")), lex("{ }")[0]}));
  Result<TokenList> read = read_tokens_until_punct(cursor, "{(");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 1u);
  EXPECT_EQ(rest_of(cursor), "{}");
}

// A `>` at depth zero that is not itself a stop is an error. In `Vec<u8>> ,` the first `>` brings
// the depth from 1 back to 0, and the second has nothing left to close.
TEST(ReadTokensUntilPunct, StrayCloserNamesTheStopList) {
  const struct {
    const char* input;
    const char* stops;
    const char* message;
  } cases[] = {
      {"T: > { }", "{;", "Invalid rust syntax, expected one of ['{', ';'], got '>'"},
      {"a >", "{(", "Invalid rust syntax, expected one of ['{', '('], got '>'"},
      {"Vec<u8>> ,", ",", "Invalid rust syntax, expected one of [','], got '>'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    host::TokenStream input = lex(c.input);
    TokenCursor cursor(input);
    Result<TokenList> read = read_tokens_until_punct(cursor, c.stops);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.message);
    // The last `>` of the input is the stray one.
    host::Span stray = host::Span::call_site();
    for (const host::TokenTree& tree : input) {
      if (tree.is_punct('>')) stray = tree.span();
    }
    EXPECT_EQ(read.error().span(), stray);
  }
}

// Nested invisible groups are peeled first, then a visible group of one token is tried.
// `pub(crate)` is two tokens and `()` holds none, so neither yields a name.
TEST(ConsumeIdent, TakesNamesAndNamesInOneTokenGroups) {
  const struct {
    host::TokenStream input;
    const char* ident;  // nullptr: nothing, and nothing consumed
  } cases[] = {
      {lex("Foo rest"), "Foo"},
      {lex("r#type rest"), "r#type"},
      {lex("(Foo) rest"), "Foo"},
      {concat({invisible(lex("Foo")), lex("rest")[0]}), "Foo"},
      {concat({invisible(concat({invisible(lex("Foo"))})), lex("rest")[0]}), "Foo"},
      {concat({invisible(lex("pub(crate)")), lex("rest")[0]}), nullptr},
      {concat({invisible(lex("5")), lex("rest")[0]}), nullptr},
      {lex("() rest"), nullptr},
      {lex("'a rest"), nullptr},
      {lex("5 rest"), nullptr},
      {lex(""), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.debug());
    TokenCursor cursor(c.input);
    // Taken before the call, to show that a refused token is still next afterwards.
    std::string before = rest_of(cursor);
    std::optional<host::Ident> ident = consume_ident(cursor);
    if (c.ident) {
      ASSERT_TRUE(ident);
      EXPECT_EQ(ident->text(), c.ident);
      EXPECT_EQ(rest_of(cursor), "rest");
    } else {
      EXPECT_FALSE(ident);
      EXPECT_EQ(rest_of(cursor), before);
    }
  }
}

// The identifier is copied out of the wrapped tree, so it carries the span of the name and not
// that of the group around it.
TEST(ConsumeIdent, KeepsTheInnerIdentsSpan) {
  host::TokenStream inner = lex("Foo");
  TokenCursor cursor(concat({invisible(inner)}));
  std::optional<host::Ident> ident = consume_ident(cursor);
  ASSERT_TRUE(ident);
  EXPECT_EQ(ident->span(), inner[0].span());
}

TEST(IdentEq, ComparesTheTextFormByteForByte) {
  EXPECT_TRUE(ident_eq(host::Ident("type", host::Span::call_site()), "type"));
  EXPECT_FALSE(ident_eq(host::Ident("r#type", host::Span::call_site()), "type"));
  EXPECT_FALSE(ident_eq(host::Ident("Type", host::Span::call_site()), "type"));
}

TEST(AssumePunct, AbortsOnAnythingButPunctuation) {
  EXPECT_EQ(assume_punct(lex(">")[0]).ch(), '>');
  try {
    (void)assume_punct(lex("x")[0]);
    // Reached only if assume_punct returns; the abort arrives here as a thrown host::Abort.
    ADD_FAILURE() << "expected an abort";
  } catch (const host::Abort& abort) {
    EXPECT_EQ(abort.message(), "internal error: entered unreachable code");
  }
}

}  // namespace
}  // namespace loomkit::parse
