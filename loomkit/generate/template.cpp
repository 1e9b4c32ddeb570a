// Templates filled as text, and lexed once to be filled on tokens.
#include "loomkit/generate/template.h"

#include "host/lexer.h"
#include "host/operators.h"
#include "host/tree_walk.h"
#include "host/unicode.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace loomkit::generate {
namespace {

using host::Delimiter;
using host::Spacing;
using host::TokenTree;

constexpr std::size_t kNone = std::string_view::npos;

// One `{}` or `{N}` of a template: text[begin, end), filled by argument `arg`.
struct Placeholder {
  std::size_t begin = kNone;
  std::size_t end = kNone;
  std::size_t arg = 0;
};

// The first placeholder at or after text[from], counting `implicit` on for
// each `{}`; begin is kNone when there is none.
Placeholder find_placeholder(std::string_view text, std::size_t from, std::size_t& implicit) {
  for (std::size_t i = text.find('{', from); i != kNone; i = text.find('{', i + 1)) {
    std::size_t close = i + 1;
    std::size_t index = 0;
    while (close < text.size() && host::unicode::is_ascii_digit(text[close])) {
      index = index * 10 + static_cast<std::size_t>(text[close] - '0');
      ++close;
    }
    if (close == text.size() || text[close] != '}') continue;
    return {i, close + 1, close == i + 1 ? implicit++ : index};
  }
  return {};
}

std::vector<Placeholder> placeholders_of(std::string_view text) {
  std::vector<Placeholder> found;
  std::size_t implicit = 0;
  for (Placeholder p = find_placeholder(text, 0, implicit); p.begin != kNone;
       p = find_placeholder(text, p.end, implicit)) {
    found.push_back(p);
  }
  return found;
}

// The identifier each placeholder is lexed as while the template is read:
// `__loomkit_hole_0_`, `__loomkit_hole_1_`, ... in the order of the text. No
// template writes an identifier that starts so.
constexpr std::string_view kHoleMarkerPrefix = "__loomkit_hole_";

std::string hole_marker(std::size_t position) {
  return std::string(kHoleMarkerPrefix) + std::to_string(position) + "_";
}

inline bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

using host::lexer::SimpleText;

// The tokens of a simple value: one, or two for each `::` of a path and one
// for each of its identifiers.
std::size_t token_count(std::string_view value, SimpleText kind) {
  if (kind != SimpleText::Path) return 1;
  std::size_t count = 1;
  for (const char c : value) count += c == ':';
  return value[0] == ':' ? count : count + 1;
}

}  // namespace

std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
  return fill(text, args.begin(), args.size());
}

std::string fill(std::string_view text, const std::string_view* args, std::size_t count) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t implicit = 0;
  std::size_t copied = 0;  // text[copied, p.begin) is still to be copied
  for (Placeholder p = find_placeholder(text, 0, implicit); p.begin != kNone;
       p = find_placeholder(text, p.end, implicit)) {
    out.append(text, copied, p.begin - copied);
    if (p.arg < count) out += args[p.arg];
    copied = p.end;
  }
  out.append(text, copied);
  return out;
}

Template::Template(std::string_view text) noexcept : text_(text) {
  // Out of memory here only costs speed: the template is filled as text.
  try {
    on_tokens_ = build();
  } catch (...) {
    on_tokens_ = false;
  }
  if (!on_tokens_) {
    pieces_.clear();
    leaves_.clear();
  }
}

Template::~Template() = default;
Template::Template(const Template& other) = default;
Template& Template::operator=(const Template& other) = default;

