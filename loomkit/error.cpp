// Stub definitions so the tree links; replaced by the error implementation.
#include "loomkit/error.h"

namespace loomkit {

using host::abort_expansion;

std::string PushParseError::debug() const { abort_expansion("not implemented: debug"); }
Error Error::unknown_data_type(host::Span) { abort_expansion("not implemented: error"); }
Error Error::invalid_rust_syntax(host::Span, std::string) {
  abort_expansion("not implemented: error");
}
Error Error::expected_ident(host::Span) { abort_expansion("not implemented: error"); }
Error Error::push_parse(std::optional<host::Span>, PushParseError) {
  abort_expansion("not implemented: error");
}
Error Error::custom(std::string, std::optional<host::Span>) {
  abort_expansion("not implemented: error");
}
Error Error::wrong_token(const host::TokenTree*, std::string_view) {
  abort_expansion("not implemented: error");
}
Error Error::custom_at(std::string_view, host::Span) { abort_expansion("not implemented: error"); }
Error Error::custom_at_opt_token(std::string_view, std::optional<host::TokenTree>) {
  abort_expansion("not implemented: error");
}
std::string Error::message() const { abort_expansion("not implemented: message"); }
host::TokenStream Error::into_token_stream() const { abort_expansion("not implemented: stream"); }
host::TokenStream Error::throw_with_span(host::Span) const {
  abort_expansion("not implemented: stream");
}

}  // namespace loomkit
