// Stub definitions so the tree links; replaced by the token model.
#include "host/token.h"

namespace host {

void abort_expansion(std::string message) { throw Abort(std::move(message)); }

std::string_view debug_name(Delimiter) { abort_expansion("not implemented: debug_name"); }
std::string_view debug_name(Spacing) { abort_expansion("not implemented: debug_name"); }

struct TokenStream::Node {
  std::vector<TokenTree> trees;
};

TokenStream::TokenStream(const TokenStream&) { abort_expansion("not implemented: TokenStream"); }
TokenStream::TokenStream(TokenStream&& other) noexcept : node_(other.node_) {
  other.node_ = nullptr;
}
TokenStream& TokenStream::operator=(const TokenStream&) {
  abort_expansion("not implemented: TokenStream=");
}
TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  node_ = other.node_;
  other.node_ = nullptr;
  return *this;
}
TokenStream::~TokenStream() {}
std::size_t TokenStream::size() const { return 0; }
const TokenTree& TokenStream::operator[](std::size_t) const {
  abort_expansion("not implemented: TokenStream[]");
}
const TokenTree* TokenStream::begin() const { return nullptr; }
const TokenTree* TokenStream::end() const { return nullptr; }
void TokenStream::push(TokenTree) { abort_expansion("not implemented: push"); }
void TokenStream::extend(const TokenStream&) { abort_expansion("not implemented: extend"); }
void TokenStream::extend(std::vector<TokenTree>) { abort_expansion("not implemented: extend"); }
std::string TokenStream::to_string() const { abort_expansion("not implemented: to_string"); }
std::string TokenStream::debug() const { abort_expansion("not implemented: debug"); }
void TokenStream::make_unique() {}
void TokenStream::release() noexcept {}

std::string Group::to_string() const { abort_expansion("not implemented: Group::to_string"); }
std::string Group::debug() const { abort_expansion("not implemented: Group::debug"); }

Ident::Ident(std::string_view text, Span span) : text_(text), span_(span) {}
Ident Ident::from_host(std::string text, Span span) {
  return Ident(Unchecked{}, std::move(text), span);
}
bool Ident::is_raw() const { return false; }
std::string Ident::debug() const { abort_expansion("not implemented: Ident::debug"); }

Punct::Punct(char ch, Spacing spacing) : ch_(ch), spacing_(spacing) {}
std::string Punct::debug() const { abort_expansion("not implemented: Punct::debug"); }

Literal Literal::string(std::string_view) { abort_expansion("not implemented: string"); }
Literal Literal::u32_suffixed(std::uint32_t) { abort_expansion("not implemented: u32"); }
Literal Literal::usize_unsuffixed(std::size_t) { abort_expansion("not implemented: usize"); }
Literal Literal::i64_unsuffixed(std::int64_t) { abort_expansion("not implemented: i64"); }
Literal Literal::from_source(std::string text, Span span) { return Literal(std::move(text), span); }

TokenTree::TokenTree(Group group) : kind_(Kind::Group), group_(std::move(group)) {}
TokenTree::TokenTree(Ident ident) : kind_(Kind::Ident), ident_(std::move(ident)) {}
TokenTree::TokenTree(Punct punct) : kind_(Kind::Punct), punct_(punct) {}
TokenTree::TokenTree(Literal literal) : kind_(Kind::Literal), literal_(std::move(literal)) {}
TokenTree::TokenTree(const TokenTree&) : kind_(Kind::Punct), punct_('.', Spacing::Alone) {
  abort_expansion("not implemented: TokenTree copy");
}
TokenTree::TokenTree(TokenTree&&) noexcept : kind_(Kind::Punct), punct_('.', Spacing::Alone) {}
TokenTree& TokenTree::operator=(const TokenTree&) {
  abort_expansion("not implemented: TokenTree=");
}
TokenTree& TokenTree::operator=(TokenTree&&) noexcept { return *this; }
TokenTree::~TokenTree() {}
Span TokenTree::span() const { abort_expansion("not implemented: TokenTree::span"); }
void TokenTree::set_span(Span) { abort_expansion("not implemented: TokenTree::set_span"); }
std::string TokenTree::to_string() const { abort_expansion("not implemented: to_string"); }
std::string TokenTree::debug() const { abort_expansion("not implemented: debug"); }
void TokenTree::destroy() noexcept {}

bool is_punct_char(char) { abort_expansion("not implemented: is_punct_char"); }

}  // namespace host
