// Text to tokens, following the Rust Reference's lexical structure and the
// compiler's own lexer where the Reference leaves a choice open; the
// literals' own rules are in host/scan_literal.cpp.
//
// Edition 2021 rules apply: an identifier directly followed by `#`, `"` or
// `'` is a reserved prefix (`foo"x"`, `k#x`) and does not lex, and neither
// does a lifetime directly followed by `#`.
//
// Every scan moves forward only: comments, raw strings and escapes are each
// read once, so lexing is linear in the length of the text. Groups are built
// on an explicit stack of open delimiters; nesting never recurses.
#include "host/lexer.h"

#include <cstring>
#include <utility>

#include "host/messages.h"
#include "host/operators.h"
#include "host/scan.h"
#include "host/token.h"
#include "host/unicode.h"

namespace host::lexer {

using unicode::is_ascii_digit;
using unicode::is_ascii_ident_continue;

namespace {

// Lexing on, or the LexError that ends it.
using LexResult = Expected<void, LexError>;

enum class DocStyle : std::uint8_t { None, Outer, Inner };

// `//` at text[i]: `///` is outer documentation, `//!` inner, `////` none.
DocStyle line_comment_style(std::string_view text, std::size_t i) {
  const char third = byte_at(text, i + 2);
  if (third == '!') return DocStyle::Inner;
  if (third == '/' && byte_at(text, i + 3) != '/') return DocStyle::Outer;
  return DocStyle::None;
}

// `/*` at text[i]: `/**` is outer documentation unless it is `/***` or
// `/**/`, `/*!` inner.
DocStyle block_comment_style(std::string_view text, std::size_t i) {
  const char third = byte_at(text, i + 2);
  if (third == '!') return DocStyle::Inner;
  if (third == '*' && byte_at(text, i + 3) != '*' && byte_at(text, i + 3) != '/') {
    return DocStyle::Outer;
  }
  return DocStyle::None;
}

// The end of the line that text[i] is on (the index of its `\n`, or the end).
std::size_t line_end(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  const void* newline = std::memchr(text.data() + i, '\n', text.size() - i);
  return newline == nullptr
             ? text.size()
             : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
}

// The end of the (nested) block comment opened at text[i], or kBad when it
// is never closed.
std::size_t block_comment_end(std::string_view text, std::size_t i) {
  std::size_t depth = 1;
  for (i += 2; i < text.size();) {
    const char c = text[i++];
    if (c == '/' && byte_at(text, i) == '*') {
      ++i;
      ++depth;
    } else if (c == '*' && byte_at(text, i) == '/') {
      ++i;
      if (--depth == 0) return i;
    }
  }
  return kBad;
}

// The compiler skips a first line starting with `#!` as a shebang line,
// unless the next token (after whitespace and plain comments) is `[`, which
// makes it an inner attribute `#![...]`.
bool starts_with_shebang(std::string_view text, std::size_t i) {
  if (byte_at(text, i) != '#' || byte_at(text, i + 1) != '!') return false;
  for (i += 2; i < text.size();) {
    const CharAt c = char_at(text, i);
    if (unicode::is_whitespace(c.c)) {
      i += c.length;
    } else if (c.c == '/' && byte_at(text, i + 1) == '/' &&
               line_comment_style(text, i) == DocStyle::None) {
      i = line_end(text, i);
    } else if (c.c == '/' && byte_at(text, i + 1) == '*' &&
               block_comment_style(text, i) == DocStyle::None) {
      i = block_comment_end(text, i);
      if (i == kBad) return true;
    } else {
      return c.c != '[';
    }
  }
  return true;
}

// Line and column of byte offsets met in increasing order, in one pass.
class PositionTracker {
 public:
  PositionTracker(std::string_view text, std::size_t start) : text_(text), scanned_(start) {}

  SourcePosition at(std::size_t offset);