namespace {

using Before = Template::Before;

// What the text has right before the placeholder at `index`, or nothing
// when a value there could merge with it in a way tokens cannot show.
std::optional<Before> class_before(std::string_view text, const std::vector<Placeholder>& holes,
                                   std::size_t index) {
  const std::size_t begin = holes[index].begin;
  if (begin == 0) return Before::Separator;
  if (index > 0 && holes[index - 1].end == begin) return std::nullopt;  // `{}{}`
  const char c = text[begin - 1];
  if (host::unicode::is_ascii_whitespace(c) || is_delimiter(c)) return Before::Separator;
  if (c == '\'') return Before::Quote;
  if (host::is_operator_char(c)) return Before::Punct;
  return std::nullopt;  // an identifier character: `x{}` would lex as one word
}

// The punctuation right after the placeholder at `index`, 0 for nothing,
// white space or a delimiter, or nothing for anything a value's last token
// could run into (an identifier character, a quote, the `#` of a reserved
// prefix).
std::optional<char> class_after(std::string_view text, const std::vector<Placeholder>& holes,
                                std::size_t index) {
  const std::size_t end = holes[index].end;
  if (end == text.size()) return '\0';
  if (index + 1 < holes.size() && holes[index + 1].begin == end) return std::nullopt;
  const char c = text[end];
  if (host::unicode::is_ascii_whitespace(c) || is_delimiter(c)) return '\0';
  if (host::is_operator_char(c) && c != '#') return c;
  return std::nullopt;
}

// Whether a value of `kind` may fill a hole: what it lexes as alone,
// followed by the text after the hole, lexes as the two apart, and the same
// holds for the text before it (a punctuation there turns Joint before `::`,
// below). Only simple values are spliced: their tokens are plain, and none
// ends in a punctuation whose spacing the text after it would decide.
bool fits(Before before, char after, SimpleText kind) {
  if (kind == SimpleText::None) return false;
  if (before == Before::Quote && kind != SimpleText::Ident) return false;  // `'{}`: a lifetime
  if (after == '.' && kind == SimpleText::Integer) return false;           // `0.` and `0.5`
  return true;
}

}  // namespace

bool Template::follows_its_token(const Piece& hole) const {
  if (hole.before == Before::Separator) return true;
  if (pieces_.empty() || pieces_.back().kind != Piece::Kind::Leaf) return false;
  const TokenTree& last = leaves_[pieces_.back().leaf_index()];
  if (hole.before == Before::Quote) return last.is_punct('\'');
  if (last.kind() != TokenTree::Kind::Punct) return false;
  // `1.{}`: the `.` may join a number before it once a digit follows.
  if (!last.is_punct('.') || pieces_.size() < 2) return true;
  const Piece& previous = pieces_[pieces_.size() - 2];
  return previous.kind != Piece::Kind::Leaf ||
         leaves_[previous.leaf_index()].kind() != TokenTree::Kind::Literal;
}

// Lexes the text with each placeholder replaced by its marker, then flattens
// the trees into pieces, checking that each marker stands alone where its
// placeholder was and that the token before it is the one the text shows.
bool Template::build() {
  const std::vector<Placeholder> holes = placeholders_of(text_);
  std::vector<Piece> hole_pieces;
  std::string marked;
  marked.reserve(text_.size() + 20 * holes.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const std::optional<Before> before = class_before(text_, holes, i);
    const std::optional<char> after = class_after(text_, holes, i);
    if (!before || !after || holes[i].arg > UINT32_MAX) return false;
    hole_pieces.push_back(Piece::hole(*before, *after, static_cast<std::uint32_t>(holes[i].arg)));
    marked.append(text_, copied, holes[i].begin - copied);
    marked += hole_marker(i);
    copied = holes[i].end;
  }
  marked.append(text_, copied);

  auto lexed = host::TokenStream::from_str(marked);
  if (!lexed) return false;
  top_level_trees_ = lexed->size();
  // A class local to this member may fill the template's pieces.
  struct Flattener {
    Template& self;
    const std::vector<Piece>& holes;
    std::size_t holes_seen = 0;
    std::vector<std::size_t> open;  // the Open pieces of the groups being read
    bool failed = false;

    void leaf(const TokenTree& tree) {
      if (failed) return;
      const host::Ident* ident = tree.as_ident();
      if (ident != nullptr &&
          ident->text().compare(0, kHoleMarkerPrefix.size(), kHoleMarkerPrefix) == 0) {
        failed = !hole(*ident);
        return;
      }
      self.pieces_.push_back(Piece::leaf(static_cast<std::uint32_t>(self.leaves_.size())));
      self.leaves_.push_back(tree);
    }

    // A marker: the next placeholder's, where the text shows it.
    bool hole(const host::Ident& marker) {
      if (holes_seen == holes.size() || marker.text() != hole_marker(holes_seen)) return false;
      if (!self.follows_its_token(holes[holes_seen])) return false;
      if (open.empty()) {
        ++self.top_level_holes_;
      } else if (++self.pieces_[open.back()].holes == 0) {
        return false;  // more than the count holds
      }
      self.pieces_.push_back(holes[holes_seen++]);
      return true;
    }

    bool enter(const TokenTree&, const host::Group& group) {
      if (failed || open.size() >= kMaxDepth) {
        failed = true;
        return false;
      }
      self.pieces_.push_back(
          Piece::open(group.delimiter(), static_cast<std::uint32_t>(group.stream().size())));
      open.push_back(self.pieces_.size() - 1);
      return true;
    }

    void leave(const host::Group& group) {
      self.pieces_.push_back(Piece::close(group.delimiter()));
      open.pop_back();
    }
  };
  Flattener flattener{*this, hole_pieces, 0, {}, false};
  host::walk_trees(*lexed, flattener);
  return !flattener.failed && flattener.holes_seen == holes.size();
}

