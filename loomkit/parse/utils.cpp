#include "loomkit/parse/utils.h"

#include <string>
#include <utility>
#include <vector>

#include "host/messages.h"
#include "host/tree_walk.h"

namespace loomkit::parse {

host::Punct assume_punct(std::optional<host::TokenTree> token) {
  if (token && token->as_punct()) return *token->as_punct();
  host::abort_expansion(host::message(host::Message::Unreachable));
}

const host::TokenTree& look_through_invisible(const host::TokenTree& token) {
  const host::TokenTree* current = &token;
  while (const host::Group* group = current->as_group()) {
    if (group->delimiter() != host::Delimiter::None || group->stream().size() != 1) break;
    current = &group->stream()[0];
  }
  return *current;
}

std::optional<host::Ident> consume_ident(TokenCursor& cursor) {
  const host::TokenTree* token = cursor.peek();
  if (!token) return std::nullopt;
  const host::Ident* ident = look_through_invisible(*token).as_ident();
  // A visible group of exactly one identifier counts as well: `(Foo)`.
  if (!ident) {
    const host::Group* group = token->as_group();
    if (group && group->stream().size() == 1) ident = group->stream()[0].as_ident();
  }
  if (!ident) return std::nullopt;
  host::Ident result = *ident;
  cursor.skip();
  return result;
}

host::TokenStream splice_invisible(const host::TokenStream& stream) {
  bool invisible = false;
  for (const host::TokenTree& tree : stream)
    invisible = invisible || tree.is_group(host::Delimiter::None);
  if (!invisible) return stream;  // shared, as most attributes are
  // Every tree but the invisible groups, which are opened in their place.
  struct Splicer {
    host::TokenStream out;
    void leaf(const host::TokenTree& tree) { out.push(tree); }
    bool enter(const host::TokenTree& tree, const host::Group& group) {
      if (group.delimiter() == host::Delimiter::None) return true;
      out.push(tree);
      return false;
    }
    void leave(const host::Group&) {}
  };
  Splicer splicer;
  host::walk_trees(stream, splicer);
  return std::move(splicer.out);
}

void TokenCursor::open_invisible() {
  const host::TokenTree* token = peek();
  if (!token || !token->is_group(host::Delimiter::None)) return;
  host::TokenStream opened = splice_invisible(token->as_group()->stream());
  for (std::size_t i = position_ + 1; i < stream_.size(); ++i) opened.push(stream_[i]);
  stream_ = std::move(opened);
  position_ = 0;
}

bool ident_eq(const host::Ident& ident, std::string_view text) { return ident.text() == text; }

namespace {

// `['{', ';']`: the stop list as the error message shows it.
std::string debug_stops(std::string_view stops) {
  std::string text = "[";
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) text += ", ";
    text += '\'';
    text += stops[i];
    text += '\'';
  }
  text += ']';
  return text;
}

// The group delimiter a stop character stands for, if any.
std::optional<host::Delimiter> stop_delimiter(char stop) {
  switch (stop) {
    case '(':
      return host::Delimiter::Parenthesis;
    case '[':
      return host::Delimiter::Bracket;
    case '{':
      return host::Delimiter::Brace;
    default:
      return std::nullopt;
  }
}

bool group_is_stop(const host::Group& group, std::string_view stops) {
  for (char stop : stops) {
    if (stop_delimiter(stop) == group.delimiter()) return true;
  }
  return false;
}

bool ends_with_punct(const TokenList& list, char ch) {
  return !list.is_empty() && list[list.size() - 1].is_punct(ch);
}

}  // namespace

// Parentheses, brackets and braces only ever arrive as groups (a Punct cannot
// hold them), so the only brackets that nest at this level are `<` and `>`,
// and a depth count is all the bookkeeping needed.
Result<TokenList> read_tokens_until_punct(TokenCursor& cursor, std::string_view stops) {
  TokenList result;
  std::size_t angle_depth = 0;
  while (const host::TokenTree* token = cursor.peek()) {
    if (const host::Group* group = token->as_group()) {
      if (angle_depth == 0 && group_is_stop(*group, stops)) break;
    } else if (const host::Punct* punct = token->as_punct()) {
      const char ch = punct->ch();
      const bool at_top = angle_depth == 0;
      if (ch == '>' && ends_with_punct(result, '-')) {
        // `->`: an arrow, never a closing bracket.
      } else if (ch == '<') {
        ++angle_depth;
      } else if (ch == '>' && !at_top) {
        --angle_depth;
      } else if (at_top && stops.find(ch) != std::string_view::npos) {
        break;
      } else if (ch == '>') {
        return Error::invalid_rust_syntax(
            punct->span(), host::message(host::Message::ExpectOneOfStops,
                                         {debug_stops(stops), std::string_view(&ch, 1)}));
      }
    }
    result.push(*token);
    cursor.skip();
  }
  return result;
}

}  // namespace loomkit::parse