 private:
  std::string_view text_;
  std::size_t scanned_;
  SourcePosition position_;
};

// Out of the class, so that the tools' modes call one copy of it rather
// than each place that records a position inlining its own.
SourcePosition PositionTracker::at(std::size_t offset) {
  for (; scanned_ < offset; ++scanned_) {
    const unsigned char c = static_cast<unsigned char>(text_[scanned_]);
    if (c == '\n') {
      ++position_.line;
      position_.column = 1;
    } else if ((c & 0xC0) != 0x80) {  // not a continuation byte
      ++position_.column;
    }
  }
  return position_;
}

class Lexer {
 public:
  // Every tree bears `span`.
  Lexer(std::string_view text, std::size_t start, Span span)
      : text_(text),
        pos_(start),
        positions_(nullptr),
        tracker_(text, start),
        first_span_id_(span.id),
        next_span_id_(span.id) {}
  // Each tree gets a fresh span id, counting up from `first_span_id`, and its
  // position recorded at `positions[id - first_span_id]`.
  Lexer(std::string_view text, std::size_t start, std::uint32_t first_span_id,
        std::vector<SourcePosition>& positions)
      : text_(text),
        pos_(start),
        positions_(&positions),
        tracker_(text, start),
        first_span_id_(first_span_id),
        next_span_id_(first_span_id) {}

  // Each group's closing position recorded too, by the group's id.
  void record_closes(std::vector<SourcePosition>& closes) { closes_ = &closes; }
  // Where and why lexing stops recorded in `stop`.
  void record_stop(LexStop& stop) { stop_ = &stop; }

  Expected<TokenStream, LexError> run() {
    std::vector<TokenTree> trees;
    KESTRUM_TRY(append_to(trees));
    TokenStream out;
    out.extend(std::move(trees));
    return out;
  }

  // Lexes the whole text onto the end of `root`; on failure `root` is left
  // as it was.
  LexResult append_to(std::vector<TokenTree>& root) {
    const std::size_t kept = root.size();
    // Room for about one tree every four bytes.
    reserve_geometrically(root, kept + (text_.size() / 4 < 256 ? text_.size() / 4 : 256));
    frames_.reserve(8);
    frames_.push_back(Frame{Delimiter::None, std::move(root), Span::call_site(), 0});
    LexResult status = lex_all();
    root = std::move(frames_.front().trees);
    if (!status) root.erase(root.begin() + static_cast<std::ptrdiff_t>(kept), root.end());
    return status;
  }

 private:
  LexResult lex_all() {
    if (starts_with_shebang(text_, pos_)) pos_ = line_end(text_, pos_);
    while (pos_ < text_.size()) KESTRUM_TRY(lex_one());
    if (frames_.size() != 1) return fail(frames_.back().offset, Message::UnclosedDelimiter);
    if (!span_ids_ok_) return fail(pos_, Message::TooManyTokens);
    return {};
  }

  struct Frame {
    Delimiter delimiter;
    std::vector<TokenTree> trees;
    Span span;
    std::size_t offset;  // of the opening delimiter
  };

  // Lexing stops at text_[offset] for `reason` (`other`: the second offset
  // the reason's text needs); a caller that asked where is told.
  LexError fail(std::size_t offset, Message reason, std::size_t other = 0) {
    if (stop_ != nullptr) *stop_ = LexStop{offset, reason, other};
    return LexError{};
  }

  // Whitespace, a comment or one token, from pos_.
  LexResult lex_one() {
    if (unicode::is_ascii_whitespace(text_[pos_])) {
      ++pos_;
      return {};
    }
    switch (text_[pos_]) {
      case '/':
        return slash();
      case '(':
        return open(Delimiter::Parenthesis);
      case '[':
        return open(Delimiter::Bracket);
      case '{':
        return open(Delimiter::Brace);
      case ')':
        return close(Delimiter::Parenthesis);
      case ']':
        return close(Delimiter::Bracket);
      case '}':
        return close(Delimiter::Brace);
      case '\'':
        return quote();
      case '"':
        return literal();
      case 'r':
        return after_r();
      case 'b':
      case 'c':
        return after_b_or_c();
      default:
        return other();
    }
  }

  // `//`, `/*`, or the punctuation `/`.
  LexResult slash() {
    const char next = byte_at(text_, pos_ + 1);
    if (next == '/') return line_comment();
    if (next == '*') return block_comment();
    return punct();
  }

  // `r#name`, a raw string `r"..."` or `r#"..."#`, or an identifier.
  LexResult after_r() {
    const char next = byte_at(text_, pos_ + 1);
    if (next == '#' && unicode::is_ident_start(char_at(text_, pos_ + 2).c)) return raw_ident();
    if (next == '#' || next == '"') return literal();
    return ident();
  }

  // `b"..."`, `b'.'`, `c"..."`, their raw forms `br"..."` and `cr#"..."#`, or
  // an identifier.
  LexResult after_b_or_c() {
    const char next = byte_at(text_, pos_ + 1);
    if (next == '"' || (text_[pos_] == 'b' && next == '\'')) return literal();
    const char after = byte_at(text_, pos_ + 2);
    if (next == 'r' && (after == '"' || after == '#')) return literal();
    return ident();
  }

