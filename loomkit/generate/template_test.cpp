#include "loomkit/generate/template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/tree_walk_test_support.h"
#include "loomkit/generate/stream_builder.h"

namespace loomkit::generate {
namespace {

using host::Span;
using host::TokenStream;

// Templates of the derives and texts around whose placeholders a value could
// lex differently than on its own.
const char* const kTemplates[] = {
    "{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;",
    "{}: (<{}::serde::Compat<_> as {1}::Decode::<{}>>::decode(decoder)?).0,",
    "{}: {}::BorrowDecode::<'_, {}>::borrow_decode(decoder)?,",
    "&{}::error::AllowedEnumVariants::Range { min: 0, max: {} }",
    "'__de: '{}",
    "core::result::Result::Ok(())",
    "x{}",
    "{}x",
    "{}{}",
    "{}5",
    "1.{}",
    "1 .{}",
    "{}.0",
    "{}.x",
    "a.{}.b",
    "&{}",
    "& {}",
    "-{}",
    "/{}",
    "{}/x",
    "{}#x",
    "r#{}",
    "'{}",
    "'{}'",
    "'{}: 'b",
    "'{}#",
    "\"{}\"",
    "{}\"s\"",
    "b{}",
    "{{}}",
    "({},{})",
    "[{}]<{}>",
    "{} {1} {0} {}",
    "{3}",
    "((((((({})))))))",
    "(((((((({}))))))))",
    "((((((((({})))))))))",
    "a {",
    "",
};

const char* const kValues[] = {
    "::kestrum", "kestrum", "crate::k", "x",   "_",   "self", "e5",   "0",     "12",
    "007",       "r#type",  "",         " ",   "a b", "::",   "a::",  "::::a", "&'a T",
    "(u8, u16)", "a'",      "\xC3\xA9", "1.5", "1e5", "#x",   "#!x",  "/x",    "*x",
    "\"s\"",     "'a",      "a#b",      ":x",  "x:",  "a {",  "\xFF",
};

// Whatever the template and the values, the tokens (spacing, nesting, spans)
// and any error are those of lexing the filled text.
TEST(Fill, CountsPlaceholdersAsRustFormatDoes) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* filled;
  };
  const Case cases[] = {
      {"{}::Encode", {"::k"}, "::k::Encode"},
      // `{0}` repeats the first argument without moving the count on.
      {"{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;",
       {"P", "x"},
       "P::Encode::encode(&P::serde::Compat(&self.x), encoder)?;"},
      {"{}: (<{}::serde::Compat<_> as {1}::Decode::<{}>>::decode(decoder)?).0,",
       {"a", "P", "C"},
       "a: (<P::serde::Compat<_> as P::Decode::<C>>::decode(decoder)?).0,"},
      // Rust braces that are no placeholder stay.
      {"&{}::Range { min: 0, max: {} }", {"P", "2"}, "&P::Range { min: 0, max: 2 }"},
      // Arguments are copied, never read as templates.
      {"{}{}", {"{}", "x"}, "{}x"},
      {"{} {}", {"only"}, "only "},
      // A brace that opens no placeholder is text, up to the very end.
      {"{{}} {x} {}", {"a"}, "{a} {x} "},
      {"tail {12", {"a"}, "tail {12"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.args), c.filled) << c.text;
}

TEST(Template, GivesWhatLexingTheFilledTextGives) {
  const Span located = Span::call_site_located_at(Span{9});
  auto check = [&](const char* text, const Template& tmpl,
                   std::initializer_list<std::string_view> args) {
    const std::string filled = fill(text, args);
    const std::string where = std::string(text) + " with " + fill("[{}] [{}] [{}]", args);
    const auto lexed = TokenStream::from_str(filled);
    StreamBuilder got = StreamBuilder::located_at(located);
    ASSERT_TRUE(got.push_parsed("a"));  // appended after a tree, as in a body
    const Result<void> spliced = got.push_template(tmpl, args);
    ASSERT_EQ(lexed.has_value(), spliced.has_value()) << where;
    if (!lexed) {
      StreamBuilder parsed;
      EXPECT_EQ(parsed.push_parsed(filled).error().message(), spliced.error().message()) << where;
      EXPECT_EQ(got.stream().size(), 1u) << where;
      return;
    }
    TokenStream appended;
    for (std::size_t i = 1; i < got.stream().size(); ++i) appended.push(got.stream()[i]);
    EXPECT_EQ(appended.debug(), lexed->debug()) << where;
    EXPECT_TRUE(host::testing::every_tree_bears(got.stream(), located)) << where;
  };
  for (const char* text : kTemplates) {
    const Template tmpl(text);
    for (const char* value : kValues) {
      check(text, tmpl, {value, value, value});
      check(text, tmpl, {value, "::kestrum", "C"});
      check(text, tmpl, {"x", value});
    }
  }
}

