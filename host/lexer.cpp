// Text to tokens: TokenStream::from_str and its positions-recording form.
#include "host/token.h"

namespace host {

Expected<TokenStream, LexError> TokenStream::from_str(std::string_view) {
  abort_expansion("not implemented: TokenStream::from_str");
}

Expected<TokenStream, LexError> TokenStream::from_str_with_positions(
    std::string_view, std::uint32_t, std::vector<SourcePosition>&) {
  abort_expansion("not implemented: TokenStream::from_str_with_positions");
}

}  // namespace host
