// The cursor every parser walks with, and the helpers it rests on.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/token.h"
#include "loomkit/error.h"

namespace loomkit::parse {

// A piece of source the parser keeps verbatim (a type, a bound, a
// where-clause), with its spans. A stream, so copies are cheap.
using TokenList = host::TokenStream;

// A cursor over the top-level trees of one stream with one token of
// look-ahead. A group is one token; enter it with a new cursor over
// `group.stream()`.
class TokenCursor {
 public:
  explicit TokenCursor(host::TokenStream stream) : stream_(std::move(stream)) {}

  // The next tree without consuming it, or null at the end.
  const host::TokenTree* peek() const {
    return position_ < stream_.size() ? &stream_[position_] : nullptr;
  }
  // Takes the next tree (a copy, cheap), or nothing at the end, again and again.
  std::optional<host::TokenTree> next() {
    if (position_ >= stream_.size()) return std::nullopt;
    return stream_[position_++];
  }
  // True when the next tree is the punctuation `ch`.
  bool peek_punct(char ch) const {
    const host::TokenTree* token = peek();
    return token && token->is_punct(ch);
  }
  // Consumes the next tree without copying it.
  void skip() {
    if (position_ < stream_.size()) ++position_;
  }
  // When the next tree is an invisible group, puts its contents in its
  // place, so that a macro_rules! fragment of several tokens (`$lt:lifetime`
  // arrives as `'a` in one) reads as if written out.
  void open_invisible();

 private:
  host::TokenStream stream_;
  std::size_t position_ = 0;
};

// `token` was just peeked and is known to be punctuation: returns it as a
// Punct, whatever its character (the caller has compared that already).
// Anything but punctuation, the end included, aborts with "internal error:
// entered unreachable code".
host::Punct assume_punct(std::optional<host::TokenTree> token);

// `Foo`, or `Foo` wrapped in a group of one token (an invisible group from a
// macro_rules! expansion). Anything else: nothing, and nothing is consumed.
std::optional<host::Ident> consume_ident(TokenCursor& cursor);

// The token inside any number of invisible (None-delimited) groups that
// each hold exactly one token, as a macro_rules! fragment arrives; `token`
// itself when it is not such a group.
const host::TokenTree& look_through_invisible(const host::TokenTree& token);

// `stream` with the contents of every invisible group spliced in its place,
// at any depth of invisible groups; visible groups stay whole. Inside an
// attribute's brackets, where `$m:meta` and `$v:literal` arrive wrapped.
host::TokenStream splice_invisible(const host::TokenStream& stream);

// True when the identifier's text form equals `text`; `r#type` is not "type".
bool ident_eq(const host::Ident& ident, std::string_view text);

// `Vec<(u8, u16)>, next` with stops {','} reads `Vec < (u8, u16) >`.
// Collects trees up to the first stop character at angle-bracket depth zero;
// `(`, `[`, `{` in `stops` stand for groups of that delimiter.
Result<TokenList> read_tokens_until_punct(TokenCursor& cursor, std::string_view stops);

}  // namespace loomkit::parse
