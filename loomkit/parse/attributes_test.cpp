/*
 * Checks how outer attributes are collected and how a derive finds its own among them. The first
 * tests lex a text, run Attribute::try_take on a cursor over it and compare the groups, the rest
 * of the input, or the error's message and span. The lookup tests go one step further: find_mine
 * feeds the collected attributes to find_attribute with Mine, a small attribute type that stands
 * for a derive's own.
 */
#include "loomkit/parse/attributes.h"

#include <gtest/gtest.h>

#include "loomkit/parse/parse_test_support.h"
#include "loomkit/utils.h"

namespace loomkit::parse {
namespace {

using testing::concat;
using testing::invisible;
using testing::lex;
using testing::rest_of;

TEST(AttributeTryTake, CollectsEveryOuterAttribute) {
  // The rest is compared too, so a case also fails when the cursor stops too early or swallows the
  // item's first token. A doc comment counts as an attribute because it lexes to `#[doc = "
  // Docs."]`.
  const struct {
    const char* input;
    std::vector<std::string> groups;  // each attribute's bracket group, printed
    const char* rest;
  } cases[] = {
      {"struct S;", {}, "struct"},
      {"", {}, ""},
      {"#[a] #[b(c)] struct", {"[ a ]", "[ b ( c ) ]"}, "struct"},
      {"# #[a] x", {"[ a ]"}, "x"},
      {"/// Docs.\nstruct S;", {"[ doc = \" Docs.\" ]"}, "struct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TokenCursor cursor(lex(c.input));
    Result<std::vector<Attribute>> attributes =
        Attribute::try_take(AttributeLocation::Field, cursor);
    ASSERT_TRUE(attributes) << attributes.error().message();
    std::vector<std::string> groups;
    for (const Attribute& attribute : *attributes) {
      EXPECT_EQ(attribute.location, AttributeLocation::Field);
      EXPECT_EQ(attribute.punct.ch(), '#');
      groups.push_back(attribute.tokens.to_string());
    }
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

TEST(AttributeTryTake, KeepsTheHashThatStartsTheAttribute) {
  host::TokenStream input = lex("# #[a]");
  TokenCursor cursor(input);
  Result<std::vector<Attribute>> attributes =
      Attribute::try_take(AttributeLocation::Variant, cursor);
  ASSERT_TRUE(attributes);
  ASSERT_EQ(attributes->size(), 1u);
  // The input's top-level trees are `#`, `#` and the bracket group, at 0, 1 and 2, so the
  // attribute must carry the span of tree 1, not that of the dropped tree 0.
  EXPECT_EQ((*attributes)[0].punct.span(), input[1].span());
  EXPECT_EQ((*attributes)[0].tokens.span(), input[2].span());
  EXPECT_EQ((*attributes)[0].debug(),
            "Attribute { location: Variant, punct: Punct { ch: '#', spacing: Alone }, tokens: "
            "Group { delimiter: Bracket, stream: TokenStream [Ident { ident: \"a\" }] } }");
}

TEST(AttributeTryTake, RejectsWhatIsNoOuterAttribute) {
  const struct {
    host::TokenStream input;
    const char* message;
    // A group counts as one token: in `#[a] # x` the trees are `#`, `[a]`, `#`, `x`, which puts
    // the offending `x` at 3. A lone `#` has no token after it to blame, hence the call site.
    int at;  // the offending top-level token; -1: the call site
  } cases[] = {
      {lex("#(x)"), "Invalid rust syntax, expected [] bracket, got Parenthesis", 1},
      {lex("#{x}"), "Invalid rust syntax, expected [] bracket, got Brace", 1},
      {concat({lex("#")[0], invisible(lex("x"))}),
       "Invalid rust syntax, expected [] bracket, got None", 1},
      {lex("#"), "Invalid rust syntax, expected [] group or next # attribute, got None", -1},
      {lex("#![a]"),
       "Invalid rust syntax, expected [] group or next # attribute, got Some(Punct { ch: '!', "
       "spacing: Alone })",
       1},
      {lex("#[a] # x"),
       "Invalid rust syntax, expected [] group or next # attribute, got Some(Ident { ident: "
       "\"x\" })",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TokenCursor cursor(c.input);
    Result<std::vector<Attribute>> attributes =
        Attribute::try_take(AttributeLocation::Container, cursor);
    ASSERT_FALSE(attributes);
    EXPECT_EQ(attributes.error().message(), c.message);
    EXPECT_EQ(attributes.error().span(), c.at < 0 ? host::Span::call_site() : c.input[c.at].span());
  }
}

// A helper attribute `#[mine(...)]` holding its flags.
struct Mine {
  std::vector<std::string> flags;

  static Result<std::optional<Mine>> parse(const host::Group& tokens) {
    KESTRUM_TRY_ASSIGN(items, utils::parse_tagged_attribute(tokens, "mine"));
    // No items means the attribute bears another tag; the empty answer lets find_attribute go on
    // to the next one, where an error would end the search.
    if (!items) return std::optional<Mine>{};
    Mine mine;
    for (const utils::ParsedAttribute& item : *items) mine.flags.push_back(item.key.text());
    return std::optional<Mine>{std::move(mine)};
  }
};

Result<std::optional<Mine>> find_mine(std::string_view input) {
  TokenCursor cursor(lex(input));
  Result<std::vector<Attribute>> attributes =
      Attribute::try_take(AttributeLocation::Container, cursor);
  // EXPECT, as gtest's ASSERT macros need a function returning void. The next line dereferences
  // the result either way, so inputs must be ones try_take accepts.
  EXPECT_TRUE(attributes);
  return find_attribute<Mine>(*attributes);
}

// An empty flag list and no attribute at all are different answers: `#[mine()]` yields a Mine
// without flags, which already decides, so the `b` of a later `#[mine(b)]` is not reported.
TEST(FindAttribute, TheFirstAttributeThatAnswersDecides) {
  const struct {
    const char* input;
    std::optional<std::vector<std::string>> flags;  // nullopt: nothing found
  } cases[] = {
      {"", std::nullopt},
      {"#[doc = \"x\"] #[other(a)]", std::nullopt},
      {"#[doc = \"x\"] #[mine(a)] #[mine(b)]", std::vector<std::string>{"a"}},
      {"#[mine()] #[mine(b)]", std::vector<std::string>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<std::optional<Mine>> found = find_mine(c.input);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->has_value(), c.flags.has_value());
    if (c.flags) {
      EXPECT_EQ((*found)->flags, *c.flags);
    }
  }
  // An error decides just as a value does: `5` is no key, and the well-formed second attribute
  // does not rescue the lookup.
  Result<std::optional<Mine>> failed = find_mine("#[mine(5)] #[mine(a)]");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Expected `key` or `key = \"val\"`");
}

}  // namespace
}  // namespace loomkit::parse
