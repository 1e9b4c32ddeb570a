// The layout of `kestrum-expand --format`: the token stream laid out one item
// per line, indented by braces. Only blanks and line breaks are chosen; the
// text re-lexes as the same tokens.
#include "tools/format.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/tree_walk.h"

namespace kestrum_expand {
namespace {

// A token stream flattened into leaves and group delimiters.
struct Piece {
  enum class Kind { Leaf, Open, Close } kind;
  const host::TokenTree* token = nullptr;  // Leaf
  host::Delimiter delimiter = host::Delimiter::None;
  bool empty = false;    // Open of a group with nothing inside
  bool inline_ = false;  // a short brace group kept on one line: `{ w, h }`
};

// Brace groups of at most this many pieces, without statements or inner
// blocks, stay on their line.
constexpr std::size_t kInlineBracePieces = 12;

bool fits_on_line(const std::vector<Piece>& pieces, std::size_t open) {
  if (pieces.size() - open - 1 > kInlineBracePieces) return false;
  for (std::size_t i = open + 1; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.kind == Piece::Kind::Open && piece.delimiter == host::Delimiter::Brace) return false;
    if (piece.kind == Piece::Kind::Leaf && piece.token->is_punct(';')) return false;
  }
  return true;
}

// The pieces of a stream, a short brace group marked to stay on its line.
class Flattener {
 public:
  void leaf(const host::TokenTree& tree) { pieces_.push_back({Piece::Kind::Leaf, &tree}); }

  bool enter(const host::TokenTree&, const host::Group& group) {
    pieces_.push_back({Piece::Kind::Open, nullptr, group.delimiter(), group.stream().is_empty()});
    open_.push_back(pieces_.size() - 1);
    return true;
  }

  void leave(const host::Group& group) {
    const std::size_t open = open_.back();
    open_.pop_back();
    const bool one_line = group.delimiter() == host::Delimiter::Brace && !pieces_[open].empty &&
                          fits_on_line(pieces_, open);
    pieces_[open].inline_ = one_line;
    pieces_.push_back({Piece::Kind::Close, nullptr, group.delimiter(), false, one_line});
  }

  std::vector<Piece> take() { return std::move(pieces_); }

 private:
  std::vector<Piece> pieces_;
  std::vector<std::size_t> open_;  // the Open pieces of the groups being read
};

std::vector<Piece> flatten(const host::TokenStream& stream) {
  Flattener flattener;
  host::walk_trees(stream, flattener);
  return flattener.take();
}

bool is_punct(const Piece& piece, char ch) {
  return piece.kind == Piece::Kind::Leaf && piece.token->is_punct(ch);
}
bool is_any_punct(const Piece& piece) {
  return piece.kind == Piece::Kind::Leaf && piece.token->as_punct() != nullptr;
}
bool is_ident(const Piece& piece) {
  return piece.kind == Piece::Kind::Leaf && piece.token->as_ident() != nullptr;
}
bool is_joint(const Piece& piece) {
  const host::Punct* punct = piece.kind == Piece::Kind::Leaf ? piece.token->as_punct() : nullptr;
  return punct != nullptr && punct->spacing() == host::Spacing::Joint;
}
bool is_open(const Piece& piece, host::Delimiter delimiter) {
  return piece.kind == Piece::Kind::Open && piece.delimiter == delimiter;
}

// Words after which a `::` path starts a new word: `as ::kestrum::Encode`.
bool is_keyword_before_path(const Piece& piece) {
  static constexpr std::string_view kWords[] = {"as",     "for", "impl", "where", "in", "dyn",
                                                "return", "mut", "let",  "match", "if", "else"};
  for (std::string_view word : kWords) {
    if (piece.token->is_ident(word)) return true;
  }
  return false;
}

// Whether a blank goes between two pieces on one line. Only blanks are
// dropped, never tokens joined into others: what is glued re-lexes as the
// same tokens.
bool needs_blank(const std::vector<Piece>& pieces, std::size_t i) {
  const Piece& prev = pieces[i - 1];
  const Piece& next = pieces[i];
  const bool starts_path = is_punct(next, ':') && is_joint(next) && i + 1 < pieces.size() &&
                           is_punct(pieces[i + 1], ':');
  const bool ends_path =
      is_punct(prev, ':') && i >= 2 && is_punct(pieces[i - 2], ':') && is_joint(pieces[i - 2]);
  if (prev.kind == Piece::Kind::Open || next.kind == Piece::Kind::Close) {
    // `{ w, h }`, `({ x })`
    return (prev.kind == Piece::Kind::Open && prev.inline_) ||
           (next.kind == Piece::Kind::Close && next.inline_);
  }
  if (is_open(next, host::Delimiter::Brace)) return !is_punct(prev, '&');  // `&{ self.x }`
  if (next.kind == Piece::Kind::Open) {
    return !(is_ident(prev) || is_punct(prev, '>') || is_punct(prev, '!') || is_punct(prev, '&') ||
             is_punct(prev, '<') || is_punct(prev, '#'));
  }
  if (is_joint(prev) && is_any_punct(next)) return false;
  if (is_punct(prev, '\'') && is_ident(next)) return false;
  if (ends_path || is_punct(prev, '&') || is_punct(prev, '<')) return false;
  if (starts_path) {
    // `Decode::<C>>::decode` was written joined; `impl<T> ::kestrum` was not.
    return !((is_punct(prev, '>') && is_joint(prev)) ||
             (is_ident(prev) && !is_keyword_before_path(prev)));
  }
  if (is_punct(next, ':')) return is_any_punct(prev);
  if (is_punct(next, ',') || is_punct(next, ';') || is_punct(next, '?')) return false;
  if (is_punct(next, '.')) return prev.kind == Piece::Kind::Leaf && prev.token->as_literal();
  if (is_punct(prev, '.')) return false;
  if ((is_punct(next, '!') || is_punct(next, '<')) && is_ident(prev)) return false;
  // Never join `=` or `-` with a `>` into another operator.
  if (is_punct(next, '>')) return is_punct(prev, '=') || is_punct(prev, '-');
  return true;
}

std::string_view delimiter_text(host::Delimiter delimiter, bool open) {
  switch (delimiter) {
    case host::Delimiter::Parenthesis:
      return open ? "(" : ")";
    case host::Delimiter::Brace:
      return open ? "{" : "}";
    case host::Delimiter::Bracket:
      return open ? "[" : "]";
    case host::Delimiter::None:
      break;
  }
  return "";
}

class Layout {
 public:
  std::string take() && { return std::move(out_); }

