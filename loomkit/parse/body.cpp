#include "loomkit/parse/body.h"

namespace loomkit::parse {

Result<std::vector<NamedField>> UnnamedField::parse_with_name(TokenCursor&) {
  host::abort_expansion("not implemented: UnnamedField::parse_with_name");
}
Result<std::vector<UnnamedField>> UnnamedField::parse(TokenCursor&) {
  host::abort_expansion("not implemented: UnnamedField::parse");
}
host::Ident IdentOrIndex::unwrap_ident() const {
  host::abort_expansion("not implemented: unwrap_ident");
}
std::string IdentOrIndex::to_string_with_prefix(std::string_view) const {
  host::abort_expansion("not implemented: to_string_with_prefix");
}
host::TokenTree IdentOrIndex::to_token_tree_with_prefix(std::string_view) const {
  host::abort_expansion("not implemented: to_token_tree_with_prefix");
}
std::string IdentOrIndex::to_string() const {
  host::abort_expansion("not implemented: IdentOrIndex::to_string");
}
std::string IdentOrIndex::debug() const {
  host::abort_expansion("not implemented: IdentOrIndex::debug");
}
std::size_t Fields::size() const { host::abort_expansion("not implemented: Fields::size"); }
std::vector<IdentOrIndex> Fields::names() const {
  host::abort_expansion("not implemented: Fields::names");
}
Result<StructBody> StructBody::take(TokenCursor&) {
  host::abort_expansion("not implemented: StructBody::take");
}
Result<EnumBody> EnumBody::take(TokenCursor&) {
  host::abort_expansion("not implemented: EnumBody::take");
}

}  // namespace loomkit::parse