bool Template::splice(std::initializer_list<std::string_view> args, host::Span span,
                      host::TokenStream& trees, const TokenTree* token) const {
  if (!on_tokens_ || args.size() > kMaxArgs) return false;
  SimpleText kinds[kMaxArgs];
  std::size_t longest = 1;  // the most tokens a hole takes
  for (std::size_t a = 0; a < args.size(); ++a) {
    kinds[a] = host::lexer::simple_text(args.begin()[a]);
    if (kinds[a] != SimpleText::None)
      longest = std::max(longest, token_count(args.begin()[a], kinds[a]));
  }
  // The token stands alone wherever it is put, as one identifier does.
  auto kind_at = [&](const Piece& hole) {
    const std::uint32_t arg = hole.argument();
    if (arg < args.size()) return kinds[arg];
    return token != nullptr ? SimpleText::Ident : SimpleText::None;  // `{}` past the end
  };
  for (const Piece& piece : pieces_) {
    if (piece.kind == Piece::Kind::Hole && !fits(piece.before, piece.after, kind_at(piece))) {
      return false;
    }
  }
  // frames[0] is the stream's own trees, frames[d] the group opened at depth d.
  std::vector<TokenTree>* frames[kMaxDepth + 1];
  std::vector<TokenTree> groups[kMaxDepth + 1];
  Delimiter delimiters[kMaxDepth + 1] = {};
  std::size_t depth = 0;
  frames[0] = &trees.trees_to_append();
  host::reserve_geometrically(
      *frames[0], frames[0]->size() + top_level_trees_ + top_level_holes_ * (longest - 1));
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    std::vector<TokenTree>& out = *frames[depth];
    switch (piece.kind) {
      case Piece::Kind::Leaf: {
        // `&{}` with `::k` lexes as `&::k`: the `&` is Joint there.
        const Piece* next = i + 1 < pieces_.size() ? &pieces_[i + 1] : nullptr;
        if (next != nullptr && next->kind == Piece::Kind::Hole && next->before == Before::Punct &&
            kind_at(*next) == SimpleText::Path && args.begin()[next->argument()][0] == ':') {
          out.emplace_back(
              host::Punct(leaves_[piece.leaf_index()].as_punct()->ch(), Spacing::Joint));
        } else {
          out.emplace_back(leaves_[piece.leaf_index()]);
        }
        out.back().set_span(span);
        break;
      }
      case Piece::Kind::Open:
        ++depth;
        delimiters[depth] = piece.delimiter;
        frames[depth] = &groups[depth];
        groups[depth].reserve(piece.tree_count() + piece.holes * (longest - 1));
        break;
      case Piece::Kind::Close: {
        host::TokenStream content;
        content.extend(std::move(groups[depth]));
        groups[depth].clear();
        host::Group group(delimiters[depth], std::move(content));
        group.set_span(span);
        --depth;
        frames[depth]->emplace_back(std::move(group));
        break;
      }
      case Piece::Kind::Hole:
        if (piece.argument() >= args.size()) {
          out.push_back(*token);
        } else {
          host::lexer::append_simple(args.begin()[piece.argument()], kinds[piece.argument()], span,
                                     out);
        }
        break;
    }
  }
  return true;
}

}  // namespace loomkit::generate
