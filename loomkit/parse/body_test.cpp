/*
 * Runs StructBody::take, EnumBody::take and Fields::names on short Rust sources and compares the
 * results with expected text. The describe overloads flatten a parsed body into one string, so a
 * table row can hold the source, the expected print and the tokens left on the cursor. Failing
 * inputs go through expect_error, which checks the message as well as the span. Streams with
 * invisible groups or a ready-made negative literal are put together by hand with concat.
 */
#include "loomkit/parse/body.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::parse {
namespace {

using testing::concat;
using testing::invisible;
using testing::lex;
using testing::rest_of;

// One field as `#2 pub name: type`: the attribute count when there are any,
// `pub` when public, the name of a named field.
std::string describe(const UnnamedField& field, const host::Ident* name) {
  std::string text;
  if (!field.attributes.empty()) text += "#" + std::to_string(field.attributes.size()) + " ";
  // The restriction is not printed, so `pub(crate) a` and `pub a` both show as `pub a`.
  if (field.visibility.kind == Visibility::Kind::Public) text += "pub ";
  if (name) text += name->text() + ": ";
  // An empty type prints nothing, which leaves two spaces in `( pub  )`: one after `pub`, one
  // before the closing parenthesis.
  return text + field.type_tokens.to_string();
}

// `{ a: u8; pub b: u16 }`, `( u8; #1 T )`, or `unit`.
std::string describe(const std::optional<Fields>& fields) {
  // Keeps `struct S;`, which has no Fields at all, apart from `{}`, which has Fields of size zero
  // and prints `{ }`.
  if (!fields) return "unit";
  std::string text;
  // Empty text marks the first field. With no fields the text stays empty, and the closing part
  // alone supplies the space in `{ }`.
  auto add = [&text](std::string field) { text += (text.empty() ? " " : "; ") + field; };
  if (fields->kind == Fields::Kind::Struct) {
    for (const NamedField& named : fields->struct_fields) add(describe(named.field, &named.name));
    return "{" + text + " }";
  }
  for (const UnnamedField& field : fields->tuple_fields) add(describe(field, nullptr));
  return "(" + text + " )";
}

// A `;` stays on the cursor after a unit or tuple body, and a trailing comma adds no field. The
// parentheses after `pub` are the delicate part: `(u8, u16)` is kept as a tuple type, while
// `(crate::A)` is read as part of the visibility and leaves the type empty.
TEST(StructBodyTake, ReadsNamedTupleAndUnitBodies) {
  const struct {
    const char* input;
    const char* fields;
    const char* rest;
  } cases[] = {
      {";", "unit", ";"},
      {"{}", "{ }", ""},
      {"();", "( )", ";"},
      {"{ a: u8, }", "{ a: u8 }", ""},
      {"{ a: u8 } trailing", "{ a: u8 }", "trailing"},
      {"{ pub(crate) a: Vec<(u8, u16)>, b: HashMap<K, V> }",
       "{ pub a: Vec < ( u8 , u16 ) >; b: HashMap < K , V > }", ""},
      {"{ #[a] #[b] pub c: fn(u8) -> u8, r#type: u8 }", "{ #2 pub c: fn ( u8 ) -> u8; r#type: u8 }",
       ""},
      {"(#[kestrum(with_serde)] T, pub U)", "( #1 T; pub U )", ""},
      {"(u8, u16,);", "( u8; u16 )", ";"},
      {"(pub (u8, u16))", "( pub ( u8 , u16 ) )", ""},
      {"(pub (crate::A))", "( pub  )", ""},
      {"(#[a])", "( #1  )", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TokenCursor cursor(lex(c.input));
    Result<StructBody> body = StructBody::take(cursor);
    // A fatal assertion, because the lines below read the parsed value. It ends the whole test,
    // whereas a failed EXPECT lets the remaining rows run.
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(describe(body->fields), c.fields);
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

TEST(StructBodyTake, ReadsAFieldNameInsideAnInvisibleGroup) {
  // The name sits in a group without visible delimiters, as macro expansion can produce. The
  // parser has to look through it to find `a`.
  host::TokenStream fields = concat({invisible(lex("a")), lex(":")[0], lex("u8")[0]});
  TokenCursor cursor(concat({host::Group(host::Delimiter::Brace, fields)}));
  Result<StructBody> body = StructBody::take(cursor);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(describe(body->fields), "{ a: u8 }");
}

// One input that must fail. A null `at` expects the call site's span, used where the tokens ran
// out and none is left to blame.
struct ErrorCase {
  const char* input;
  const char* message;
  // Where the error points: the printed token, found in pre-order.
  const char* at;
  // Picks one of several tokens that print alike.
  int occurrence;
};

// Parses the input as an enum or struct body and expects exactly this message and span. The input
// stays in a local so that span_of searches the same stream the cursor read. A fatal assertion
// leaves only this helper, so the caller's loop goes on to the next row.
void expect_error(const ErrorCase& c, bool enum_body) {
  SCOPED_TRACE(c.input);
  host::TokenStream input = lex(c.input);
  TokenCursor cursor(input);
  // The two Result types differ and end with their blocks, so the error is copied out here. The
  // fatal assertions return before an unset value could be read.
  std::optional<Error> error;
  if (enum_body) {
    Result<EnumBody> body = EnumBody::take(cursor);
    ASSERT_FALSE(body);
    error = body.error();
  } else {
    Result<StructBody> body = StructBody::take(cursor);
    ASSERT_FALSE(body);
    error = body.error();
  }
  EXPECT_EQ(error->message(), c.message);
  host::Span span = c.at ? testing::span_of(input, c.at, c.occurrence) : host::Span::call_site();
  EXPECT_EQ(error->span(), span);
}

// The error points at the token found in place of the expected one, such as `u8` in `{ a u8 }`. A
// group is looked up by its printed form, hence `[ u8 ]` for `[u8]`. A `>` that closes nothing is
// an error, not part of the type.
TEST(StructBodyTake, RejectsMalformedBodies) {
  const ErrorCase cases[] = {
      {"", "Invalid rust syntax, expected group or punct, got None", nullptr, 0},
      {"= 5",
       "Invalid rust syntax, expected group or punct, got Some(Punct { ch: '=', spacing: "
       "Alone })",
       "=", 0},
      {"[u8]", "Invalid rust syntax, expected brace or parenthesis, found Bracket", "[ u8 ]", 0},
      {"{ 5: u8 }",
       "Invalid rust syntax, expected ident or end of group, got Literal { kind: Integer, symbol: "
       "\"5\", suffix: None }",
       "5", 0},
      {"{ a u8 }", "Invalid rust syntax, expected :, got Some(Ident { ident: \"u8\" })", "u8", 0},
      {"{ a }", "Invalid rust syntax, expected :, got None", nullptr, 0},
      {"{ a: u8> }", "Invalid rust syntax, expected one of [','], got '>'", ">", 0},
      {"(u8, #(x) u16)", "Invalid rust syntax, expected [] bracket, got Parenthesis", "( x )", 0},
  };
  for (const ErrorCase& c : cases) expect_error(c, false);
}

// `A(u8; String) = 1`: name, fields, discriminant as printed.
std::string describe(const EnumVariant& variant) {
  std::string text;
  if (!variant.attributes.empty()) text += "#" + std::to_string(variant.attributes.size()) + " ";
  text += variant.name.text();
  // Added without a space, so a variant prints as `C{ x: u32 }`, and a unit variant as its bare
  // name.
  if (variant.fields) text += describe(variant.fields);
  if (variant.discriminant) text += " = " + variant.discriminant->to_string();
  return text;
}

std::string describe(const EnumBody& body) {
  std::string text;
  for (const EnumVariant& variant : body.variants) {
    if (!text.empty()) text += " | ";
    text += describe(variant);
  }
  return text;
}

// Both `;` and `{}` give no variants; only the remaining tokens tell them apart. Folding `-0`
// prints `0`, while 9223372036854775808 is one above the i64 maximum and keeps its `-` as a
// separate token. Commas inside `::<HashMap<u8, u16>>` belong to the expression, but the `<` in `1
// < 2` opens no list, so the next comma ends the variant. The `>` of `->` closes nothing either.
TEST(EnumBodyTake, ReadsVariantsWithFieldsAndDiscriminants) {
  const struct {
    const char* input;
    const char* variants;
    const char* rest;
  } cases[] = {
      {";", "", ";"},
      {"{}", "", ""},
      {"{ A = 1, B(u8, String), C { x: u32 }, D = -2 }",
       "A = 1 | B( u8; String ) | C{ x: u32 } | D = -2", ""},
      {"{ A = 5, B, } trailing", "A = 5 | B", "trailing"},
      {"{ #[a] A, #[b] #[c] B(#[d] u8) }", "#1 A | #2 B( #1 u8 )", ""},
      {"{ r#type, B }", "r#type | B", ""},
      // A literal, and `-` with a decimal literal as one negative literal.
      {"{ A = 0x10u8, B = \"s\", C = -0, D = -9223372036854775807 }",
       "A = 0x10u8 | B = \"s\" | C = 0 | D = -9223372036854775807", ""},
      // Anything else is kept verbatim.
      {"{ A = -9223372036854775808, B = -0x1, C = -1_000, D = -5i8 }",
       "A = - 9223372036854775808 | B = - 0x1 | C = - 1_000 | D = - 5i8", ""},
      {"{ A = 1 << 3, B = 1 + 2, C = CONST, D = (1), E = m!(), F = 1 >> 2 }",
       "A = 1 << 3 | B = 1 + 2 | C = CONST | D = ( 1 ) | E = m ! () | F = 1 >> 2", ""},
      {"{ A = size_of::<HashMap<u8, u16>>() as isize, B }",
       "A = size_of ::< HashMap < u8 , u16 >> () as isize | B", ""},
      {"{ A = <T as Tr<X, Y>>::N, B = 1 < 2, C }", "A = < T as Tr < X , Y >>:: N | B = 1 < 2 | C",
       ""},
      {"{ A = f::<fn() -> u8, u16>(), B }", "A = f ::< fn () -> u8 , u16 > () | B", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TokenCursor cursor(lex(c.input));
    Result<EnumBody> body = EnumBody::take(cursor);
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(describe(*body), c.variants);
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

TEST(EnumBodyTake, StoresPlainAndNegativeDiscriminantsAsOneLiteral) {
  TokenCursor cursor(lex("{ A = 7, B = -7, C = -0x7 }"));
  Result<EnumBody> body = EnumBody::take(cursor);
  ASSERT_TRUE(body);
  ASSERT_EQ(body->variants.size(), 3u);
  // Tokens per discriminant: `7` and the folded `-7` are one each, while `-0x7` stays as `-` and
  // `0x7`.
  const std::size_t sizes[] = {1, 1, 2};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(body->variants[i].discriminant);
    EXPECT_EQ(body->variants[i].discriminant->size(), sizes[i]);
  }
  EXPECT_TRUE((*body->variants[1].discriminant)[0].as_literal());
}

// A wrapped number must act like a bare one, whether the `-` stands before the group or inside it.
// In D the comma is inside the group, so it stays in the discriminant and starts no new variant.
TEST(EnumBodyTake, ReadsADiscriminantInsideAnInvisibleGroup) {
  // `A = $v`, `B = -$v` and `C = $e` from macro_rules! expansions.
  host::TokenStream variants =
      concat({lex("A")[0], lex("=")[0], invisible(lex("5")), lex(",")[0],               //
              lex("B")[0], lex("=")[0], lex("-")[0], invisible(lex("5")), lex(",")[0],  //
              lex("C")[0], lex("=")[0], invisible(lex("-5")), lex(",")[0],              //
              lex("D")[0], lex("=")[0], invisible(lex("1 << 3, 4"))});
  TokenCursor cursor(concat({host::Group(host::Delimiter::Brace, variants)}));
  Result<EnumBody> body = EnumBody::take(cursor);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(describe(*body), "A = 5 | B = -5 | C = -5 | D = 1 << 3 , 4");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE((*body->variants[i].discriminant)[0].as_literal());
  }
}

// Negating INT64_MIN would need 9223372036854775808, which i64 can't hold, so both tokens must
// come through unfolded.
TEST(EnumBodyTake, KeepsANegationThatWouldOverflow) {
  // `- -9223372036854775808`: a stream no source text gives, built directly.
  host::TokenStream variant =
      concat({lex("A")[0], lex("=")[0], lex("-")[0], host::Literal::i64_unsuffixed(INT64_MIN)});
  TokenCursor cursor(concat({host::Group(host::Delimiter::Brace, variant)}));
  Result<EnumBody> body = EnumBody::take(cursor);
  ASSERT_TRUE(body);
  EXPECT_EQ(describe(*body), "A = - -9223372036854775808");
  EXPECT_EQ(body->variants[0].discriminant->size(), 2u);
}

// A trailing comma may end the list, but an attribute must be followed by a variant, and `=` by a
// value. Errors from inside a variant's fields come out with the same messages as for a struct
// body.
TEST(EnumBodyTake, RejectsMalformedVariants) {
  const ErrorCase cases[] = {
      {"", "Invalid rust syntax, expected group or ;, got None", nullptr, 0},
      {"A", "Invalid rust syntax, expected group or ;, got Some(Ident { ident: \"A\" })", "A", 0},
      {"{ 5 }",
       "Invalid rust syntax, expected ident, got Some(Literal { kind: Integer, symbol: \"5\", "
       "suffix: None })",
       "5", 0},
      {"{ A, #[a] }", "Invalid rust syntax, expected ident, got None", nullptr, 0},
      {"{ A [u8] }", "Invalid rust syntax, expected Brace or parenthesis, found Bracket", "[ u8 ]",
       0},
      {"{ A B }",
       "Invalid rust syntax, expected group, comma or =, got Some(Ident { ident: "
       "\"B\" })",
       "B", 0},
      {"{ A(u8) B }",
       "Invalid rust syntax, expected group, comma or =, got Some(Ident { ident: \"B\" })", "B", 0},
      {"{ A = }", "Invalid rust syntax, expected literal, got None", nullptr, 0},
      {"{ A =, B }",
       "Invalid rust syntax, expected literal, got Some(Punct { ch: ',', spacing: Alone })", ",",
       0},
      {"{ A(u8>) }", "Invalid rust syntax, expected one of [','], got '>'", ">", 0},
      {"{ A { x u8 } }", "Invalid rust syntax, expected :, got Some(Ident { ident: \"u8\" })", "u8",
       0},
  };
  for (const ErrorCase& c : cases) expect_error(c, true);
}

TEST(FieldsNames, GiveIndicesForTuplesAndNamesForStructs) {
  host::TokenStream input = lex("(u8, #[a] String, Vec<u8>)");
  TokenCursor cursor(input);
  Result<StructBody> tuple = StructBody::take(cursor);
  ASSERT_TRUE(tuple);
  std::vector<IdentOrIndex> names = tuple->fields->names();
  ASSERT_EQ(names.size(), 3u);
  // The first token of each type, whose span an Index entry carries: `Vec` for `Vec<u8>`.
  const char* types[] = {"u8", "String", "Vec"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].kind, IdentOrIndex::Kind::Index);
    EXPECT_EQ(names[i].to_string(), std::to_string(i));
    EXPECT_EQ(names[i].to_string_with_prefix("field_"), "field_" + std::to_string(i));
    host::TokenTree binding = names[i].to_token_tree_with_prefix("field_");
    ASSERT_TRUE(binding.as_ident());
    EXPECT_EQ(binding.as_ident()->text(), "field_" + std::to_string(i));
    EXPECT_EQ(binding.span(), testing::span_of(input, types[i]));
  }
  EXPECT_EQ(names[1].attributes.size(), 1u);
  // The span's id comes from the lexed input, so the expected text is built from it at run time.
  const std::string debug =
      "Index { index: 0, span: #" + std::to_string(names[0].span.id) + ", attributes: [] }";
  EXPECT_EQ(names[0].debug(), debug);
  // The abort arrives as a host::Abort exception; catching it by hand gives access to its message.
  try {
    (void)names[0].unwrap_ident();
    ADD_FAILURE() << "expected an abort";
  } catch (const host::Abort& abort) {
    EXPECT_EQ(abort.message(), "Expected ident, found " + debug);
  }

  // Named fields ignore the prefix, since their name already is an identifier, and `r#type` keeps
  // its `r#` in each form.
  TokenCursor named_cursor(lex("{ a: u8, #[x] r#type: u16 }"));
  Result<StructBody> named = StructBody::take(named_cursor);
  ASSERT_TRUE(named);
  names = named->fields->names();
  ASSERT_EQ(names.size(), 2u);
  const char* idents[] = {"a", "r#type"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].kind, IdentOrIndex::Kind::Ident);
    EXPECT_EQ(names[i].to_string(), idents[i]);
    EXPECT_EQ(names[i].to_string_with_prefix("field_"), idents[i]);
    EXPECT_EQ(names[i].to_token_tree_with_prefix("field_").to_string(), idents[i]);
    EXPECT_EQ(names[i].unwrap_ident().text(), idents[i]);
  }
  EXPECT_EQ(names[1].attributes.size(), 1u);
}

// Here `(crate::A)` goes to the visibility, so the field has no type token to take a span from.
TEST(FieldsNames, AnEmptyTypeLendsTheCallSite) {
  TokenCursor cursor(lex("(pub (crate::A))"));
  Result<StructBody> body = StructBody::take(cursor);
  ASSERT_TRUE(body);
  std::vector<IdentOrIndex> names = body->fields->names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].span, host::Span::call_site());
}

}  // namespace
}  // namespace loomkit::parse