  // A number, punctuation, an identifier, or non-ASCII white space; anything
  // else (`€`, `\`, a control character) is no token.
  LexResult other() {
    const char c = text_[pos_];
    if (is_ascii_digit(c)) return literal();
    if (is_operator_char(c)) return punct();
    if (is_ascii_ident_continue(c)) return ident();  // digits went above
    const CharAt ch = char_at(text_, pos_);
    if (unicode::is_whitespace(ch.c)) {
      pos_ += ch.length;
      return {};
    }
    if (unicode::is_ident_start(ch.c)) return ident();
    return fail(pos_, Message::UnknownStartOfToken);
  }

  // `// plain`, `/// outer doc`, `//! inner doc`
  LexResult line_comment() {
    const DocStyle style = line_comment_style(text_, pos_);
    const std::size_t end = line_end(text_, pos_);
    if (style != DocStyle::None) {
      KESTRUM_TRY(doc_comment(style, text_.substr(pos_ + 3, end - pos_ - 3)));
    }
    pos_ = end;
    return {};
  }

  // `/* plain /* nested */ */`, `/** outer doc */`, `/*! inner doc */`
  LexResult block_comment() {
    const DocStyle style = block_comment_style(text_, pos_);
    const std::size_t end = block_comment_end(text_, pos_);
    if (end == kBad) return fail(pos_, Message::UnterminatedBlockComment);
    if (style != DocStyle::None) {
      KESTRUM_TRY(doc_comment(style, text_.substr(pos_ + 3, end - pos_ - 5)));
    }
    pos_ = end;
    return {};
  }

  // A doc comment is the attribute the compiler makes of it:
  // `/// text` is `# [doc = " text"]`, `//! text` is `# ! [doc = " text"]`.
  LexResult doc_comment(DocStyle style, std::string_view content) {
    if (content.find('\r') != std::string_view::npos) {
      return fail(pos_, Message::BareCrInDocComment);
    }
    const std::size_t start = pos_;
    push(leaf_punct('#', Spacing::Alone, start));
    if (style == DocStyle::Inner) push(leaf_punct('!', Spacing::Alone, start));
    const Span group_span = next_span(start);
    std::vector<TokenTree> attribute;
    attribute.reserve(3);
    attribute.emplace_back(Ident::from_host("doc", next_span(start)));
    attribute.emplace_back(leaf_punct('=', Spacing::Alone, start));
    std::string quoted;
    quoted.reserve(content.size() + 2);
    quoted += '"';
    unicode::append_escape_debug(quoted, content, unicode::Quotes::Both);
    quoted += '"';
    attribute.emplace_back(Literal::from_source(std::move(quoted), next_span(start)));
    TokenStream stream;
    stream.extend(std::move(attribute));
    Group group(Delimiter::Bracket, std::move(stream));
    group.set_span(group_span);
    push(std::move(group));
    return {};
  }

  LexResult open(Delimiter delimiter) {
    frames_.push_back(Frame{delimiter, {}, next_span(pos_), pos_});
    ++pos_;
    return {};
  }

  LexResult close(Delimiter delimiter) {
    if (frames_.size() == 1 || frames_.back().delimiter != delimiter) return mismatch(delimiter);
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (closes_ != nullptr) record_close(frame.span);
    TokenStream stream;
    stream.extend(std::move(frame.trees));
    Group group(delimiter, std::move(stream));
    group.set_span(frame.span);
    push(std::move(group));
    ++pos_;
    return {};
  }

  // A closing delimiter that does not close the innermost group: that group
  // is left unclosed when an outer one is of this delimiter, else the
  // delimiter closes nothing.
  LexError mismatch(Delimiter delimiter) {
    for (std::size_t i = 1; i < frames_.size(); ++i) {
      if (frames_[i].delimiter == delimiter) {
        return fail(frames_.back().offset, Message::UnclosedBefore, pos_);
      }
    }
    return fail(pos_, Message::UnexpectedCloser);
  }

  void record_close(Span group) { (*closes_)[group.id - first_span_id_] = tracker_.at(pos_); }

