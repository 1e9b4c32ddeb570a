// The layout of `kestrum-expand --format`: the token stream laid out one item
// per line, indented by braces. Only blanks and line breaks are chosen; the
// text re-lexes as the same tokens.
#include "tools/format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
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

// The width past which a line is broken, as rustfmt's default.
constexpr std::size_t kMaxWidth = 100;
// Breaks nested within one line past this many stay unbroken: a type nested
// a thousand deep would otherwise take a thousand levels of indentation.
constexpr std::size_t kMaxBreakDepth = 8;

// One token of a line being laid out, with what breaking it needs to know.
struct LineToken {
  enum class Kind { Leaf, Open, Close };
  // The words the layout breaks lines at.
  enum class Word { None, Where, Impl, For };
  std::string_view text;
  bool blank = false;  // a blank before it, unless it starts a line
  Kind kind = Kind::Leaf;
  Word word = Word::None;
  int angle = 0;          // +1 for a `<` of generics, -1 for its `>`, else 0
  bool breaks = false;    // `(` or `[`, whose contents may go on lines of their own
  bool generics = false;  // a `<` after a name (`Vec<`, `::<`, `impl<`), not `<T as Trait>`
  bool is_comma = false;
  bool is_brace = false;  // `{`
};

// Writes lines of tokens; a line is held until it ends, then laid out as
// rustfmt would: a where clause on lines of its own (`where`, a predicate a
// line, the body's `{` alone); an impl header wider than kMaxWidth broken
// before `for`, then in its generic parameters; any other line wider than
// kMaxWidth broken inside its first parenthesised or bracketed group, an item
// a line, or inside generic arguments where what comes before that group is
// itself too wide.
class Layout {
 public:
  std::string take() && { return std::move(out_); }

  void newline() {
    if (line_.empty()) return;
    lay_out(line_.size());
    line_.clear();
  }
  void write(LineToken token) {
    if (line_.empty()) line_depth_ = depth;
    line_.push_back(token);
  }
  std::size_t depth = 0;

