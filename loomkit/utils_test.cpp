/*
 * Checks how the content of an attribute is split into flags and key-value items, which token an
 * error points at, and that invisible groups make no difference. Each input is put into a bracket
 * group and parsed with the prefix `kestrum`. Three outcomes have to be told apart: an error, no
 * value for another attribute, and a list that may be empty.
 */
#include "loomkit/utils.h"

#include <gtest/gtest.h>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::utils {
namespace {

using parse::testing::concat;
using parse::testing::invisible;
using parse::testing::lex;
using parse::testing::span_of;

// The items as `key` and `key=value`, separated by `; `.
std::string describe(const std::vector<ParsedAttribute>& items) {
  std::string text;
  for (const ParsedAttribute& item : items) {
    if (!text.empty()) text += "; ";
    text += item.key.text();
    // The value is set for KeyValue items only, so the kind is tested before the value is
    // dereferenced.
    if (item.kind == ParsedAttribute::Kind::KeyValue) text += "=" + item.value->text();
  }
  return text;
}

// `kestrum(a)` as the bracket group of `#[kestrum(a)]`.
host::Group bracket(host::TokenStream content) {
  return host::Group(host::Delimiter::Bracket, std::move(content));
}

// The group after the name may have any visible delimiter, and tokens behind it are not looked at.
// In `b = c d` the value `c` is no literal, so it is dropped with its key and `d` is read as a
// flag.
TEST(ParseTaggedAttribute, SplitsTheItemsOfItsOwnAttribute) {
  const struct {
    const char* content;  // inside the brackets
    const char* items;    // nullptr: not this attribute
  } cases[] = {
      {"kestrum()", ""},
      {"kestrum(a, b = \"x\",)", "a; b=\"x\""},
      {"kestrum(a)", "a"},
      {"kestrum[a]", "a"},
      {"kestrum{a}", "a"},
      {"kestrum(a) ignored", "a"},
      {"kestrum(crate = \"c\", bounds = \"T: X\")", "crate=\"c\"; bounds=\"T: X\""},
      {"kestrum(n = 5, f)", "n=5; f"},
      {"kestrum(b = c)", ""},
      {"kestrum(b = c d)", "d"},
      {"kestrum", nullptr},
      {"kestrum = \"x\"", nullptr},
      {"kestrum::x", nullptr},
      {"r#kestrum(a)", nullptr},
      {"other(a)", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Result<std::optional<std::vector<ParsedAttribute>>> items =
        parse_tagged_attribute(bracket(lex(c.content)), "kestrum");
    ASSERT_TRUE(items) << items.error().message();
    // An empty list is still a value: `kestrum()` must not look like another attribute.
    ASSERT_EQ(items->has_value(), c.items != nullptr);
    if (c.items) {
      EXPECT_EQ(describe(**items), c.items);
    }
  }
}

// A key followed by neither `,`, `=` nor the end is blamed itself, so `a b` fails at `a`. In `b =
// -1` the `-` is taken as the value and dropped, and the `1` then fails as a key.
TEST(ParseTaggedAttribute, ReportsMalformedItemsAtTheOffendingToken) {
  constexpr const char* kKey = "Expected `key` or `key = \"val\"`";
  const struct {
    const char* content;
    const char* message;
    const char* at;
    // Counted from zero: in `a,,b` the error is at the second comma, so 1.
    int occurrence;
  } cases[] = {
      {"kestrum(a b)", kKey, "a", 0},
      {"kestrum(,a)", kKey, ",", 0},
      {"kestrum(a,,b)", kKey, ",", 1},
      {"kestrum(5)", kKey, "5", 0},
      {"kestrum(b = c, d)", kKey, ",", 0},
      {"kestrum(b = -1)", kKey, "1", 0},
      {"kestrum(b = \"x\" c)", "Expected `,`", "c", 0},
      {"kestrum(b = \"x\" = \"y\")", "Expected `,`", "=", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    host::TokenStream content = lex(c.content);
    Result<std::optional<std::vector<ParsedAttribute>>> items =
        parse_tagged_attribute(bracket(content), "kestrum");
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().kind(), Error::Kind::Custom);
    EXPECT_EQ(items.error().message(), c.message);
    EXPECT_EQ(items.error().span(), span_of(content, c.at, c.occurrence));
  }
}

// What macro_rules! hands over for a forwarded attribute: `#[$m]` with
// `$m:meta` wraps the whole content, `kestrum($m)` the items, `key = $v`
// (`$v:literal` or `expr`) the value.
TEST(ParseTaggedAttribute, LooksThroughInvisibleGroups) {
  auto parens = [](host::TokenStream inner) {
    return host::Group(host::Delimiter::Parenthesis, std::move(inner));
  };
  // Kept in a variable so that its token's span can be compared with that of the parsed value.
  host::TokenStream value = lex("\"my_crate\"");
  host::TokenStream items = concat({lex("crate")[0], lex("=")[0], invisible(value)});
  const struct {
    const char* form;
    host::TokenStream content;
  } cases[] = {
      {"key = $v", concat({lex("kestrum")[0], parens(items)})},
      {"#[$m]", concat({invisible(concat({lex("kestrum")[0], parens(items)}))})},
      {"kestrum($m)", concat({lex("kestrum")[0], parens(concat({invisible(items)}))})},
      {"nested", concat({invisible(concat({invisible(lex("kestrum")), parens(items)}))})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    Result<std::optional<std::vector<ParsedAttribute>>> parsed =
        parse_tagged_attribute(bracket(c.content), "kestrum");
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_TRUE(*parsed);
    EXPECT_EQ(describe(**parsed), "crate=\"my_crate\"");
    // Opening the groups must keep the literal's own span, not put a group's span in its place.
    EXPECT_EQ((**parsed)[0].value->span(), value[0].span());
  }
  // A visible group stays whole: `kestrum((a))` is not the item `a`.
  Result<std::optional<std::vector<ParsedAttribute>>> grouped =
      parse_tagged_attribute(bracket(lex("kestrum((a))")), "kestrum");
  // The inner parentheses arrive as a group, which is no identifier and so fails as a key.
  ASSERT_FALSE(grouped);
}

}  // namespace
}  // namespace loomkit::utils
