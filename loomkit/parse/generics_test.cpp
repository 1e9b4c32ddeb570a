/*
 * Feeds token streams to the generics and where-clause parsers and compares the printed form of
 * what comes back. Most cases are table rows: text is lexed, a cursor over it goes to one of the
 * try_take functions, and the result is flattened to a string in which a joint punct has no space
 * after it. Where parsing stopped is read from the cursor's next token. Failing input is judged by
 * the error it gives, and the last tests grow a clause in place.
 */
#include "loomkit/parse/generics.h"

#include <gtest/gtest.h>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::parse {
namespace {

using testing::lex;
using testing::rest_of;
using testing::span_of;

// Each parameter as written, defaults included: `'a: 'b`, `T: Clone = u8`,
// `const N: usize = 3`; separated by `, `.
std::string describe(const Generics& generics) {
  std::string text;
  for (const Generic& param : generics.params) {
    // The separator comes from here, whatever stood in the source: `<T U>`, with no comma, still
    // reads `T, U`.
    if (!text.empty()) text += ", ";
    switch (param.kind) {
      case Generic::Kind::Lifetime:
        text += "'" + param.name.text();
        break;
      case Generic::Kind::TypeParam:
        text += param.name.text();
        break;
      case Generic::Kind::ConstParam:
        // Reading through the optional relies on the parser having set the keyword for this kind
        // of parameter.
        text += param.const_keyword->text() + " " + param.name.text();
        break;
    }
    if (!param.bounds.is_empty()) text += ": " + param.bounds.to_string();
    // Defaults show up only in this text, so one lost in parsing is noticed here and not in the
    // two printed shapes.
    if (!param.default_tokens.is_empty()) text += " = " + param.default_tokens.to_string();
  }
  return text;
}

Generics take_generics(std::string_view input, std::string* rest = nullptr) {
  TokenCursor cursor(lex(input));
  Result<std::optional<Generics>> generics = Generics::try_take(cursor);
  // Two levels can be empty: the result after a parse error, and the optional when the input has
  // no `<`. Either one fails the test, yet an empty list is returned so that the caller's own
  // checks still run.
  if (!generics || !*generics) {
    ADD_FAILURE() << "no generics in " << input;
    return Generics{};
  }
  // Must follow the parse, and gives only the next token, not the whole remainder.
  if (rest) *rest = rest_of(cursor);
  return std::move(**generics);
}

TEST(GenericsTryTake, ReadsEachParameterAndPrintsBothShapes) {
  // Each row holds the source, the text from describe, then the two printed shapes. For `<const N:
  // usize = 3, T = Vec<u8>>` the defaults reach only the second column; the third has the bare
  // names, `< N , T >`, and the fourth drops `= 3` but keeps the const's type, `< const N : usize
  // , T >`.
  const struct {
    const char* input;
    const char* params;
    const char* type_generics;
    const char* impl_generics;
  } cases[] = {
      {"<>", "", "< >", "< >"},
      {"<T>", "T", "< T >", "< T >"},
      {"<T,>", "T", "< T >", "< T >"},
      {"<T U>", "T, U", "< T , U >", "< T , U >"},
      {"<T: ?Sized>", "T: ? Sized", "< T >", "< T : ? Sized >"},
      {"<'a: 'b + 'c, 'b, 'c>", "'a: 'b + 'c, 'b, 'c", "< 'a , 'b , 'c >",
       "< 'a : 'b + 'c , 'b , 'c >"},
      {"<T: Into<Vec<u8>>, U>", "T: Into < Vec < u8 >>, U", "< T , U >",
       "< T : Into < Vec < u8 >>, U >"},
      {"<F: Fn(u8) -> bool>", "F: Fn ( u8 ) -> bool", "< F >", "< F : Fn ( u8 ) -> bool >"},
      {"<const N: usize>", "const N: usize", "< N >", "< const N : usize >"},
      // Defaults are kept apart and never printed.
      {"<T = u8>", "T = u8", "< T >", "< T >"},
      {"<T: Clone = u8>", "T: Clone = u8", "< T >", "< T : Clone >"},
      {"<I: Iterator<Item = u8> = Empty<u8>>", "I: Iterator < Item = u8 > = Empty < u8 >", "< I >",
       "< I : Iterator < Item = u8 > >"},
      {"<const N: usize = 3, T = Vec<u8>>", "const N: usize = 3, T = Vec < u8 >", "< N , T >",
       "< const N : usize , T >"},
      {"<const N: usize = { 1 + 2 }>", "const N: usize = { 1 + 2 }", "< N >",
       "< const N : usize >"},
      // Outer attributes on a parameter are read and dropped.
      {"<#[allow(unused)] T, #[cfg(x)] 'a>", "T, 'a", "< T , 'a >", "< T , 'a >"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Generics generics = take_generics(c.input);
    EXPECT_EQ(describe(generics), c.params);
    EXPECT_EQ(generics.type_generics().to_string(), c.type_generics);
    // With no extra names, the item's own parameters must come out with no stray comma at either
    // end.
    EXPECT_EQ(generics.impl_generics_with_additional({}, {}).to_string(), c.impl_generics);
  }
}

TEST(GenericsTryTake, ExtraParametersSurroundTheItemsOwn) {
  Generics generics = take_generics("<'a, T: Clone + 'a, const N: usize>");
  EXPECT_EQ(generics.type_generics().to_string(), "< 'a , T , N >");
  // The extra lifetime goes in front and the extra type behind, because Rust wants lifetimes ahead
  // of types. Names are passed without the quote: `__de` prints as `'__de`.
  EXPECT_EQ(generics.impl_generics_with_additional({"__de"}, {"__Context"}).to_string(),
            "< '__de , 'a , T : Clone + 'a , const N : usize , __Context >");
  // With no parameters of its own, the extras alone must still be separated correctly.
  EXPECT_EQ(Generics{}.impl_generics_with_additional({"a", "b"}, {"X"}).to_string(),
            "< 'a , 'b , X >");

  // A const parameter belongs to neither list: these three parameters give one type and one
  // lifetime.
  ASSERT_EQ(generics.iter_generics().size(), 1u);
  EXPECT_EQ(generics.iter_generics()[0]->name.text(), "T");
  ASSERT_EQ(generics.iter_lifetimes().size(), 1u);
  EXPECT_EQ(generics.iter_lifetimes()[0]->name.text(), "a");
}

TEST(GenericsTryTake, ReadsParametersFromMacroFragments) {
  using testing::concat;
  using testing::invisible;
  // `<$lt: $lt2, $t: Clone, const $n: usize>` with `$lt:lifetime` (arriving
  // as `'a` in an invisible group, nested once more for a forwarded
  // fragment) and an `$t:ident` that a compiler may wrap too.
  host::TokenStream lifetime = lex("'a");
  // Indexing with `[0]` takes the single tree out of a lexed stream. `'a` is two trees, a quote
  // and an identifier, so it goes in as a group instead.
  host::TokenStream input = concat(
      {lex("<")[0], invisible(concat({invisible(lifetime)})), lex(":")[0], invisible(lex("'b")),
       lex(",")[0], invisible(lex("T")), lex(":")[0], lex("Clone")[0], lex(",")[0], lex("const")[0],
       invisible(lex("N")), lex(":")[0], lex("usize")[0], lex(">")[0], lex("rest")[0]});
  TokenCursor cursor(input);
  Result<std::optional<Generics>> generics = Generics::try_take(cursor);
  ASSERT_TRUE(generics) << generics.error().message();
  ASSERT_TRUE(*generics);
  EXPECT_EQ(describe(**generics), "'a: 'b, T: Clone, const N: usize");
  // Index 1 is the identifier after the quote. The name must keep that token's span, not the span
  // of either group around it.
  EXPECT_EQ((*generics)->params[0].name.span(), lifetime[1].span());
  EXPECT_EQ(rest_of(cursor), "rest");
}

TEST(GenericsTryTake, StopsAfterTheClosingBracket) {
  std::string rest;
  (void)take_generics("<T> where T: X", &rest);
  EXPECT_EQ(rest, "where");

  TokenCursor cursor(lex("{ a: u8 }"));
  Result<std::optional<Generics>> none = Generics::try_take(cursor);
  // A missing list is a success holding an empty optional, not an error, and the cursor must not
  // have moved: the brace group is still next.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(rest_of(cursor), "{ a : u8 }");
}

// A lone quote, which text cannot give without starting a literal.
host::TokenTree quote_at(std::uint32_t span_id) {
  // A lifetime's quote is joint with the identifier after it, so the hand-made one is joint too.
  host::Punct quote('\'', host::Spacing::Joint);
  quote.set_span(host::Span{span_id});
  return quote;
}

TEST(GenericsTryTake, RejectsWhatStartsNoParameter) {
  // `at` counts top-level trees from zero: `<T, 5>` is `<`, `T`, `,`, `5`, so the literal is 3.
  // When the input ends too soon there is no token to point at, so `<T` is reported at the opening
  // bracket, index 0, and a quote with nothing behind it at the quote itself, index 1.
  const struct {
    host::TokenStream input;
    Error::Kind kind;
    const char* message;
    std::size_t at;  // the offending top-level token
  } cases[] = {
      {lex("<T"), Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ', > or an ident, got None", 0},
      {lex("<T, 5>"), Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ', > or an ident, got Some(Literal { kind: Integer, "
       "symbol: \"5\", suffix: None })",
       3},
      {lex("<T, (U)>"), Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ', > or an ident, got Some(Group { delimiter: "
       "Parenthesis, stream: TokenStream [Ident { ident: \"U\" }] })",
       3},
      {testing::concat({lex("<")[0], quote_at(100), lex(">")[0]}), Error::Kind::ExpectedIdent,
       "Expected ident", 2},
      {testing::concat({lex("<")[0], quote_at(100)}), Error::Kind::ExpectedIdent, "Expected ident",
       1},
      {lex("<const 5>"), Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected ident, got Some(Literal { kind: Integer, symbol: \"5\", "
       "suffix: None })",
       2},
      {lex("<#(x) T>"), Error::Kind::InvalidRustSyntax,
       "Invalid rust syntax, expected [] bracket, got Parenthesis", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TokenCursor cursor(c.input);
    Result<std::optional<Generics>> generics = Generics::try_take(cursor);
    // ASSERT leaves the whole test, so no error is read from a success, but the rows after a
    // failing one do not run.
    ASSERT_FALSE(generics);
    EXPECT_EQ(generics.error().kind(), c.kind);
    EXPECT_EQ(generics.error().message(), c.message);
    EXPECT_EQ(generics.error().span(), c.input[c.at].span());
  }
}

TEST(GenericConstraintsTryTake, EndsAtTheBodyOnly) {
  // A null `constraints` means no clause, which differs from an empty one: a lone `where` gives an
  // empty string, `{ }` gives null. The raw identifier `r#where` is an ordinary name, so it starts
  // no clause and stays next on the cursor.
  const struct {
    const char* input;
    const char* constraints;  // nullptr: no where-clause
    const char* rest;
  } cases[] = {
      {"where T: Default { a: T }", "T : Default", "{ a : T }"},
      {"where T: Default, { }", "T : Default ,", "{}"},
      {"where F: Fn(u8) -> u8 { f: F }", "F : Fn ( u8 ) -> u8", "{ f : F }"},
      {"where for<'a> fn(&'a T): Tr { }", "for < 'a > fn ( & 'a T ) : Tr", "{}"},
      {"where (A, B): Tr, T: Into<(A, B)> { }", "( A , B ) : Tr , T : Into < ( A , B ) >", "{}"},
      {"where [(); N]: Sized;", "[ () ; N ] : Sized", ";"},
      {"where T: Copy", "T : Copy", ""},
      {"where", "", ""},
      {"{ }", nullptr, "{}"},
      {"r#where T: X { }", nullptr, "r#where"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TokenCursor cursor(lex(c.input));
    Result<std::optional<GenericConstraints>> constraints = GenericConstraints::try_take(cursor);
    ASSERT_TRUE(constraints) << constraints.error().message();
    // Compared before the optional is dereferenced, which happens only in rows that expect a
    // clause.
    ASSERT_EQ(constraints->has_value(), c.constraints != nullptr);
    if (c.constraints) {
      EXPECT_EQ((*constraints)->constraints.to_string(), c.constraints);
    }
    // The token that ends the clause is left unread, since it starts the body. In `where T:
    // Default, { }` the trailing comma stays with the clause and `{}` is next.
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

TEST(GenericConstraintsTryTake, StrayCloserListsTheStopsUsed) {
  host::TokenStream input = lex("where T: X> { }");
  TokenCursor cursor(input);
  Result<std::optional<GenericConstraints>> constraints = GenericConstraints::try_take(cursor);
  ASSERT_FALSE(constraints);
  // No `<` is open, so the `>` matches nothing and the clause fails there instead of running on to
  // the brace group.
  EXPECT_EQ(constraints.error().message(),
            "Invalid rust syntax, expected one of ['{', ';'], got '>'");
  EXPECT_EQ(constraints.error().span(), span_of(input, ">"));
}

// Fills the list straight from text without `where`, so the push tests do not depend on try_take.
GenericConstraints constraints_of(std::string_view text) { return GenericConstraints{lex(text)}; }

TEST(GenericConstraints, GrowsWithoutDoublingCommas) {
  Generic t{
      Generic::Kind::TypeParam, std::nullopt, host::Ident("T", host::Span::call_site()), {}, {}};
  const struct {
    const char* start;
    const char* constraint;  // with `T: ` in front through push_constraint
    bool whole;              // pushed through push_parsed_constraint instead
    const char* result;
  } cases[] = {
      {"T: Default", "::kestrum::Encode", false, "T : Default , T : :: kestrum :: Encode"},
      {"T: Default,", "::kestrum::Encode", false, "T : Default , T : :: kestrum :: Encode"},
      {"", "Clone", false, "T : Clone"},
      {"T: Default", "'__de: 'a", true, "T : Default , '__de : 'a"},
      {"T: Default,", "U: Clone", true, "T : Default , U : Clone"},
      {"", "U: Clone", true, "U : Clone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + c.constraint);
    GenericConstraints constraints = constraints_of(c.start);
    // The two routes differ in who supplies the left side: push_constraint puts `T :` before the
    // bound, the other takes the predicate whole. `T: Default` gains a comma before the new entry,
    // `T: Default,` already has one, and an empty list gets none.
    Result<void> pushed = c.whole ? constraints.push_parsed_constraint(c.constraint)
                                  : constraints.push_constraint(t, c.constraint);
    ASSERT_TRUE(pushed) << pushed.error().message();
    EXPECT_EQ(constraints.constraints.to_string(), c.result);
  }
}

TEST(GenericConstraints, TextThatDoesNotLexLeavesTheClauseUnchanged) {
  Generic t{
      Generic::Kind::TypeParam, std::nullopt, host::Ident("T", host::Span::call_site()), {}, {}};
  GenericConstraints constraints = constraints_of("T: Default");
  // Both calls work on the same clause in turn, so the last check covers both: a failed push may
  // leave neither a comma nor a `T :` behind. The open brace is what keeps the text from lexing.
  Result<void> results[] = {constraints.push_constraint(t, "a {"),
                            constraints.push_parsed_constraint("a {")};
  for (const Result<void>& pushed : results) {
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().kind(), Error::Kind::PushParse);
    // The reported code is the text as passed in, without the `T:` that push_constraint would add.
    EXPECT_EQ(pushed.error().message(),
              "Invalid code passed to `StreamBuilder::push_parsed`: PushParseError { error: "
              "LexError, code: \"a {\" }");
  }
  EXPECT_EQ(constraints.constraints.to_string(), "T : Default");
}

TEST(GenericConstraints, WhereClauseAndClear) {
  GenericConstraints constraints = constraints_of("T: Default");
  EXPECT_EQ(constraints.where_clause().to_string(), "where T : Default");
  constraints.clear();
  // The keyword is printed even with nothing after it, so a caller that wants no clause at all
  // must skip this call.
  EXPECT_EQ(constraints.where_clause().to_string(), "where");
}

}  // namespace
}  // namespace loomkit::parse