  // `+`, or `-` of `->`: Joint when another punctuation character follows at
  // once (not a comment, not the quote of a lifetime or character).
  LexResult punct() {
    const char c = text_[pos_];
    const char next = byte_at(text_, pos_ + 1);
    const char after = byte_at(text_, pos_ + 2);
    const bool joint = is_operator_char(next) && !(next == '/' && (after == '/' || after == '*'));
    push(leaf_punct(c, joint ? Spacing::Joint : Spacing::Alone, pos_));
    ++pos_;
    return {};
  }

  // `foo`, `_`, `é`: an identifier or keyword. Directly followed by `#`, `"`
  // or `'` it is a prefix the language reserves.
  LexResult ident() {
    const std::size_t start = pos_;
    const std::size_t end = skip_ident_continue(text_, start + char_at(text_, start).length);
    const char next = byte_at(text_, end);
    if (next == '#' || next == '"' || next == '\'') {  // `foo"x"`, `k#x`
      return fail(start, Message::UnknownPrefix, end);
    }
    push(Ident::from_host(std::string(text_.substr(start, end - start)), next_span(start)));
    pos_ = end;
    return {};
  }

  // `r#type`: the text keeps its `r#`.
  LexResult raw_ident() {
    const std::size_t start = pos_;
    const std::size_t end =
        skip_ident_continue(text_, start + 2 + char_at(text_, start + 2).length);
    std::string text(text_.substr(start, end - start));
    if (!is_valid_ident(text)) return fail(start, Message::InvalidRawIdent, end);  // `r#crate`
    push(Ident::from_host(std::move(text), next_span(start)));
    pos_ = end;
    return {};
  }

  // A `'` starts a character literal (`'a'`, `'\n'`) or a lifetime or label
  // (`'a`, `'_`, `'r#a`), which is the punctuation `'` (Joint) and an
  // identifier.
  LexResult quote() {
    const std::size_t start = pos_;
    const CharAt first = char_at(text_, start + 1);
    const bool closes_after_one = byte_at(text_, start + 1 + first.length) == '\'';
    const bool may_be_lifetime =
        !closes_after_one && (unicode::is_ident_start(first.c) || is_ascii_digit(first.c));
    if (!may_be_lifetime) return literal();

    std::size_t name = start + 1;
    if (first.c == 'r' && byte_at(text_, name + 1) == '#' &&
        unicode::is_ident_start(char_at(text_, name + 2).c)) {
      const std::size_t end = skip_ident_continue(text_, name + 2);
      return lifetime(start, end);  // `'r#a`
    }
    const std::size_t end = skip_ident_continue(text_, name + first.length);
    const char next = byte_at(text_, end);
    // `'ab'` is a character literal of two characters; `'a#` a reserved
    // prefix; `'1a` a lifetime that starts with a digit.
    if (next == '\'' || next == '#' || is_ascii_digit(first.c)) return bad_lifetime(start, end);
    return lifetime(start, end);
  }

  LexError bad_lifetime(std::size_t start, std::size_t end) {
    const char next = byte_at(text_, end);
    if (next == '\'') return fail(start, Message::CharHoldsOne);
    if (next == '#') return fail(start, Message::UnknownPrefix, end);
    return fail(start, Message::LifetimeStartsWithDigit);
  }

  LexResult lifetime(std::size_t start, std::size_t end) {
    std::string name(text_.substr(start + 1, end - start - 1));
    if (name.size() > 2 && name[0] == 'r' && name[1] == '#' && !is_valid_ident(name)) {
      return fail(start, Message::InvalidRawLifetime, end);  // `'r#_`, `'r#self`
    }
    push(leaf_punct('\'', Spacing::Joint, start));
    push(Ident::from_host(std::move(name), next_span(start + 1)));
    pos_ = end;
    return {};
  }

  LexResult literal() {
    const std::optional<LiteralToken> token = scan_literal(text_, pos_);
    if (!token) return fail(pos_, Message::InvalidLiteral);  // why: explain_literal
    const std::size_t start = pos_;
    push(Literal::from_source(std::string(text_.substr(start, token->end - start)),
                              next_span(start)));
    pos_ = token->end;
    return {};
  }

  // The span of the next token tree, which starts at text_[offset]: a fresh
  // id whose position is recorded, or without positions the one span that
  // every tree bears.
  Span next_span(std::size_t offset) {
    if (positions_ == nullptr) return Span{next_span_id_};
    if (next_span_id_ == UINT32_MAX) span_ids_ok_ = false;  // ids ran out
    positions_->push_back(tracker_.at(offset));
    if (closes_ != nullptr) closes_->push_back(SourcePosition{});  // a group's, when it closes
    return Span{next_span_id_++};
  }

