#include "loomkit/utils.h"

#include "host/messages.h"
#include "loomkit/parse/utils.h"

namespace loomkit::utils {

namespace {

// The items inside `prefix(...)`, or nothing when the attribute is another
// one (`other(x)`, `prefix`, `prefix = "x"`, `prefix::x`). Invisible groups
// are looked through at both levels: a macro that forwards `#[$m]` with
// `$m:meta` hands over `#[<kestrum(...)>]`, and `kestrum($m)` or
// `key = $v` wrap the items.
std::optional<host::TokenStream> tagged_items(const host::Group& group, std::string_view prefix) {
  const host::TokenStream inner = parse::splice_invisible(group.stream());
  if (inner.size() < 2) return std::nullopt;
  const host::Ident* name = inner[0].as_ident();
  if (!name || !parse::ident_eq(*name, prefix)) return std::nullopt;
  const host::Group* content = inner[1].as_group();
  if (!content) return std::nullopt;
  return parse::splice_invisible(content->stream());
}

}  // namespace

Result<std::optional<std::vector<ParsedAttribute>>> parse_tagged_attribute(
    const host::Group& group, std::string_view prefix) {
  std::optional<host::TokenStream> content = tagged_items(group, prefix);
  if (!content) return std::optional<std::vector<ParsedAttribute>>{};

  std::vector<ParsedAttribute> items;
  parse::TokenCursor cursor(std::move(*content));
  while (std::optional<host::TokenTree> token = cursor.next()) {
    const host::Ident* key = token->as_ident();
    const host::TokenTree* after = cursor.peek();
    if (key && (!after || after->is_punct(','))) {
      items.push_back(ParsedAttribute{ParsedAttribute::Kind::Flag, *key, std::nullopt});
      cursor.skip();
      continue;
    }
    if (!key || !after->is_punct('='))
      return Error::custom_at(host::text_of(host::Message::ExpectedKey), token->span());
    cursor.skip();

    // A value that is not a literal (`b = c`, `b = true`) has no item to
    // hold it, a KeyValue holding a Literal: it is dropped with its key,
    // unread, and the token after it is read as the next item, so that
    // `b = c, d` fails at the comma. The derive never sees such a key, which
    // reads as absent: `#[kestrum(crate = true)]` is `#[kestrum()]`.
    std::optional<host::TokenTree> value = cursor.next();
    const host::Literal* literal = value ? value->as_literal() : nullptr;
    if (!literal) continue;
    items.push_back(ParsedAttribute{ParsedAttribute::Kind::KeyValue, *key, *literal});
    std::optional<host::TokenTree> separator = cursor.next();
    if (separator && !separator->is_punct(',')) {
      return Error::custom_at_opt_token(host::text_of(host::Message::ExpectedComma),
                                        std::move(separator));
    }
  }
  return std::optional<std::vector<ParsedAttribute>>{std::move(items)};
}

}  // namespace loomkit::utils
