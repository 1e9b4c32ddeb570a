// A source file read as its items: where each ends, what it is called, what
// it derives.
#include "tools/rust_source.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace rust_source {
namespace {

// `keyword name [derives]` of each item, `; ` between them.
std::string items_of(const std::string& text) {
  File file;
  // A text that does not lex becomes an ordinary result here, so the table below can expect it
  // just as it expects a list of items.
  if (!read(text, file)) return "does not lex";
  std::string out;
  for (std::size_t i = 0; i < file.items.size(); ++i) {
    const Item& item = file.items[i];
    // The separator goes in before the item, so an item with neither keyword nor name still shows:
    // the stray `;` after `enum B {}` leaves a bare `; ` at the end of its expected string.
    if (!out.empty()) out += "; ";
    out += item.keyword;
    // Modules are shown only through a name, so the `use` inside `mod a` prints as plain `use`
    // while the struct beside it prints as `struct a::S`.
    if (!item.name.empty()) out += " " + qualified_name(file, i);
    for (const std::string& derive : item.derives) out += " +" + derive;
  }
  return out;
}

TEST(RustSource, EndsEachItemWhereTheCompilerDoes) {
  // Many cases turn on which brace group ends an item. In `impl<const N: usize> Tr<{ N }> for [u8;
  // N] { ... }`, the first group follows `<` with one angle bracket open, so it is a const
  // argument; the `>` after it brings the count back to 0, and the next group is the body that
  // ends the item.
  const std::pair<const char*, const char*> kCases[] = {
      {"", ""},
      {"//! Docs.\n#![allow(x)]\nuse a::{b, c};\npub(crate) use d as e;", "#!; #!; use; use"},
      {"const C: S = S { a: 1 }; static mut M: [u8; 2] = [1, 2]; type T<U> = V<U> where U: W;",
       "const C; static mut; type T"},
      {"const _: () = { let x = 1; }; extern crate alloc; extern \"C\" { fn f(); }",
       "const _; extern crate; extern"},
      {"pub(crate) const unsafe fn f<T: Fn() -> u8>(t: T) -> u8 where T: Copy { t() }\nfn g() {}",
       "fn f; fn g"},
      {"impl<const N: usize> Tr<{ N }> for [u8; N] { fn f() {} }\nunsafe impl Send for S {}",
       "impl; impl"},
      {"trait Tr: Fn() -> u8 { fn f(); } auto trait A {} mod m; mod n { struct X; }",
       "trait Tr; trait A; mod m; mod n; struct n::X"},
      {"macro_rules! m { () => {} } macro_rules! n ( () => () ); thread_local! { static X: u8 = 1; "
       "}"
       " m!(x);",
       "macro_rules m; macro_rules n; !; !"},
      {"struct S<const N: usize = { 1 }> { a: [u8; N] } struct T(u8) where u8: Copy; union U { a: "
       "u8 } enum E { A = { 1 } }",
       "struct S; struct T; union U; enum E"},
      {"/// Doc.\n#[derive(Debug, Clone, kestrum::Encode, ::kestrum::Decode)]\n#[repr(C)]\n"
       "pub struct r#Type { a: u8 }",
       "struct r#Type +Debug +Clone +Encode +Decode"},
      // An item left unfinished ends at the next derived item's attribute.
      {"#[derive(Encode)] struct A<T { a: T }\n#[derive(BorrowDecode)] struct B;",
       "struct A +Encode; struct B +BorrowDecode"},
      {"#[derive(Encode)] struct A<T>\n#[derive(Decode)] enum B {} ;",
       "struct A +Encode; enum B +Decode; "},
      {"mod a { use x; #[derive(Encode)] struct S; mod b { fn f() {} } } mod c;",
       "mod a; use; struct a::S +Encode; mod a::b; fn a::b::f; mod c"},
      {"struct S { a: u8 € }", "does not lex"},
  };
  for (const auto& [text, items] : kCases) EXPECT_EQ(items_of(text), items) << text;
}

TEST(RustSource, HandsADeriveTheItemWithoutItsDeriveAttributes) {
  const std::string text =
      "\xEF\xBB\xBFuse x;\n"
      "/// Doc.\n"
      "#[derive(Encode)] #[kestrum(crate = \"k\")]\n"
      "  #[derive(Decode)] pub struct S { é: u8 }\n"
      "// after S\n"
      "fn f() {}\n";
  File file;
  ASSERT_TRUE(read(text, file));
  // Stops the test here on a wrong count, since the lines below index items 1 and 2 directly.
  ASSERT_EQ(file.items.size(), 3u);
  const Item& item = file.items[1];
  EXPECT_EQ(item.derive_input.to_string(),
            "# [ doc = \" Doc.\" ] # [ kestrum ( crate = \"k\" ) ] pub struct S { é : u8 }");
  // Each of the two `#[derive(...)]` attributes is two top-level trees, the `#` and its bracket
  // group, hence 4 fewer in the derive's input.
  EXPECT_EQ(item.tokens.size(), item.derive_input.size() + 4);
  EXPECT_EQ(item.position.line, 2u);
  EXPECT_EQ(item.position.column, 1u);
  // The item runs to the first byte of `fn`, which is why the comment and the line break after it
  // belong to S.
  EXPECT_EQ(text.substr(item.begin, item.end - item.begin),
            "/// Doc.\n#[derive(Encode)] #[kestrum(crate = \"k\")]\n"
            "  #[derive(Decode)] pub struct S { é: u8 }\n// after S\n");
  // Positions are the file's, columns in characters.
  const host::TokenTree& body = item.tokens[item.tokens.size() - 1];
  const host::TokenTree& field = body.as_group()->stream()[0];
  // Span ids count from 1 across the whole file, so a tree nested in a group is looked up the same
  // way as a top-level one.
  EXPECT_EQ(file.positions[field.span().id - 1].line, 4u);
  EXPECT_EQ(file.positions[field.span().id - 1].column, 36u);
  // Offsets are bytes into the text as given, so the mark's three bytes count here although
  // columns leave them out.
  EXPECT_EQ(file.items[0].begin, 3u);  // after the byte order mark
  EXPECT_EQ(file.items[2].end, text.size());
}

// A module's items end at its closing brace; the module's own text holds
// them; no recursion however deep the modules nest.
TEST(RustSource, ReadsModulesInFileOrder) {
  const std::string text = "mod m {\n  struct A;\n  // A's\n}\nstruct B;\n";
  File file;
  ASSERT_TRUE(read(text, file));
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_EQ(text.substr(file.items[0].begin, file.items[0].end - file.items[0].begin),
            "mod m {\n  struct A;\n  // A's\n}\n");
  // A's text stops at the `}` of `m`, not at the start of B, the next item in the file, because B
  // is at another level.
  EXPECT_EQ(text.substr(file.items[1].begin, file.items[1].end - file.items[1].begin),
            "struct A;\n  // A's\n");
  EXPECT_EQ(file.items[1].parent, 0u);
  EXPECT_EQ(file.items[2].parent, kNoParent);

  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "mod m {";
  // All the modules close together after the struct, so 50000 levels are open when it is read.
  deep += "#[derive(Encode)] struct S;" + std::string(50000, '}');
  ASSERT_TRUE(read(deep, file));
  // The `File` is used again: `read` clears it first, so the count is the 50000 modules and the
  // struct, without the three items from before.
  ASSERT_EQ(file.items.size(), 50001u);
  EXPECT_EQ(file.items.back().derives.size(), 1u);
  // Modules take indexes 0 to 49999 from the outside in, so the struct's parent is the innermost.
  EXPECT_EQ(file.items.back().parent, 49999u);
}

}  // namespace
}  // namespace rust_source
