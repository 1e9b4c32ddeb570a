// The one failure type of the toolkit and of the derives built on it.
//
// Every fallible operation returns a Result holding its value or an Error;
// callers pass a failure on unchanged. At the derive entry point an Error
// becomes the whole output: `compile_error! { "message" }` bearing the
// offending token's span.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/expected.h"
#include "host/token.h"

namespace loomkit {

// A text that StreamBuilder::push_parsed could not lex.
struct PushParseError {
  host::LexError error;
  std::string code;

  // `PushParseError { error: LexError, code: "a {" }`
  std::string debug() const;
};

class Error {
 public:
  // The cases, in declared order.
  enum class Kind { UnknownDataType, InvalidRustSyntax, ExpectedIdent, PushParse, Custom };

  static Error unknown_data_type(host::Span span);
  static Error invalid_rust_syntax(host::Span span, std::string expected);
  static Error expected_ident(host::Span span);
  static Error push_parse(std::optional<host::Span> span, PushParseError error);
  static Error custom(std::string message, std::optional<host::Span> span);

  // `InvalidRustSyntax` at the token's span (call site when there is none),
  // expected = "{expected}, got None" or "{expected}, got Some({debug})".
  static Error wrong_token(const host::TokenTree* token, std::string_view expected);
  // `Custom` with the span present.
  static Error custom_at(std::string_view message, host::Span span);
  // `Custom` at the token's span, or with no span when there is no token.
  static Error custom_at_opt_token(std::string_view message, std::optional<host::TokenTree> token);

  Kind kind() const { return kind_; }
  // The span slot; empty only for PushParse and Custom.
  std::optional<host::Span> span() const { return span_; }
  // Replaces the span slot, e.g. to point a bound's lex error at the
  // attribute literal it came from.
  void set_span(host::Span span) { span_ = span; }

  // The text form: the message the compiler shows.
  std::string message() const;

  // `compile_error! { "message" }`, all three top-level tokens at the error's
  // span (call site when the slot is empty).
  host::TokenStream into_token_stream() const;
  host::TokenStream throw_with_span(host::Span span) const;

 private:
  Error(Kind kind, std::optional<host::Span> span, std::string text)
      : kind_(kind), span_(span), text_(std::move(text)) {}

  Kind kind_;
  std::optional<host::Span> span_;
  // `expected` for InvalidRustSyntax, the message for Custom, the code for
  // PushParse; unused otherwise.
  std::string text_;
};

// `Result<void>` for an operation that produces no value.
template <class T>
using Result = host::Expected<T, Error>;

}  // namespace loomkit