  // A line that `brace` would take past the width while groups it opened
  // are still open, as `Err(Path {`: written up to the `(` of the first of
  // them, what follows held as the start of a line a stop in. Gives how many
  // of the line's open groups opened after that one, or nothing where no
  // such break helps.
  std::optional<std::size_t> break_before_block(const LineToken& brace) {
    if (line_.empty()) return std::nullopt;
    const std::size_t with_brace =
        width({0, line_.size(), line_depth_, 0}) + (brace.blank ? 1 : 0) + brace.text.size();
    if (with_brace <= kMaxWidth) return std::nullopt;
    std::vector<std::size_t> unclosed;
    for (std::size_t i = 0; i < line_.size(); ++i) {
      if (line_[i].kind == LineToken::Kind::Open) unclosed.push_back(i);
      if (line_[i].kind == LineToken::Kind::Close && !unclosed.empty()) unclosed.pop_back();
    }
    for (std::size_t j = 0; j < unclosed.size(); ++j) {
      const std::size_t open = unclosed[j];
      if (!line_[open].breaks) continue;
      if (!fits({0, open + 1, line_depth_, 0})) return std::nullopt;
      lay_out(open + 1);
      line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(open + 1));
      line_depth_ = depth + 1;
      return unclosed.size() - 1 - j;
    }
    return std::nullopt;
  }

 private:
  // A run of the held line, [begin, end), to write at `depth`, after
  // `breaks` breaks within the line.
  struct Run {
    std::size_t begin, end, depth, breaks;
  };

  // Writes the held line's first `end` tokens. Without recursion: a line's
  // runs are taken from a stack, each written or split into smaller runs.
  void lay_out(std::size_t end) {
    std::vector<Run> stack{{0, end, line_depth_, 0}};
    while (!stack.empty()) {
      const Run run = stack.back();
      stack.pop_back();
      const std::size_t first_split = stack.size();
      if (run.breaks < kMaxBreakDepth && !split_where(run, stack) && !fits(run)) {
        split_wide(run, stack);
      }
      if (stack.size() == first_split) {
        write_run(run);
      } else {
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first_split), stack.end());
      }
    }
  }

  // The ways of breaking a run too wide for its line, the first that applies.
  void split_wide(const Run& run, std::vector<Run>& out) const {
    if (split_impl_header(run, out)) return;
    if (split_group(run, out, /*head_must_fit=*/true)) return;
    if (split_generics(run, out)) return;
    split_group(run, out, /*head_must_fit=*/false);
  }

  std::size_t width(const Run& run) const {
    std::size_t columns = 4 * run.depth;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      columns += line_[i].text.size() + (i > run.begin && line_[i].blank ? 1 : 0);
    }
    return columns;
  }
  bool fits(const Run& run) const { return width(run) <= kMaxWidth; }

  // The run [begin, end) at `depth`, one break further into `outer`'s line.
  static Run part(const Run& outer, std::size_t begin, std::size_t end, std::size_t depth) {
    return {begin, end, depth, outer.breaks + 1};
  }

  // The commas of `run` at its own level (not inside a group or `<...>`)
  // end its items: the items pushed as runs at `depth`.
  void push_items(std::size_t begin, std::size_t end, const Run& outer, std::size_t depth,
                  std::vector<Run>& out) const {
    int nesting = 0;
    std::size_t item = begin;
    for (std::size_t i = begin; i < end; ++i) {
      nesting = nest(nesting, line_[i]);
      if (nesting == 0 && line_[i].is_comma) {
        out.push_back(part(outer, item, i + 1, depth));
        item = i + 1;
      }
    }
    if (item < end) out.push_back(part(outer, item, end, depth));
  }

  // The nesting within a line after `token`, from `nesting` before it: a
  // group closed that opened on an earlier line brings the line back to its
  // own level, not below it.
  static int nest(int nesting, const LineToken& token) {
    int change = token.angle;
    if (token.kind == LineToken::Kind::Open) change = 1;
    if (token.kind == LineToken::Kind::Close) change = -1;
    return std::max(0, nesting + change);
  }

  // `head where A, B {` as `head`, `where`, `A,` and `B` a stop in, `{`.
  bool split_where(const Run& run, std::vector<Run>& out) const {
    int nesting = 0;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      nesting = nest(nesting, line_[i]);
      if (nesting != 0 || line_[i].word != LineToken::Word::Where || i == run.begin) continue;
      const bool brace = line_[run.end - 1].is_brace && run.end - 1 > i;
      const std::size_t predicates_end = brace ? run.end - 1 : run.end;
      out.push_back(part(run, run.begin, i, run.depth));
      out.push_back(part(run, i, i + 1, run.depth));
      push_items(i + 1, predicates_end, run, run.depth + 1, out);
      if (brace) out.push_back(part(run, run.end - 1, run.end, run.depth));
      return true;
    }
    return false;
  }

  // `impl<P> Trait for Type {` as rustfmt lays out a header too wide for its
  // line: `for Type` on a line of its own a stop in; where `impl<P> Trait`
  // is still too wide, `Trait for Type` a stop in below `impl<P>`; where
  // `impl<P>` is, a parameter a line and `> Trait for Type` below them. The
  // body's `{` then stands alone.
  bool split_impl_header(const Run& run, std::vector<Run>& out) const {
    if (line_[run.begin].word != LineToken::Word::Impl) return false;
    const bool brace = line_[run.end - 1].is_brace && run.end - 1 > run.begin;
    const std::size_t header_end = brace ? run.end - 1 : run.end;
    const std::size_t for_at = level_word(run.begin, header_end, LineToken::Word::For);
    const bool has_params = run.begin + 1 < header_end && line_[run.begin + 1].generics;
    const std::size_t params_close =
        has_params ? closing_angle(run.begin + 1, header_end) : header_end;
    if (for_at == header_end && params_close == header_end) return false;  // `impl Type`
    if (for_at != header_end &&
        (params_close == header_end || fits(part(run, run.begin, for_at, run.depth)))) {
      out.push_back(part(run, run.begin, for_at, run.depth));
      out.push_back(part(run, for_at, header_end, run.depth + 1));
    } else if (fits(part(run, run.begin, params_close + 1, run.depth))) {
      out.push_back(part(run, run.begin, params_close + 1, run.depth));
      push_trait_for(part(run, params_close + 1, header_end, run.depth + 1), for_at, run.depth + 1,
                     out);
    } else {
      out.push_back(part(run, run.begin, run.begin + 2, run.depth));
      push_items(run.begin + 2, params_close, run, run.depth + 1, out);
      push_trait_for(part(run, params_close, header_end, run.depth), for_at, run.depth + 1, out);
    }
    if (brace) out.push_back(part(run, run.end - 1, run.end, run.depth));
    return true;
  }

  // `Trait for Type` of an impl header, as one run where it fits, else with
  // `for Type` on a line of its own at `for_depth`.
  void push_trait_for(const Run& run, std::size_t for_at, std::size_t for_depth,
                      std::vector<Run>& out) const {
    if (fits(run) || for_at <= run.begin || for_at >= run.end) {
      out.push_back(run);
      return;
    }
    out.push_back({run.begin, for_at, run.depth, run.breaks});
    out.push_back({for_at, run.end, for_depth, run.breaks});
  }

  // `head(a, b) tail` as `head(`, `a,` and `b` a stop in, `) tail`, at the
  // first `(` or `[` of the run's own level that closes within it; with
  // `head_must_fit`, only where `head(` fits its line.
  bool split_group(const Run& run, std::vector<Run>& out, bool head_must_fit) const {
    int nesting = 0;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const int before = nesting;
      nesting = nest(nesting, line_[i]);
      if (before != 0 || !line_[i].breaks) continue;
      const std::size_t close = closing(i, run.end);
      if (close == i + 1 || close == run.end) continue;  // empty, or closed on a later line
      if (head_must_fit && !fits(part(run, run.begin, i + 1, run.depth))) return false;
      push_split(run, i, close, out);
      return true;
    }
    return false;
  }

  // A run whose first group opens past its line's width, as
  // `<X as Trait::<A>>::f(x)`: broken inside the generic arguments before
  // that group, the outermost ones whose `<` fits the line, the last of
  // those (rustfmt breaks a path in its last segment):
  // `<X as Trait::<`, `A` a stop in, `>>::f(x)`.
  bool split_generics(const Run& run, std::vector<Run>& out) const {
    const std::size_t limit = first_group(run);
    int nesting = 0;
    int best_nesting = 0;
    std::size_t best = limit;
    for (std::size_t i = run.begin; i < limit; ++i) {
      const int before = nesting;
      nesting = nest(nesting, line_[i]);
      if (!line_[i].generics || (best != limit && before > best_nesting)) continue;
      const std::size_t close = closing_angle(i, run.end);
      if (close == i + 1 || close == run.end || !fits(part(run, run.begin, i + 1, run.depth))) {
        continue;
      }
      best = i;
      best_nesting = before;
    }
    if (best == limit) return false;
    push_split(run, best, closing_angle(best, run.end), out);
    return true;
  }

  // `head<open> items <close> tail` as `head<open>`, the items a stop in,
  // `<close> tail`.
  void push_split(const Run& run, std::size_t open, std::size_t close,
                  std::vector<Run>& out) const {
    out.push_back(part(run, run.begin, open + 1, run.depth));
    push_items(open + 1, close, run, run.depth + 1, out);
    out.push_back(part(run, close, run.end, run.depth));
  }

  // The first `(` or `[` of the run's own level, or its end.
  std::size_t first_group(const Run& run) const {
    int nesting = 0;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const int before = nesting;
      nesting = nest(nesting, line_[i]);
      if (before == 0 && line_[i].breaks) return i;
    }
    return run.end;
  }

  // The first `word` of [begin, end) outside groups and `<...>`, or `end`.
  std::size_t level_word(std::size_t begin, std::size_t end, LineToken::Word word) const {
    int nesting = 0;
    for (std::size_t i = begin; i < end; ++i) {
      nesting = nest(nesting, line_[i]);
      if (nesting == 0 && line_[i].word == word) return i;
    }
    return end;
  }

  // The Close of the group opened at `open`, or `end` when the line holds none.
  std::size_t closing(std::size_t open, std::size_t end) const {
    int groups = 0;
    for (std::size_t i = open; i < end; ++i) {
      if (line_[i].kind == LineToken::Kind::Open) ++groups;
      if (line_[i].kind == LineToken::Kind::Close && --groups == 0) return i;
    }
    return end;
  }

  // The `>` that closes the `<` at `open`, or `end` when the line holds none
  // before the group around it closes.
  std::size_t closing_angle(std::size_t open, std::size_t end) const {
    int nesting = 0;
    for (std::size_t i = open; i < end; ++i) {
      const int before = nesting;
      nesting = nest(nesting, line_[i]);
      if (before == 1 && nesting == 0 && i > open) return line_[i].angle < 0 ? i : end;
    }
    return end;
  }

  void write_run(const Run& run) {
    out_.append(4 * run.depth, ' ');
    for (std::size_t i = run.begin; i < run.end; ++i) {
      if (i > run.begin && line_[i].blank) out_ += ' ';
      out_ += line_[i].text;
    }
    out_ += '\n';
  }

  std::string out_;
  std::vector<LineToken> line_;
  std::size_t line_depth_ = 0;
};

