/*
 * Reads an optional Rust visibility off the front of a token cursor and reduces it to public or
 * inherited; a restriction is consumed but not kept. A bare `pub` is tried first, then an
 * invisible group, then a visible `(pub)`. Tokens that form no visibility stay on the cursor and
 * give Inherited, and no branch returns an error.
 */
#include "loomkit/parse/visibility.h"

namespace loomkit::parse {

namespace {

// Tells `pub(crate)` from a tuple field such as `pub (u8, u16)`, whose group is the field's type.
// The first token alone decides, and an empty `()` is turned down before it is indexed.
bool is_restriction(const host::TokenTree& token) {
  const host::Group* group = token.as_group();
  if (!group || group->delimiter() != host::Delimiter::Parenthesis) return false;
  if (group->stream().is_empty()) return false;
  const host::Ident* first = group->stream()[0].as_ident();
  if (!first) return false;
  const std::string& word = first->text();
  return word == "crate" || word == "self" || word == "super" || word == "in";
}

// `pub` or `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in a::b)`.
bool consume_pub(TokenCursor& cursor) {
  const host::TokenTree* token = cursor.peek();
  if (!token || !token->as_ident() || !ident_eq(*token->as_ident(), "pub")) return false;
  cursor.skip();
  const host::TokenTree* restriction = cursor.peek();
  if (restriction && is_restriction(*restriction)) cursor.skip();
  return true;
}

// A `$v:vis` fragment: an invisible group holding a whole visibility or
// nothing at all. Nothing when the group holds anything else.
std::optional<Visibility::Kind> invisible_visibility(const host::Group& group) {
  const host::TokenStream* inner = &group.stream();
  while (inner->size() == 1 && inner->begin()->is_group(host::Delimiter::None)) {
    inner = &inner->begin()->as_group()->stream();
  }
  if (inner->is_empty()) return Visibility::Kind::Inherited;
  TokenCursor cursor(*inner);
  // The peek makes sure the group holds a visibility and nothing more: `pub x` leaves `x` behind
  // and gives nothing.
  if (consume_pub(cursor) && !cursor.peek()) return Visibility::Kind::Public;
  return std::nullopt;
}

bool is_lone_pub(const host::Group& group) {
  const host::TokenStream& inner = group.stream();
  return inner.size() == 1 && inner[0].as_ident() && ident_eq(*inner[0].as_ident(), "pub");
}

}  // namespace

Result<Visibility> Visibility::try_take(TokenCursor& cursor) {
  if (consume_pub(cursor)) return Visibility{Kind::Public};

  const host::TokenTree* token = cursor.peek();
  const host::Group* group = token ? token->as_group() : nullptr;
  if (!group) return Visibility{};
  if (group->delimiter() == host::Delimiter::None) {
    std::optional<Kind> kind = invisible_visibility(*group);
    // The group is not skipped, as it may be a type: `Foo` in an invisible group is still next for
    // the caller.
    if (!kind) return Visibility{};
    cursor.skip();
    return Visibility{*kind};
  }
  // `(pub)` standing for the keyword: the group after it is its restriction.
  if (!is_lone_pub(*group)) return Visibility{};
  cursor.skip();
  const host::TokenTree* restriction = cursor.peek();
  if (restriction && restriction->as_group()) cursor.skip();
  return Visibility{Kind::Public};
}

}  // namespace loomkit::parse
