#include "loomkit/parse/utils.h"

namespace loomkit::parse {

host::Punct assume_punct(std::optional<host::TokenTree>, char) {
  host::abort_expansion("not implemented: assume_punct");
}
std::optional<host::Ident> consume_ident(TokenCursor&) {
  host::abort_expansion("not implemented: consume_ident");
}
bool ident_eq(const host::Ident&, std::string_view) {
  host::abort_expansion("not implemented: ident_eq");
}
Result<TokenList> read_tokens_until_punct(TokenCursor&, std::string_view) {
  host::abort_expansion("not implemented: read_tokens_until_punct");
}

}  // namespace loomkit::parse
