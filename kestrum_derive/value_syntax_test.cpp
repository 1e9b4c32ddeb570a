/*
 * Checks is_plain_path and is_type against tables of source texts, each paired with the verdict it
 * must get. A row's text goes through lexed() first, so the functions see host tokens rather than
 * characters, and a rejected text must still be one that lexes. The last test builds its inputs in
 * code, since their point is depth rather than variety.
 */
#include "kestrum_derive/value_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrum_derive {
namespace {

struct Case {
  const char* text;
  bool accepted;
};

// A text that does not lex is recorded as a failure and becomes an empty stream. The test goes on,
// but it cannot pass, even where the row expects a rejection.
host::TokenStream lexed(const char* text) {
  auto tokens = host::TokenStream::from_str(text);
  if (!tokens) ADD_FAILURE() << "does not lex: " << text;
  return tokens ? *tokens : host::TokenStream();
}

TEST(ValueSyntax, CrateIsAPlainPath) {
  // Spaces around `::` make no difference, and a raw identifier passes where the bare keyword is
  // refused: `r#type::x` against `a::type`.
  const Case cases[] = {
      {"::kestrum", true},
      {"kestrum", true},
      {"crate::codec", true},
      {"self::inner::kestrum", true},
      {"super::kestrum", true},
      {":: my :: path", true},
      {"r#type::x", true},
      {"", false},
      {"  ", false},
      {"a b c", false},
      {"::", false},
      {"a::", false},
      {"a::::b", false},
      {"::a::b::", false},
      {"a:b", false},
      {"fn", false},
      {"a::type", false},
      {"a::b<T>", false},
      {"(kestrum)", false},
      {"kestrum;", false},
      {"_", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_plain_path(lexed(c.text)), c.accepted) << c.text;
}

TEST(ValueSyntax, DecodeContextIsOneType) {
  // Angle brackets are plain punctuation to the lexer, unlike round and square ones, so `Vec<u8`
  // and `Vec<u8>>` do lex and is_type itself has to find the imbalance.
  const Case cases[] = {
      {"()", true},
      {"Ctx", true},
      {"::app::Ctx", true},
      {"Vec<u8>", true},
      {"Vec<Vec<u8>>", true},
      {"HashMap<String, Vec<(u8, u16)>>", true},
      {"Option<Box<dyn Fn(u8) -> u8 + Send + 'static>>", true},
      {"&'static str", true},
      {"&mut [u8]", true},
      {"&&u8", true},
      {"*const u8", true},
      {"[u8; 4]", true},
      {"[u8; N * 2]", true},
      {"(u8,)", true},
      {"(u8, String)", true},
      {"!", true},
      {"<T as Trait>::Assoc", true},
      {"<Vec<u8> as IntoIterator>::Item", true},
      {"<T>::Assoc", true},
      {"fn(u8, &str) -> bool", true},
      {"for<'a> unsafe extern \"C\" fn(&'a u8, ...)", true},
      {"dyn Iterator<Item = u8>", true},
      {"impl Trait<'a, 3, { N }, -1>", true},
      {"Wrapper<T: ?Sized>", true},
      {"module::Ctx<'a>::Inner", true},
      {"Vec::<u8>", true},
      {"my_type!(x)", true},
      {"", false},
      {"not a type!!", false},
      {"a b", false},
      {"Vec<u8", false},
      {"Vec<u8>>", false},
      {"u8,", false},
      {"u8, u16", false},
      {"(u8 u16)", false},
      {"[u8;]", false},
      {"[]", false},
      {"&", false},
      {"*u8", false},
      {"fn", false},
      {"<T as Trait>", false},
      {"<T as Trait>::", false},
      {"3", false},
      {"'a", false},
      {"Ctx = u8", false},
      {"u8;", false},
      {"type", false},
      {"Vec<u8> + ", false},
      {"Ctx::", false},
      {"Fn(u8) ->", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_type(lexed(c.text)), c.accepted) << c.text;
}

// Nesting far deeper than any type is read without recursion.
TEST(ValueSyntax, DeepNestingIsReadWithoutRecursion) {
  const int depth = 20000;
  std::string groups = std::string(depth, '(') + "u8" + std::string(depth, ')');
  EXPECT_TRUE(is_type(lexed(groups.c_str())));
  // Depth 2 would give `A<A<A>>`. These tokens lie flat in one stream, whereas the parentheses
  // above nest as groups.
  std::string angles = "A";
  for (int i = 0; i < depth; ++i) angles += "<A";
  angles += std::string(depth, '>');
  EXPECT_TRUE(is_type(lexed(angles.c_str())));
  std::string references = std::string(depth, '&') + "u8";
  EXPECT_TRUE(is_type(lexed(references.c_str())));
  // Depth 2 would give `[[]]`: the fault is the innermost `[]`, which has no element type, so the
  // walk must reach the bottom to reject it.
  EXPECT_FALSE(is_type(lexed((std::string(depth, '[') + std::string(depth, ']')).c_str())));
}

}  // namespace
}  // namespace kestrum_derive