// The text of a one-character punctuation, kept for as long as the layout.
std::string_view one_char(char ch) {
  static const std::array<char, 256> kChars = [] {
    std::array<char, 256> chars{};
    for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<char>(i);
    return chars;
  }();
  return {&kChars[static_cast<unsigned char>(ch)], 1};
}

// A leaf's text, as the printer writes it alone, without a string of its own.
std::string_view leaf_text(const host::TokenTree& leaf) {
  if (const host::Punct* punct = leaf.as_punct()) return one_char(punct->ch());
  if (const host::Ident* ident = leaf.as_ident()) return ident->text();
  return leaf.as_literal()->text();
}

// Tracks `<...>` nesting inside one group, so that the commas of generic
// arguments do not end lines; gives the change, +1 or -1 or 0. `->` and `=>`
// are no brackets.
int count_angles(const std::vector<Piece>& pieces, std::size_t i, int& depth) {
  if (is_punct(pieces[i], '<')) {
    ++depth;
    return 1;
  }
  const bool arrow = i > 0 && is_joint(pieces[i - 1]) &&
                     (is_punct(pieces[i - 1], '-') || is_punct(pieces[i - 1], '='));
  if (is_punct(pieces[i], '>') && !arrow && depth > 0) {
    --depth;
    return -1;
  }
  return 0;
}

