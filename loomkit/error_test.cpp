/*
 * Checks the toolkit's error type from construction to the compile-error stream it turns into. The
 * first tests build errors and read back kind, span and message; the later ones convert them to
 * tokens and hand the stream to one shared helper that checks its shape, spans and literal text.
 * Spans are small made-up numbers, so a span taken from the wrong place shows up as a wrong
 * number. The tests share no state and can run in any order.
 */
#include "loomkit/error.h"

#include <gtest/gtest.h>

#include <string>

namespace loomkit {
namespace {

using host::Delimiter;
using host::Span;
using host::TokenStream;
using host::TokenTree;

TokenTree punct(char ch) { return host::Punct(ch, host::Spacing::Alone); }

// The inner ident sits at span 99, apart from the group's own span, so an error that took its
// position from the group's contents would fail the span checks.
TokenTree group_at(Span span) {
  TokenStream inner;
  inner.push(host::Ident::from_host("T", Span{99}));
  host::Group group(Delimiter::Bracket, inner);
  group.set_span(span);
  return group;
}

TEST(Error, MessagesOfEveryCase) {
  struct Case {
    Error error;
    Error::Kind kind;
    std::optional<Span> span;
    const char* message;
  };
  // The rows with `std::nullopt` cover the two kinds whose span slot may be empty, PushParse and
  // Custom. The custom text with quotes and a backslash must come back unescaped, whereas the
  // PushParse code appears in its escaped debug form.
  const Case cases[] = {
      {Error::unknown_data_type(Span{1}), Error::Kind::UnknownDataType, Span{1},
       "Unknown data type, only enum and struct are supported"},
      {Error::invalid_rust_syntax(Span{2}, "`,` or `>`"), Error::Kind::InvalidRustSyntax, Span{2},
       "Invalid rust syntax, expected `,` or `>`"},
      {Error::expected_ident(Span{3}), Error::Kind::ExpectedIdent, Span{3}, "Expected ident"},
      {Error::push_parse(std::nullopt, PushParseError{host::LexError{}, "a {"}),
       Error::Kind::PushParse, std::nullopt,
       "Invalid code passed to `StreamBuilder::push_parsed`: PushParseError { error: LexError, "
       "code: \"a {\" }"},
      {Error::custom("no prefix, \"quoted\" \\ as is", Span{5}), Error::Kind::Custom, Span{5},
       "no prefix, \"quoted\" \\ as is"},
      {Error::custom_at("at a span", Span{6}), Error::Kind::Custom, Span{6}, "at a span"},
      {Error::custom_at_opt_token("no token", std::nullopt), Error::Kind::Custom, std::nullopt,
       "no token"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.message;
    EXPECT_EQ(c.error.span(), c.span) << c.message;
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(Error, PushParseDebugEscapesTheCode) {
  // The code holds a backslash directly before a quote. Each is escaped on its own, so those two
  // characters become four: `\\` then `\"`.
  const PushParseError error{host::LexError{}, "say \"hi\\\"\n\tend"};
  EXPECT_EQ(error.debug(),
            "PushParseError { error: LexError, code: \"say \\\"hi\\\\\\\"\\n\\tend\" }");
}

TEST(Error, WrongTokenShowsTheTokenAndTakesItsSpan) {
  // A null token stands for the end of input, where there is no span to take, hence the call site.
  const Error at_end = Error::wrong_token(nullptr, "ident");
  EXPECT_EQ(at_end.message(), "Invalid rust syntax, expected ident, got None");
  EXPECT_EQ(at_end.span(), Span::call_site());

  TokenTree bang = punct('!');
  bang.set_span(Span{7});
  const Error on_punct = Error::wrong_token(&bang, "`<`");
  EXPECT_EQ(on_punct.kind(), Error::Kind::InvalidRustSyntax);
  EXPECT_EQ(on_punct.message(),
            "Invalid rust syntax, expected `<`, got Some(Punct { ch: '!', spacing: Alone })");
  EXPECT_EQ(on_punct.span(), Span{7});

  const TokenTree group = group_at(Span{8});
  const Error on_group = Error::wrong_token(&group, "ident");
  EXPECT_EQ(on_group.message(),
            "Invalid rust syntax, expected ident, got Some(Group { delimiter: Bracket, stream: "
            "TokenStream [Ident { ident: \"T\" }] })");
  EXPECT_EQ(on_group.span(), Span{8});
}

TEST(Error, CustomAtOptTokenTakesTheWholeGroupsSpan) {
  const Error error = Error::custom_at_opt_token("bad group", group_at(Span{11}));
  EXPECT_EQ(error.span(), Span{11});
  EXPECT_EQ(error.message(), "bad group");
}

TEST(Error, SetSpanReplacesTheSlot) {
  Error error = Error::push_parse(std::nullopt, PushParseError{host::LexError{}, "}"});
  error.set_span(Span{4});
  EXPECT_EQ(error.span(), Span{4});
  // The slot started empty, so without the replacement this token would fall back to the call
  // site.
  EXPECT_EQ(error.into_token_stream()[0].span(), Span{4});
}

// The compile error: `compile_error`, `!` (Alone) and a brace group, all three
// at the error's span, holding one string literal at the call site.
void expect_compile_error(const TokenStream& stream, Span span, const std::string& literal) {
  // The size is asserted before indexing. A failed ASSERT returns from this helper only, so the
  // calling test still runs its remaining checks.
  ASSERT_EQ(stream.size(), 3u);
  EXPECT_TRUE(stream[0].is_ident("compile_error"));
  ASSERT_TRUE(stream[1].is_punct('!'));
  EXPECT_EQ(stream[1].as_punct()->spacing(), host::Spacing::Alone);
  ASSERT_TRUE(stream[2].is_group(Delimiter::Brace));
  for (const TokenTree& tree : stream) EXPECT_EQ(tree.span(), span);

  const TokenStream& inner = stream[2].as_group()->stream();
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_NE(inner[0].as_literal(), nullptr);
  // `literal` is the source form, so callers pass it with its outer quotes and escapes.
  EXPECT_EQ(inner[0].as_literal()->text(), literal);
  EXPECT_EQ(inner[0].span(), Span::call_site());
}

TEST(Error, CompileErrorStreamBearsTheErrorsSpan) {
  const TokenStream unknown = Error::unknown_data_type(Span{12}).into_token_stream();
  EXPECT_EQ(unknown.to_string(),
            "compile_error ! { \"Unknown data type, only enum and struct are supported\" }");
  expect_compile_error(unknown, Span{12},
                       "\"Unknown data type, only enum and struct are supported\"");

  // Quotes are escaped twice here: the debug form shows the ident as `"T"`, and the string literal
  // around the message then turns that into `\"T\"`.
  const TokenTree group = group_at(Span{13});
  expect_compile_error(Error::wrong_token(&group, "ident").into_token_stream(), Span{13},
                       "\"Invalid rust syntax, expected ident, got Some(Group { delimiter: "
                       "Bracket, stream: TokenStream [Ident { ident: \\\"T\\\" }] })\"");

  expect_compile_error(Error::custom("a \"quote\" and a \\", Span{14}).into_token_stream(),
                       Span{14}, "\"a \\\"quote\\\" and a \\\\\"");
}

TEST(Error, EmptySpanSlotReportsAtTheCallSite) {
  expect_compile_error(
      Error::push_parse(std::nullopt, PushParseError{host::LexError{}, "a {"}).into_token_stream(),
      Span::call_site(),
      "\"Invalid code passed to `StreamBuilder::push_parsed`: PushParseError { error: LexError, "
      "code: \\\"a {\\\" }\"");
  expect_compile_error(Error::custom_at_opt_token("m", std::nullopt).into_token_stream(),
                       Span::call_site(), "\"m\"");
}

TEST(Error, ThrowWithSpanUsesTheGivenSpan) {
  // The error carries span 3, but the argument 20 wins on all three outer tokens.
  expect_compile_error(Error::expected_ident(Span{3}).throw_with_span(Span{20}), Span{20},
                       "\"Expected ident\"");
}

}  // namespace
}  // namespace loomkit
