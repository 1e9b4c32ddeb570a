// The compiler's view of a derive's input: which definitions it would
// refuse to parse. The valid and invalid items below were each put to
// rustc's own parser (inside a `$i:item` macro argument) when written.
#include "tools/item_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tool_test_support.h"

namespace kestrum_expand {
namespace {

using kestrum_expand::testing::read_file;

// `LINE:COLUMN: MESSAGE`, or "" for none.
std::string shown(const std::optional<Rejection>& rejection) {
  // An accepted item and a rejection share one form, so the tests compare plain text. "" can only
  // mean acceptance, as the text of a rejection holds at least its two colons.
  if (!rejection) return "";
  // Line and column count from 1. In `pub struct A<T { a: T }` the `{` is the sixteenth character
  // of the first line, so the text starts with `1:16: `.
  return std::to_string(rejection->position.line) + ":" +
         std::to_string(rejection->position.column) + ": " + rejection->message;
}

// A wrong token is reported where it starts, a missing one at the closing delimiter that came
// instead. In `struct S { a: Vec<u8 }` that is the `}` at 1:22, which in a token tree is the end
// of a group and not a token of its own; hence the separate `closes` that check_item takes.
TEST(CheckItem, RejectsWhatTheCompilerRejectsAtItsToken) {
  // Where the input runs out, its last token gives the place: `struct` alone is reported at 1:1,
  // `struct S<T>` at 1:11, its `>`. If the input ends in a group, the closing delimiter is taken,
  // so `struct S(u8)` gives 1:12. Input without a token gives 1:1, even where a comment fills the
  // line.
  const std::pair<const char*, const char*> kCases[] = {
      {"",
       "1:1: the input is empty: a derive takes the definition of a struct, an enum or a union"},
      {"// only a comment\n",
       "1:1: the input is empty: a derive takes the definition of a struct, an enum or a union"},
      // A generic list left open, and one mistyped.
      {"pub struct A<T { a: T }",
       "1:16: expected `,`, `:`, `=` or `>`, found `{`: the `<` at 1:13 is never closed"},
      {"pub struct A<T: Clone { a: T }",
       "1:23: expected `,`, `=` or `>`, found `{`: the `<` at 1:13 is never closed"},
      {"struct A<'a (&'a u8);",
       "1:13: expected `,`, `:` or `>`, found `(`: the `<` at 1:9 is never closed"},
      {"struct S { a: Vec<u8 }",
       "1:22: expected `,` or `>`, found `}`: the `<` at 1:18 is never closed"},
      {"struct S<5> {}", "1:10: expected a generic parameter or `>`, found `5`"},
      {"struct S<const N> {}", "1:17: expected `:` and the const parameter's type, found `>`"},
      {"struct S { a: Vec<u8>> }", "1:22: unmatched angle bracket: no `<` is open for this `>`"},
      // The item and its name.
      {"fn f() {}",
       "1:1: `derive` may only be applied to a struct, an enum or a union, not to `fn`"},
      {"pub impl S {}",
       "1:5: `derive` may only be applied to a struct, an enum or a union, not to `impl`"},
      {"hello", "1:1: expected `struct`, `enum` or `union`, found `hello`"},
      {"#[a]", "1:4: expected `struct`, `enum` or `union`, found the end of the input"},
      {"# struct S;", "1:3: expected `[` after `#`, found the keyword `struct`"},
      {"//! Docs.\nstruct S;",
       "1:1: an inner attribute or doc comment (`#![...]`, `//!`) is not permitted here: it "
       "belongs "
       "to the module around the type; write `#[...]` or `///`"},
      {"pub(foo) struct S;",
       "1:4: incorrect visibility restriction: write `pub(crate)`, `pub(self)`, `pub(super)` or "
       "`pub(in path)`"},
      {"struct", "1:1: expected the struct's name, found the end of the input"},
      {"struct fn;", "1:8: expected the struct's name, found the keyword `fn`"},
      {"struct S<T>",
       "1:11: expected `where`, `{`, `(` or `;` after the struct's name, found the end of the "
       "input"},
      {"struct S(u8)",
       "1:12: expected `;` or `where` after the tuple struct's fields, found the end of the input"},
      {"enum E;", "1:7: expected `where` or `{` after the enum's name, found `;`"},
      {"union U(u8);", "1:8: expected `where` or `{` after the union's name, found `(`"},
      {"struct S { a: u8 }\nstruct T;",
       "2:1: expected the end of the input after the definition of `S`, found the keyword "
       "`struct`: a "
       "derive takes one item"},
      {"struct S { a: u8 };",
       "1:19: expected the end of the input after the definition of `S`, found `;`: a derive takes "
       "one item"},
      {"struct S<T> where T {}", "1:21: expected `:` and bounds in the where clause, found `{`"},
      // Fields and variants.
      {"struct S {\n    a u8,\n}", "2:7: expected `:` after the field `a`, found `u8`"},
      {"struct S {\n    a: u8\n    b: u16,\n}",
       "3:5: expected `,` or `}` after the field `a`, found `b`"},
      {"struct S { a: }", "1:15: expected a type, found `}`"},
      {"struct S { 5: u8 }", "1:12: expected a field name, found `5`"},
      {"struct S { self: u8 }", "1:12: expected a field name, found the keyword `self`"},
      {"struct S(u8 u16);", "1:13: expected `,` or `)` after a field's type, found `u16`"},
      {"enum E { A B }", "1:12: expected `,` or `}` after the variant `A`, found `B`"},
      {"enum E { A = , }", "1:14: expected an expression, found `,`"},
      {"enum E { _ }", "1:10: expected a variant's name, found `_`"},
      // Types.
      {"struct S { a: 5 }", "1:15: expected a type, found `5`"},
      {"struct S { a: 'a }", "1:15: expected a type, found `'a`"},
      {"struct S { a: *u8 }",
       "1:16: expected `mut` or `const` after the `*` of a pointer type, found `u8`"},
      {"struct S { a: [u8 4] }", "1:19: expected `;` or `]` after the element type, found `4`"},
      {"struct S { a: [u8;] }", "1:19: expected the array's length, found `]`"},
      {"struct S { a: (u8 u16) }", "1:19: expected `,` or `)` in the tuple type, found `u16`"},
      {"struct S { a: <T as Tr> }",
       "1:25: expected `::` after the qualified path's `>`, found `}`"},
      {"struct S { a: a::struct }",
       "1:18: expected a name in the path, found the keyword `struct`"},
      {"struct S { a: fn }", "1:18: expected `(` after `fn`, found `}`"},
      {"struct S { a: for<'a fn() }", "1:22: expected `,` or `>`, found the keyword `fn`"},
      {"struct S { a: Option<aVeryLongNameThatGoesOnAndOnForAWhile u8> }",
       "1:60: expected `,` or `>`, found `u8`"},
  };
  for (const auto& [text, expected] : kCases) {
    // check_item has nothing to say of text that does not lex, so a typo in the table would look
    // like a missing rejection. Lexing the text first tells the two apart. A failed ASSERT ends
    // the test, while the EXPECT below lets the remaining cases run.
    ASSERT_TRUE(host::TokenStream::from_str(text).has_value()) << text;
    const ItemCheck check = check_item(text);
    // Place and message are compared whole, so rewording a message means changing the table too.
    EXPECT_EQ(shown(check.rejection), expected) << text;
  }
}

// A false rejection would keep a valid type from its derive, so the table goes through the rarer
// forms of the grammar: `Vec<Option<Box<[u8]>>>>`, where several `>` close lists in a row, or
// `Fn(&u8) -> &u8`, where the `>` of the arrow closes none.
TEST(CheckItem, LetsThroughEveryDefinitionTheCompilerParses) {
  // The second string is the name the check must find, spelled as in the source: `r#Type` keeps
  // its `r#`, and `struct union` is named `union`, which is a keyword only where a union
  // definition starts.
  const std::pair<const char*, const char*> kCases[] = {
      {"struct S;", "S"},
      {"pub struct S<T> where T: Copy;", "S"},
      {"struct S<T>(T) where T: Copy;", "S"},
      {"pub(crate) struct S(pub(crate) u8, pub (u8, u16), pub(in crate::a) u8, pub(self) u8);",
       "S"},
      {"#[repr(C)] #[derive(Debug)]\n/// Doc.\n/** Doc. */\npub struct r#Type { pub a: u8 }",
       "r#Type"},
      {"struct S<'a, 'b: 'a, T: 'a + ?Sized + Clone, const N: usize = 3, U = Vec<T>> "
       "{ a: &'a [T; N], b: &'b U }",
       "S"},
      {"struct S<const N: usize = { 1 + 2 }, const M: i32 = -1, const B: bool = true, #[cfg(x)] T> "
       "{ a: [u8; N] }",
       "S"},
      {"struct S<T: for<'a> Fn(&'a u8) -> &'a u8 + Send + 'static, U: (Copy) + ~const Tr> { f: T }",
       "S"},
      {"struct S { f: Box<dyn Fn(&u8) -> &u8 + Send + 'static>, g: fn(u8) -> u8, "
       "h: unsafe extern \"C\" fn(x: u8, ...), i: for<'a> fn(&'a u8), j: Box<dyn Fn() -> Box<dyn "
       "Fn() -> u8>> }",
       "S"},
      {"struct S { a: <T as Iterator>::Item, b: <Vec<u8> as IntoIterator>::IntoIter, c: <T>::Assoc "
       "}",
       "S"},
      {"struct S { a: std::collections::HashMap<String, Vec<Option<Box<[u8]>>>>, "
       "b: ::core::marker::PhantomData<*const T>, c: *mut u8, d: &&str, e: &'a mut &'b mut u8 }",
       "S"},
      {"struct S { a: m!(), b: std::m![x y z], c: !, d: (), e: (u8,), f: (u8, u16, ), g: _ }", "S"},
      {"struct S { a: impl Iterator<Item = u8>, b: dyn Tr<Item: Copy>, c: Tr + Send, d: Box<'a + "
       "Tr> }",
       "S"},
      {"struct S { a: Foo<true>, b: Foo<{ N }>, c: Foo<3>, d: Foo<-3>, e: Foo<'static, T>, f: "
       "Foo<'_> }",
       "S"},
      {"struct S { a: [u8; size_of::<u64>()], b: [[u8; 4]; 2], c: Self, d: crate::A, e: super::B }",
       "S"},
      {"struct S<T: Tr<Assoc<'a> = u8>> { a: std::fmt::Result<>, b: Vec::<u8>, c: T<A<B>> }", "S"},
      {"struct S where T: Copy, for<'a> &'a T: IntoIterator, Vec<T>: Clone, 'a: 'b, { a: T }", "S"},
      {"struct S<T> where T: { a: T }", "S"},
      {"struct S<T> where T: Copy (T);", "S"},  // `Copy (T)`: a bound of the `Fn(T)` form
      {"struct S<T,> { a: T, }", "S"},
      {"struct S<> {}", "S"},
      {"struct union { a: u8 = 5 }",
       "union"},  // a default value: parsed, then refused behind a feature
      {"enum E {}", "E"},
      {"enum E { A, B(u8, u16), C { x: u8 }, D = 5, E = -1, F = 1 << 3, G = f::<u8, u16>(), }",
       "E"},
      {"enum E<T> where T: Copy { A(T) }", "E"},
      {"#[repr(u8)] enum E { /// Doc.\n A = 0x10, #[allow(x)] B = b'x' as u8, C = { 1 } }", "E"},
      {"pub enum E { pub A(pub u8), B = Self::A as isize + 1 }", "E"},
      // Unions parse: the derive refuses them in its own words.
      {"union U { a: u8, b: f32 }", "U"},
      {"union U<T: Copy> where T: Clone { a: T }", "U"},
      // Past what the check knows, it lets the input through.
      {"enum E { A = |a, b| a }", "E"},
  };
  for (const auto& [text, name] : kCases) {
    // Text that fails to lex would pass the rejection check below unnoticed, because no rejection
    // is just what these cases expect.
    ASSERT_TRUE(host::TokenStream::from_str(text).has_value()) << text;
    const ItemCheck check = check_item(text);
    EXPECT_EQ(shown(check.rejection), "") << text;
    // The name must come back even where the check gives up: in `enum E { A = |a, b| a }` the
    // comma between the closure's bars could be taken for the end of the variant, yet `E` is still
    // found.
    EXPECT_EQ(check.name, name) << text;
  }
}

TEST(CheckItem, LetsThroughEveryTypeTheRepositoryDerivesFor) {
  const std::vector<std::string> items = kestrum_expand::testing::repository_derive_inputs();
  // An empty list would let the loop pass without checking a thing, so the count is tested first:
  // 81 items pass, 80 do not.
  ASSERT_GT(items.size(), 80u);
  for (const std::string& item : items) {
    const ItemCheck check = check_item(item);
    EXPECT_EQ(shown(check.rejection), "") << item;
    EXPECT_FALSE(check.name.empty()) << item;
  }
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Recursion without a limit would use up the stack and end the whole process, not just fail an
// expectation. The four inputs gain their depth in different ways: generic arguments, parentheses,
// square brackets and pointer prefixes.
TEST(CheckItem, KeepsItsStackOnDeepNesting) {
  const std::string deep(100000, '(');
  // Angle brackets are plain punctuation to the lexer, so these 20,000 levels are one flat run of
  // tokens that gains depth when the type is parsed. Parentheses and square brackets nest the
  // token trees themselves, 100,000 deep.
  const std::string vecs = repeat("Vec<", 20000);
  // The type in the last input has no brackets: 50,000 times `*const &mut ` makes 100,000
  // prefixes, each wrapping the type that follows it.
  const std::string cases[] = {
      "struct S { a: " + vecs + "u8" + std::string(20000, '>') + " }",
      "struct S { a: " + deep + std::string(100000, ')') + " }",
      "struct S { a: " + std::string(100000, '[') + "u8" + std::string(100000, ']') + " }",
      "struct S { a: " + repeat("*const &mut ", 50000) + "u8 }",
  };
  for (const std::string& text : cases) {
    // A failing text is not printed, as the inputs run from about 100,000 characters to 600,000.
    // The lexer has to cope with their depth as well.
    ASSERT_TRUE(host::TokenStream::from_str(text).has_value());
    EXPECT_EQ(shown(check_item(text).rejection), "");  // deeper than the check goes: let through
  }
}

}  // namespace
}  // namespace kestrum_expand
