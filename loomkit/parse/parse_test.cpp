/*
 * Tests Parse::create on hand-written inputs and on generated ones. Accepted items are flattened
 * by describe into one line, so a table row needs just an input and the expected text; a separate
 * test looks at the tokens, locations and field visibilities which that line leaves out. Refused
 * inputs are compared by error kind, message and the span of the offending token. RandomStreams
 * builds token trees directly, without the lexer, to reach shapes that no table row lists.
 */
#include "loomkit/parse/parse.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::parse {
namespace {

using testing::concat;
using testing::invisible;
using testing::lex;

// Keeps the three struct forms apart: no Fields at all prints `unit`, `S()` prints `( 0 )` and `S
// {}` prints `{ }`. The first name brings a space and later ones a comma, so inner and count
// become `{ inner, count }`, while an empty list leaves just the space before the closing brace.
std::string describe_fields(const std::optional<Fields>& fields) {
  if (!fields) return "unit";
  if (fields->kind == Fields::Kind::Tuple) {
    return "( " + std::to_string(fields->tuple_fields.size()) + " )";
  }
  std::string names;
  for (const NamedField& field : fields->struct_fields) {
    names += (names.empty() ? " " : ", ") + field.name.text();
  }
  return "{" + names + " }";
}

// `#1 pub struct Name < impl generics > where ... { field, names }`.
std::string describe(const Parse& parse) {
  std::string text;
  if (!parse.attributes.empty()) text += "#" + std::to_string(parse.attributes.size()) + " ";
  // Visibility has two kinds, so `pub(crate)` prints as plain `pub` here.
  if (parse.visibility.kind == Visibility::Kind::Public) text += "pub ";
  text += parse.kind == DataType::Struct ? "struct " : "enum ";
  text += parse.name.text();
  // Tests for presence, not for content: `S<>` has generics with no parameters and prints `< >`,
  // whereas `S` prints nothing. The impl form leaves out defaults and parameter attributes, which
  // is why `T: Clone = u8` is expected as `T : Clone`.
  if (parse.generics)
    text += " " + parse.generics->impl_generics_with_additional({}, {}).to_string();
  if (parse.generic_constraints)
    text += " " + parse.generic_constraints->where_clause().to_string();
  // The kind is stored in both Parse and Body, and the two must agree, since it decides which of
  // the body's members is meaningful. This has to be an EXPECT: a gtest ASSERT returns without a
  // value and does not compile in a function that returns a string.
  EXPECT_EQ(parse.body.kind, parse.kind);
  if (parse.kind == DataType::Struct)
    return text + " " + describe_fields(parse.body.struct_body.fields);
  std::string variants;
  for (const EnumVariant& variant : parse.body.enum_body.variants) {
    variants += (variants.empty() ? " " : ", ") + variant.name.text();
  }
  return text + " {" + variants + " }";
}

// Each row pairs an input with its describe line. Tokens after the end of the item are ignored, as
// the two `trailing` rows show. A where-clause prints before the fields even when the source has
// it after them, as in `struct S<T>(T) where T: Copy;`.
TEST(ParseCreate, ReadsWholeItems) {
  const struct {
    host::TokenStream input;
    const char* item;
  } cases[] = {
      {lex("#[kestrum(crate = \"my_crate\")]\n"
           "pub struct Wrapper<'a, T: Clone> where T: Default { pub inner: &'a T, count: u32 }"),
       "#1 pub struct Wrapper < 'a , T : Clone > where T : Default { inner, count }"},
      {lex("struct S;"), "struct S unit"},
      {lex("struct S {}"), "struct S { }"},
      {lex("struct S();"), "struct S ( 0 )"},
      {lex("enum E {}"), "enum E { }"},
      {lex("struct S; trailing > tokens"), "struct S unit"},
      {lex("struct S { a: u8 } > trailing"), "struct S { a }"},
      {lex("/// Docs.\n#[derive(Encode)]\nstruct S;"), "#2 struct S unit"},
      {lex("pub(crate) enum E<T> { A(T), B }"), "pub enum E < T > { A, B }"},
      {lex("struct r#S<>;"), "struct r#S < > unit"},
      // The where-clause ends at the body, whatever groups stand inside it.
      {lex("struct S<F> where F: Fn(u8) -> u8 { f: F }"),
       "struct S < F > where F : Fn ( u8 ) -> u8 { f }"},
      {lex("struct S<T> where (T, u8): Tr, { t: T }"),
       "struct S < T > where ( T , u8 ) : Tr , { t }"},
      {lex("struct Z<const N: usize> where [(); N]: Sized;"),
       "struct Z < const N : usize > where [ () ; N ] : Sized unit"},
      {lex("struct S<T>(T) where T: Copy;"), "struct S < T > where T : Copy ( 1 )"},
      {lex("enum E<T> where T: Copy { A(T) }"), "enum E < T > where T : Copy { A }"},
      // Defaults and attributes on parameters.
      {lex("struct S<#[allow(unused)] T: Clone = u8, const N: usize = 3>([T; N]);"),
       "struct S < T : Clone , const N : usize > ( 1 )"},
      {lex("enum E { A = 1 << 3, B = CONST, C = -0x1 }"), "enum E { A, B, C }"},
      // Pieces of a macro_rules! expansion: `$v struct $name;`.
      {concat({invisible(lex("pub(crate)")), lex("struct")[0], invisible(lex("S")), lex(";")[0]}),
       "pub struct S unit"},
      {concat({invisible(lex("")), invisible(lex("enum")), lex("E")[0], lex(";")[0]}),
       "enum E { }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Result<Parse> parse = Parse::create(c.input);
    // Dereferencing a failed result is not an option, so a row that does not parse ends the whole
    // test; a wrong description only marks its row as failed and the loop goes on.
    ASSERT_TRUE(parse) << parse.error().message();
    EXPECT_EQ(describe(*parse), c.item);
  }
}

// Uses the first table row's input again, this time reading the parts that describe reduces to a
// count or a name.
TEST(ParseCreate, KeepsEveryPieceOfTheItem) {
  Result<Parse> parse = Parse::create(
      lex("#[kestrum(crate = \"my_crate\")]\n"
          "pub struct Wrapper<'a, T: Clone> where T: Default { pub inner: &'a T, count: u32 }"));
  ASSERT_TRUE(parse);
  ASSERT_EQ(parse->attributes.size(), 1u);
  EXPECT_EQ(parse->attributes[0].location, AttributeLocation::Container);
  // The kept tokens begin at the bracket group; the `#` in front of it is not among them.
  EXPECT_EQ(parse->attributes[0].tokens.to_string(), "[ kestrum ( crate = \"my_crate\" ) ]");
  const std::vector<NamedField>& fields = parse->body.struct_body.fields->struct_fields;
  // Guards the indexing below, which would read past the end if a field were lost.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].field.visibility.kind, Visibility::Kind::Public);
  EXPECT_EQ(fields[0].field.type_tokens.to_string(), "& 'a T");
  EXPECT_EQ(fields[1].field.visibility.kind, Visibility::Kind::Inherited);
  EXPECT_EQ(fields[1].field.type_tokens.to_string(), "u32");
}

// Each row gives the printed text of the token the error must point at; a group is written out
// whole, as in `( a )`. Input that ends too early usually has no such token and expects the call
// site, but an unclosed `<` is reported at the `<` itself.
TEST(ParseCreate, ReportsTheFirstFailureAtItsToken) {
  const struct {
    const char* input;
    Error::Kind kind;
    const char* message;
    const char* at;  // nullptr: the call site
  } cases[] = {
      {"", Error::Kind::InvalidRustSyntax, "Invalid rust syntax, expected ident, got None",
       nullptr},
      {"union U { a: u8 }", Error::Kind::UnknownDataType,
       "Unknown data type, only enum and struct are supported", "union"},
      {"pub fn f() {}", Error::Kind::UnknownDataType,
       "Unknown data type, only enum and struct are supported", "fn"},
      {"struct;", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ident, got Some(Punct { ch: ';', spacing: Alone })", ";"},
      {"#[a] 5", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ident, got Some(Literal { kind: Integer, symbol: \"5\", "
       "suffix: None })",
       "5"},
      {"#(a) struct S;", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected [] bracket, got Parenthesis", "( a )"},
      {"struct S<T", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ', > or an ident, got None", "<"},
      {"struct S where T: > {}", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected one of ['{', ';'], got '>'", ">"},
      {"struct S where T: Copy", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected group or punct, got None", nullptr},
      {"enum E", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected group or ;, got None", nullptr},
      {"struct S(u8) where T: >;", Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected one of ['{', ';'], got '>'", ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The same stream goes to the parser and to span_of, so that the expected span is looked up
    // among the very tokens the parser saw.
    host::TokenStream input = lex(c.input);
    Result<Parse> parse = Parse::create(input);
    ASSERT_FALSE(parse);
    EXPECT_EQ(parse.error().kind(), c.kind);
    EXPECT_EQ(parse.error().message(), c.message);
    EXPECT_EQ(parse.error().span(), c.at ? testing::span_of(input, c.at) : host::Span::call_site());
  }
}

// Token streams of any shape, built from the pieces the parsers look at.
class RandomStreams {
 public:
  explicit RandomStreams(std::uint32_t seed) : state_(seed) {}

  host::TokenStream stream(int depth) {
    host::TokenStream out;
    // Up to 13 trees at the top level and up to 4 inside a group; zero is possible at both, so
    // empty streams and empty groups occur too.
    const std::uint32_t length = below(depth == 0 ? 14 : 5);
    for (std::uint32_t i = 0; i < length; ++i) out.push(tree(depth));
    return out;
  }

 private:
  host::TokenTree tree(int depth) {
    static const char* const kWords[] = {"struct", "enum", "pub", "where",  "const", "crate",
                                         "in",     "T",    "a",   "r#type", "union"};
    // The quote is drawn like other punctuation and its spacing is picked without regard to what
    // follows, so broken lifetimes turn up beside well-formed ones.
    static const char kPuncts[] = "<>,;:=-'#!?&+";
    static const host::Delimiter kDelimiters[] = {host::Delimiter::Parenthesis,
                                                  host::Delimiter::Brace, host::Delimiter::Bracket,
                                                  host::Delimiter::None};
    // Case 3, the group, can be drawn only below depth 3. Groups therefore nest at most three deep
    // and the recursion between tree and stream ends.
    switch (below(depth < 3 ? 4 : 3)) {
      case 0:
        return host::Ident(kWords[below(std::size(kWords))], host::Span::call_site());
      case 1:
        // The size of the array counts the terminating NUL, which must not be drawn as a
        // character.
        return host::Punct(kPuncts[below(sizeof(kPuncts) - 1)],
                           below(2) ? host::Spacing::Joint : host::Spacing::Alone);
      case 2:
        return below(2) ? host::Literal::usize_unsuffixed(below(3))
                        : host::Literal::i64_unsuffixed(below(2) ? INT64_MIN : -1);
      default:
        return host::Group(kDelimiters[below(4)], stream(depth + 1));
    }
  }

  // Gives a number from 0 to bound - 1; bound must not be zero. The multiplication wraps at 32
  // bits, and the shift drops the low bits, which repeat after short cycles in a generator of this
  // type. From seed 12345 the first step leaves 87628868, shifted 342300, so below(14) is 0 and
  // the first stream is empty.
  std::uint32_t below(std::size_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<std::uint32_t>((state_ >> 8) % bound);
  }

  // Advanced by every draw, so adding or removing one changes all the streams that follow.
  std::uint32_t state_;
};

// Whatever the stream, the parser answers with an item or an error.
TEST(ParseCreate, AnswersEveryStreamWithoutAborting) {
  // One generator serves all rounds; creating it inside the loop would test the same stream 20000
  // times.
  RandomStreams random(12345);
  for (int i = 0; i < 20000; ++i) {
    host::TokenStream input = random.stream(0);
    try {
      Result<Parse> parse = Parse::create(input);
      if (!parse) {
        // Either answer is accepted, but an error has to say something.
        EXPECT_FALSE(parse.error().message().empty());
      }
    } catch (const host::Abort& abort) {
      // Prints the stream, as there is no source text to look up, and stops at the first one that
      // aborts.
      ADD_FAILURE() << abort.message() << " on " << input.to_string();
      return;
    }
  }
}

}  // namespace
}  // namespace loomkit::parse