  Punct leaf_punct(char c, Spacing spacing, std::size_t offset) {
    Punct punct(c, spacing);
    punct.set_span(next_span(offset));
    return punct;
  }

  // Builds the tree in place: one move of the leaf, none of a tree.
  template <typename Leaf>
  void push(Leaf&& leaf) {
    frames_.back().trees.emplace_back(std::forward<Leaf>(leaf));
  }

  std::string_view text_;
  std::size_t pos_;
  std::vector<SourcePosition>* positions_;  // null: every tree bears one span
  std::vector<SourcePosition>* closes_ = nullptr;
  LexStop* stop_ = nullptr;  // null: nobody asks where lexing stops
  PositionTracker tracker_;
  std::uint32_t first_span_id_;
  std::uint32_t next_span_id_;
  bool span_ids_ok_ = true;
  std::vector<Frame> frames_;
};

}  // namespace

namespace {

// The end of the ASCII identifier at text[i], or i when there is none.
std::size_t ascii_ident_end(std::string_view text, std::size_t i) {
  if (i >= text.size() || is_ascii_digit(text[i])) return i;
  while (i < text.size() && is_ascii_ident_continue(text[i])) ++i;
  return i;
}

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

}  // namespace

SimpleText simple_text(std::string_view text) {
  if (text.empty()) return SimpleText::None;
  if (all_digits(text)) return SimpleText::Integer;
  std::size_t i = text.compare(0, 2, "::") == 0 ? 2 : 0;
  bool path = i == 2;
  for (;;) {
    const std::size_t end = ascii_ident_end(text, i);
    if (end == i) return SimpleText::None;
    if (end == text.size()) return path ? SimpleText::Path : SimpleText::Ident;
    if (text.compare(end, 2, "::") != 0) return SimpleText::None;
    i = end + 2;
    path = true;
  }
}

void append_simple(std::string_view text, SimpleText kind, Span span,
                   std::vector<TokenTree>& trees) {
  if (kind == SimpleText::Integer) {
    trees.emplace_back(Literal::from_source(std::string(text), span));
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ':') {
      trees.emplace_back(Punct(':', Spacing::Joint)).set_span(span);
      trees.emplace_back(Punct(':', Spacing::Alone)).set_span(span);
      i += 2;
      continue;
    }
    const std::size_t end = ascii_ident_end(text, i);
    trees.emplace_back(Ident::from_host(std::string(text.substr(i, end - i)), span));
    i = end;
  }
}

Expected<TokenStream, LexError> lex(std::string_view text, Span span) {
  Source source;
  if (!prepare(text, source)) return LexError{};
  return Lexer(source.text, source.start, span).run();
}

namespace {

// lex_with_positions, recording where groups close when `closes` is set.
Expected<TokenStream, LexError> lex_recording(std::string_view text, std::uint32_t first_span_id,
                                              std::vector<SourcePosition>& positions,
                                              std::vector<SourcePosition>* closes) {
  positions.clear();
  if (closes != nullptr) closes->clear();
  Source source;
  if (!prepare(text, source)) return LexError{};
  Lexer lexer(source.text, source.start, first_span_id, positions);
  if (closes != nullptr) lexer.record_closes(*closes);
  auto stream = lexer.run();
  if (!stream) {  // no tokens, no positions
    positions.clear();
    if (closes != nullptr) closes->clear();
  }
  return stream;
}

}  // namespace

Expected<TokenStream, LexError> lex_with_positions(std::string_view text,
                                                   std::uint32_t first_span_id,
                                                   std::vector<SourcePosition>& positions) {
  return lex_recording(text, first_span_id, positions, nullptr);
}

Expected<TokenStream, LexError> lex_with_positions(std::string_view text,
                                                   std::uint32_t first_span_id,
                                                   std::vector<SourcePosition>& positions,
                                                   std::vector<SourcePosition>& closes) {
  return lex_recording(text, first_span_id, positions, &closes);
}

bool lex_to_stop(std::string_view text, std::size_t start, LexStop& stop) {
  Lexer lexer(text, start, Span::call_site());
  lexer.record_stop(stop);
  return lexer.run().has_value();
}

bool append_tokens(std::string_view text, Span span, std::vector<TokenTree>& trees) {
  Source source;
  if (!prepare(text, source)) return false;
  return Lexer(source.text, source.start, span).append_to(trees).has_value();
}

}  // namespace host::lexer