LineToken::Word word_of(const host::TokenTree& leaf) {
  if (leaf.is_ident("where")) return LineToken::Word::Where;
  if (leaf.is_ident("impl")) return LineToken::Word::Impl;
  if (leaf.is_ident("for")) return LineToken::Word::For;
  return LineToken::Word::None;
}

// Whether the `<` at `i` opens generics after a name (`Vec<`, `Vec::<`,
// `impl<`), not a qualified path (`<T as Trait>`).
bool opens_generics(const std::vector<Piece>& pieces, std::size_t i) {
  if (i == 0) return false;
  const Piece& prev = pieces[i - 1];
  return is_ident(prev) ||
         (is_punct(prev, ':') && i >= 2 && is_punct(pieces[i - 2], ':') && is_joint(pieces[i - 2]));
}

LineToken leaf_token(const std::vector<Piece>& pieces, std::size_t i, bool blank, int angle) {
  const Piece& piece = pieces[i];
  LineToken token{leaf_text(*piece.token), blank};
  token.word = word_of(*piece.token);
  token.angle = angle;
  token.generics = angle > 0 && opens_generics(pieces, i);
  token.is_comma = piece.token->is_punct(',');
  return token;
}

LineToken group_token(const Piece& piece, bool open, bool blank) {
  LineToken token{delimiter_text(piece.delimiter, open), blank,
                  open ? LineToken::Kind::Open : LineToken::Kind::Close};
  token.breaks = open && (piece.delimiter == host::Delimiter::Parenthesis ||
                          piece.delimiter == host::Delimiter::Bracket);
  token.is_brace = open && piece.delimiter == host::Delimiter::Brace;
  return token;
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
    bool attribute;       // the brackets of `#[...]`
    bool broken = false;  // its contents on lines of their own, its close on the next
  };
  std::vector<Open> open{{host::Delimiter::None, false, 0, false}};  // the top level is no brace
  Layout layout;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const bool blank = i > 0 && needs_blank(pieces, i);
    switch (piece.kind) {
      case Piece::Kind::Leaf: {
        Open& group = open.back();
        layout.write(leaf_token(pieces, i, blank, count_angles(pieces, i, group.angles)));
        const bool ends_line = is_punct(piece, ';') || (is_punct(piece, ',') && group.angles == 0);
        if (group.delimiter == host::Delimiter::Brace && !group.inline_ && ends_line) {
          layout.newline();
        }
        break;
      }
      case Piece::Kind::Open:
        if (piece.delimiter == host::Delimiter::Brace && piece.empty) {
          layout.write({"{}", blank});
          ++i;  // its Close
          break;
        }
        open.push_back(
            {piece.delimiter, piece.inline_, 0,
             piece.delimiter == host::Delimiter::Bracket && i > 0 && is_punct(pieces[i - 1], '#')});
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          // The groups the line leaves open are the innermost of `open`,
          // below this brace's own entry.
          while (const auto after = layout.break_before_block(group_token(piece, true, blank))) {
            if (*after + 2 >= open.size()) break;  // not reached: each is in `open`
            open[open.size() - 2 - *after].broken = true;
            ++layout.depth;
          }
        }
        layout.write(group_token(piece, true, blank));
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          ++layout.depth;
          layout.newline();
        }
        break;
      case Piece::Kind::Close: {
        const bool attribute = open.back().attribute;
        const bool broken = open.back().broken;
        open.pop_back();
        if (broken) {
          --layout.depth;
          layout.newline();
        }
        if (piece.delimiter == host::Delimiter::Brace && !piece.inline_) {
          --layout.depth;
          layout.newline();
        }
        layout.write(group_token(piece, false, blank));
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
