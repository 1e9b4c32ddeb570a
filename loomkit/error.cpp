// The toolkit's one error type: its constructors, its messages, and the
// compile-error stream it becomes at the derive entry point.
#include "loomkit/error.h"

#include <utility>

#include "host/messages.h"

namespace loomkit {

std::string PushParseError::debug() const {
  // A string literal of the code is exactly its debug form: quoted, with
  // quotes, backslashes and control characters escaped.
  return "PushParseError { error: LexError, code: " + host::Literal::string(code).text() + " }";
}

Error Error::unknown_data_type(host::Span span) { return Error(Kind::UnknownDataType, span, {}); }

Error Error::invalid_rust_syntax(host::Span span, std::string expected) {
  return Error(Kind::InvalidRustSyntax, span, std::move(expected));
}

Error Error::expected_ident(host::Span span) { return Error(Kind::ExpectedIdent, span, {}); }

Error Error::push_parse(std::optional<host::Span> span, PushParseError error) {
  return Error(Kind::PushParse, span, std::move(error.code));
}

Error Error::custom(std::string message, std::optional<host::Span> span) {
  return Error(Kind::Custom, span, std::move(message));
}

Error Error::wrong_token(const host::TokenTree* token, std::string_view expected) {
  if (token == nullptr) {
    return invalid_rust_syntax(host::Span::call_site(),
                               host::message(host::Message::GotNone, {expected}));
  }
  return invalid_rust_syntax(token->span(),
                             host::message(host::Message::GotSome, {expected, token->debug()}));
}

Error Error::custom_at(std::string_view message, host::Span span) {
  return custom(std::string(message), span);
}

Error Error::custom_at_opt_token(std::string_view message, std::optional<host::TokenTree> token) {
  std::optional<host::Span> span;
  if (token) span = token->span();
  return custom(std::string(message), span);
}

std::string Error::message() const {
  switch (kind_) {
    case Kind::UnknownDataType:
      return host::message(host::Message::UnknownDataType);
    case Kind::InvalidRustSyntax:
      return host::message(host::Message::InvalidRustSyntax, {text_});
    case Kind::ExpectedIdent:
      return host::message(host::Message::ExpectedIdent);
    case Kind::PushParse:
      return host::message(host::Message::PushParse,
                           {PushParseError{host::LexError{}, text_}.debug()});
    case Kind::Custom:
      break;
  }
  return text_;
}

host::TokenStream Error::into_token_stream() const {
  return throw_with_span(span_.value_or(host::Span::call_site()));
}

// `compile_error ! { "message" }`: the three top-level trees at `span`, so the
// compiler reports the message there; the literal inside keeps the call site.
host::TokenStream Error::throw_with_span(host::Span span) const {
  host::TokenStream message;
  message.push(host::Literal::string(this->message()));
  host::Group braces(host::Delimiter::Brace, std::move(message));
  braces.set_span(span);
  host::Punct bang('!', host::Spacing::Alone);
  bang.set_span(span);

  host::TokenStream out;
  out.push(host::Ident::from_host("compile_error", span));
  out.push(bang);
  out.push(std::move(braces));
  return out;
}

}  // namespace loomkit