  void newline() {
    if (!at_line_start_) out_ += '\n';
    at_line_start_ = true;
  }
  void write(std::string_view text, bool blank) {
    if (at_line_start_) {
      out_.append(4 * depth, ' ');
    } else if (blank) {
      out_ += ' ';
    }
    out_ += text;
    at_line_start_ = false;
  }
  std::size_t depth = 0;

 private:
  std::string out_;
  bool at_line_start_ = true;
};

// A leaf's text, as the printer writes it alone, without a string of its own.
void write_leaf(Layout& layout, const host::TokenTree& leaf, bool blank) {
  if (const host::Punct* punct = leaf.as_punct()) {
    const char ch = punct->ch();
    layout.write(std::string_view(&ch, 1), blank);
  } else if (const host::Ident* ident = leaf.as_ident()) {
    layout.write(ident->text(), blank);
  } else {
    layout.write(leaf.as_literal()->text(), blank);
  }
}

// Tracks `<...>` nesting inside one group, so that the commas of generic
// arguments do not end lines. `->` and `=>` are no brackets.
void count_angles(const std::vector<Piece>& pieces, std::size_t i, int& depth) {
  if (is_punct(pieces[i], '<')) ++depth;
  const bool arrow = i > 0 && is_joint(pieces[i - 1]) &&
                     (is_punct(pieces[i - 1], '-') || is_punct(pieces[i - 1], '='));
  if (is_punct(pieces[i], '>') && !arrow && depth > 0) --depth;
}

}  // namespace

// Brace groups open a new indented line; `;` and `,` directly inside them end
// the line (not the commas of generic arguments); so do the closing braces of
// items and blocks.
std::string format(const host::TokenStream& stream) {
  std::vector<Piece> pieces = flatten(stream);
  struct Open {
    host::Delimiter delimiter;
    bool inline_;
    int angles;
    bool attribute;  // the brackets of `#[...]`
  };
  std::vector<Open> open{{host::Delimiter::None, false, 0, false}};  // the top level is no brace
  Layout layout;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const bool blank = i > 0 && needs_blank(pieces, i);
    switch (piece.kind) {
      case Piece::Kind::Leaf: {
        write_leaf(layout, *piece.token, blank);
        Open& group = open.back();
        count_angles(pieces, i, group.angles);
        const bool ends_line = is_punct(piece, ';') || (is_punct(piece, ',') && group.angles == 0);
        if (group.delimiter == host::Delimiter::Brace && !group.inline_ && ends_line) {
          layout.newline();
        }
        break;
      }
      case Piece::Kind::Open:
        if (piece.delimiter == host::Delimiter::Brace && piece.empty) {
          layout.write("{}", blank);
          ++i;  // its Close
          break;
        }
        open.push_back(
            {piece.delimiter, piece.inline_, 0,
             piece.delimiter == host::Delimiter::Bracket && i > 0 && is_punct(pieces[i - 1], '#')});
        layout.write(delimiter_text(piece.delimiter, true), blank);
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          ++layout.depth;
          layout.newline();
        }
        break;
      case Piece::Kind::Close: {
        const bool attribute = open.back().attribute;
        open.pop_back();
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          --layout.depth;
          layout.newline();
        }
        layout.write(delimiter_text(piece.delimiter, false), blank);
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          const bool continues = i + 1 < pieces.size() &&
                                 (is_punct(pieces[i + 1], ',') || is_punct(pieces[i + 1], ';') ||
                                  is_punct(pieces[i + 1], '.') || is_punct(pieces[i + 1], '?') ||
                                  pieces[i + 1].kind == Piece::Kind::Close);
          if (!continues) layout.newline();
        }
        // An outer attribute has a line of its own, above its item.
        if (attribute && !open.back().inline_ &&
            open.back().delimiter != host::Delimiter::Parenthesis &&
            open.back().delimiter != host::Delimiter::Bracket) {
          layout.newline();
        }
        break;
      }
    }
  }
  layout.newline();
  return std::move(layout).take();
}

}  // namespace kestrum_expand