// The derives' templates and values are spliced on tokens; where a value
// could lex with its neighbours, the text is lexed instead.
TEST(Template, SplicesOnTokensWhereThatIsExact) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> args;
    bool spliced;
  };
  const Case cases[] = {
      {"{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;", {"::kestrum", "0"}, true},
      {"{}: (<{}::serde::Compat<_> as {1}::Decode::<{}>>::decode(decoder)?).0,",
       {"x", "crate::k", "__Context"},
       true},
      {"'__de: '{}", {"a"}, true},
      {"core::result::Result::Ok(())", {}, true},
      {"&{}", {"::k"}, true},
      {"x{}", {"::k"}, false},
      {"x{}", {"k"}, false},
      {"'{}", {"::a"}, false},
      {"{}.0", {"1"}, false},
      {"{}::x", {"r#type"}, false},
      {"{}::x", {"&'a T"}, false},
      {"{}::x", {""}, false},
      {"{}{}", {"a", "b"}, false},
      {"1.{}", {"x"}, false},
      {"(((((((({}))))))))", {"a"}, true},
      {"((((((((({})))))))))", {"a"}, false},
  };
  for (const Case& c : cases) {
    TokenStream trees;
    EXPECT_EQ(Template(c.text).splice(c.args, Span::call_site(), trees), c.spliced) << c.text;
    EXPECT_EQ(trees.is_empty(), !c.spliced) << c.text;
  }
}

// A token argument lands as it is, its span kept, on tokens and when the
// template is lexed as text (a value that cannot be spliced), at any depth;
// everything else is what lexing the filled text gives.
TEST(Template, KeepsATokenArgumentAsItIs) {
  const Span located = Span::call_site_located_at(Span{9});
  const char* const templates[] = {
      "{0}::Encode::encode({1}, encoder)?;",
      "{0}::Encode::encode(& {0}::serde::Compat({1}), encoder)?;",
      "(((({1}))), {1})",
  };
  const char* const crates[] = {"::kestrum", "r#k::x", ":: a :: b", "\xC3\xA9"};
  for (const char* name : {"x", "r#type", "\xC3\xA9"}) {
    const host::TokenTree token = host::Ident(name, Span{5});
    for (const char* text : templates) {
      const Template tmpl(text);
      for (const char* crate : crates) {
        const std::string where = std::string(text) + " with " + crate + ", " + name;
        StreamBuilder got = StreamBuilder::located_at(located);
        ASSERT_TRUE(got.push_template_at(located, tmpl, {crate}, token)) << where;
        const auto lexed = TokenStream::from_str(fill(text, {crate, name}));
        ASSERT_TRUE(lexed) << where;
        EXPECT_EQ(got.stream().to_string(), lexed->to_string()) << where;
        std::size_t tokens = 0;
        std::size_t holes = 0;
        for (const char* at = std::strstr(text, "{1}"); at; at = std::strstr(at + 1, "{1}")) {
          ++holes;
        }
        host::testing::for_each_tree(got.stream(), [&](const host::TokenTree& tree) {
          if (tree.span() == Span{5}) {
            ++tokens;
            EXPECT_EQ(tree.to_string(), name) << where;
          } else {
            EXPECT_EQ(tree.span(), located) << where << ": " << tree.to_string();
          }
        });
        EXPECT_EQ(tokens, holes) << where;
      }
      // A value that does not lex fails as the text filled with the token's
      // text would, quoting that text.
      if (std::strstr(text, "{0}") == nullptr) continue;
      StreamBuilder failed;
      const Result<void> error = failed.push_template_at(located, tmpl, {"a {"}, token);
      ASSERT_FALSE(error) << text;
      EXPECT_EQ(error.error().message(),
                StreamBuilder().push_parsed(fill(text, {"a {", name})).error().message());
      EXPECT_TRUE(failed.stream().is_empty());
    }
  }
}

}  // namespace
}  // namespace loomkit::generate
