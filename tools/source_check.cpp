// The compiler's view of a derive's input, for kestrum-expand and the
// playground. A scanner that follows host/lexer.cpp step by step finds where
// and why a text does not lex (the core's lexer only says that it does not:
// inside rustc it lexes the derive's own templates and values); on text
// that lexes, the same scanner's tokens, with the offsets of both ends of
// every group, feed a parser of struct, enum and union definitions that
// knows the grammar as far as telling a definition the compiler parses from
// one it refuses, and gives up (lets the input through) beyond that.
#include "tools/source_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "host/lexer.h"
#include "host/scan.h"
#include "host/unicode.h"

namespace kestrum_expand {
namespace {

namespace unicode = host::unicode;

using host::lexer::byte_at;
using host::lexer::char_at;
using host::lexer::CharAt;
using host::lexer::find_char_literal_close;
using host::lexer::kBad;
using host::lexer::kEnd;
using host::lexer::skip_ident_continue;
// Decides whether a text could reach a derive and, if not, words the error and places it.
// check_lexing runs first: it validates the UTF-8, normalizes the text into a Source and runs a
// Scanner, which asks LiteralDiagnosis about a literal that the core's scanner refuses. check_item
// expects text that lexes; it scans again and hands the flat token list to ItemChecker, a
// recursive descent parser that moves Cursors over sibling tokens. Scanner and parser stop at
// their first Failure, a byte offset that becomes a line and column at the end. The value below
// marks an absent index or offset.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::uint32_t kMaxRawHashes = 255;

// host::kOperatorChars as a table, for the scanner's inner loop.
struct OperatorTable {
  // Has an entry for all 256 byte values, so a lookup needs no range check.
  bool is_operator[256] = {};
  constexpr OperatorTable() {
    for (const char c : host::kOperatorChars) is_operator[static_cast<unsigned char>(c)] = true;
  }
};
constexpr OperatorTable kOperators;

// The cast matters where char is signed: a byte of 0x80 or more would otherwise become a negative
// index.
bool is_operator_char(char c) { return kOperators.is_operator[static_cast<unsigned char>(c)]; }

// Gives the offset of the line feed itself, not the one past it, so a caller that continues from
// here still meets the line feed as whitespace.
std::size_t line_end(std::string_view text, std::size_t i) {
  const std::size_t newline = text.find('\n', i);
  return newline == std::string_view::npos ? text.size() : newline;
}

// The line and column of text[offset] as the core's lexer counts them: from
// `start` (after a byte order mark), columns in code points, a CR before an
// LF not counted (the lexer reads CRLF as LF).
host::SourcePosition position_at(std::string_view text, std::size_t start, std::size_t offset) {
  host::SourcePosition position;
  for (std::size_t i = start; i < offset && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((c & 0xC0) != 0x80 && !(c == '\r' && byte_at(text, i + 1) == '\n')) {
      ++position.column;
    }
  }
  return position;
}

// The parts joined: one function for every message, rather than a chain of
// string additions inlined at each.
std::string cat(std::initializer_list<std::string_view> parts) {
  // A first pass adds up the sizes so that the string is allocated once. The parts are views, so
  // temporaries passed in the braces live just long enough: until the end of the full expression
  // with the call.
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out += part;
  return out;
}

// The view points at the caller's own character. Use it within the same expression; a view kept
// from a temporary would dangle.
std::string_view one(const char& ch) { return std::string_view(&ch, 1); }

std::string at_text(host::SourcePosition position) {
  return cat({std::to_string(position.line), ":", std::to_string(position.column)});
}

// `€` (U+20AC), U+0007: a character as a message names it.
std::string describe_char(std::string_view text, std::size_t i) {
  const CharAt c = char_at(text, i);
  // Holds the longest result: `U+`, at most eight hexadecimal digits and the terminator make 11
  // bytes.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.c));
  // Spaces, control characters (including U+0080 to U+009F) and the backquote are named by their
  // code alone, because they would be invisible between the backquotes or would break the quoting.
  const bool printable = c.c > 0x20 && c.c != 0x7F && c.c != '`' && !(c.c >= 0x80 && c.c < 0xA0);
  if (!printable) return code;
  return cat({"`", text.substr(i, c.length), "` (", code, ")"});
}

// Whatever is neither `(` nor `[` counts as `{`, so pass an opening delimiter and nothing else.
char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

// ---------------------------------------------------------------------------
// Text to tokens

// The text the core's lexer reads: without a leading byte order mark and
// with CRLF as LF.
struct Source {
  std::string normalized;
  // Views either the caller's text or `normalized`, so the caller's text must outlive this object.
  // All offsets in tokens and failures count from the beginning of this view.
  std::string_view text;
  std::size_t start = 0;

  explicit Source(std::string_view raw) : text(raw) {
    // Text without CRLF is viewed in place and costs no copy.
    if (raw.find("\r\n") != std::string_view::npos) {
      normalized.reserve(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Drops a carriage return just when a line feed follows it. In "\r\r\n" the first one is
        // followed by another carriage return and stays, so the result is "\r\n".
        if (raw[i] != '\r' || byte_at(raw, i + 1) != '\n') normalized += raw[i];
      }
      text = normalized;
    }
    // The mark stays in the text and is stepped over, so offsets still count its three bytes while
    // columns do not.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  }
  // A copy's `text` would still point into the `normalized` of the object it was copied from.
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
};

// Ordinary comments and whitespace leave no token; doc comments do, since they count as attributes
// for the parser.
enum class Kind : std::uint8_t { Ident, Lifetime, Literal, Punct, Group, Doc };

// One token, in a flat list: a group's contents follow it, and `next` skips
// them. Flat, so that neither building nor dropping a deep nesting recurses.
struct Token {
  Kind kind;
  char ch;            // Punct: the character; Group: the opening delimiter; Doc: '!' when inner
  bool joint;         // Punct: another punctuation character follows at once
  std::size_t begin;  // offset of its first byte (a group's opening delimiter)
  std::size_t end;    // past its last byte (a group's closing delimiter)
  // For `(a b) c` the list is the group, `a`, `b`, `c`: the group's next is 3, which steps over
  // its contents, while `a` has 2. Until its closing delimiter is read, a group holds a
  // provisional end and next.
  std::size_t next;   // the index of the token after it
};

// The offset is one into Source::text, which may differ from the offset in the raw input once CRLF
// has been folded.
struct Failure {
  std::size_t offset;
  std::string message;
};

// Why the literal at text[pos], which scan_literal refused, is no literal.
class LiteralDiagnosis {
 public:
  LiteralDiagnosis(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  // Takes the same fork as the literal's spelling: a digit, then an optional `b` or `c`, then `r`
  // for raw, `"` for a string, and a single quote for what is left. It gives a failure in all
  // cases, so call it for a refused literal and no other.
  Failure run() {
    const char first = text_[pos_];
    if (unicode::is_ascii_digit(static_cast<unsigned char>(first))) return number();
    std::size_t i = pos_;
    if (first == 'b' || first == 'c') {
      prefix_ = text_.substr(pos_, 1);
      ++i;
    }
    if (text_[i] == 'r') return raw(i + 1);
    if (text_[i] == '"') return quoted(i + 1);
    return character(i + 1);
  }

 private:
  Failure number() const {
    std::size_t end = pos_;
    while (end < text_.size()) {
      const char c = text_[end];
      // A sign belongs to the number directly after an `e`: `1e+` is quoted whole, while `1+2`
      // ends before the `+`. The look back stays inside the literal, because its first character
      // is a digit and no sign.
      const bool sign = (c == '+' || c == '-') && (text_[end - 1] == 'e' || text_[end - 1] == 'E');
      if (c != '.' && !sign && !unicode::is_ident_continue(char_at(text_, end).c)) break;
      end += char_at(text_, end).length;
    }
    const std::string written(text_.substr(pos_, end - pos_));
    const char base = byte_at(text_, pos_ + 1);
    if (text_[pos_] == '0' && (base == 'b' || base == 'o' || base == 'x')) {
      const int radix = base == 'b' ? 2 : base == 'o' ? 8 : 16;
      std::size_t digit = pos_ + 2;
      while (byte_at(text_, digit) == '_') ++digit;
      const char c = byte_at(text_, digit);
      // Accepts hexadecimal digits for all three bases, so `0b2` is not reported as having no
      // digits; the loop below then names the `2` as the wrong digit.
      if (!(unicode::is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') ||
            (c >= 'A' && c <= 'F'))) {
        return {pos_,
                cat({"invalid number `", written, "`: no digits after its `0", one(base), "`"})};
      }
      // In `0b102` the digits 1 and 0 pass and the 2 is not below the radix, so the failure points
      // at that digit and not at the number's start. Base 16 skips the loop, as no decimal digit
      // is too large for it.
      for (; digit < end && radix < 10; ++digit) {
        if (unicode::is_ascii_digit(static_cast<unsigned char>(text_[digit])) &&
            text_[digit] - '0' >= radix) {
          return {digit, cat({"invalid digit for a base ", radix == 2 ? "2" : "8", " number: `",
                              one(text_[digit]), "`"})};
        }
      }
    }
    // The general message, for a number whose digits suit its base but which the core's scanner
    // still refused.
    return {pos_, cat({"invalid number `", written, "`"})};
  }

  // `"..."`, `b"..."`, `c"..."` from the first byte of the content.
  Failure quoted(std::size_t begin) const {
    // The closing quote is found before the content is judged, so a string that is never closed is
    // reported as such even when it also holds a bad escape. A backslash hides a following quote
    // or backslash: in `"a\"b"` the middle quote does not close the string.
    std::size_t close = begin;
    for (;; ++close) {
      if (close >= text_.size()) return {pos_, "unterminated string: no `\"` closes it"};
      if (text_[close] == '"') break;
      if (text_[close] == '\\' &&
          (byte_at(text_, close + 1) == '\\' || byte_at(text_, close + 1) == '"')) {
        ++close;
      }
    }
    for (std::size_t i = begin; i < close;) {
      const char c = text_[i];
      // A backslash at the end of a line joins lines and escapes no character, so it is handled
      // before the escape check. Testing for the line feed alone is enough, because CRLF has
      // become LF by now.
      if (c == '\\' && byte_at(text_, i + 1) == '\n') {
        i += 2;
        while (i < close && std::strchr(" \t\n\r", text_[i]) != nullptr) ++i;
        continue;
      }
      if (c == '\\') {
        // `close` bounds the escape, so a cut-off one such as `\x4` is quoted in the message
        // without the string's closing quote.
        const std::size_t length = escape_length(i, close);
        if (!valid_escape(i, length, '"')) return bad_escape(i, length);
        i += length;
        continue;
      }
      if (std::optional<Failure> failure = bad_character(i)) return *failure;
      i += char_at(text_, i).length;
    }
    // The whole content has passed, so what remains to blame is what follows the closing quote.
    return suffix(close + 1);
  }

  // `'x'`, `b'x'` from the first byte of the content.
  Failure character(std::size_t begin) const {
    // Tests go from the outside in: no closing quote, nothing inside, a bad first character, more
    // than one character, then the suffix. A later test relies on the earlier ones having passed.
    const CharAt first = char_at(text_, begin);
    const std::size_t close = find_char_literal_close(text_, begin);
    if (close == kBad) return {pos_, "unterminated character literal: no `'` closes it"};
    if (close == begin) return {pos_, "empty character literal: `''` holds no character"};
    std::size_t length = first.length;
    if (first.c == '\\') {
      length = escape_length(begin, close);
      if (!valid_escape(begin, length, '\'')) return bad_escape(begin, length);
    } else if (first.c == '\n' || first.c == '\t' || first.c == '\r' || first.c == '\'') {
      return {
          begin,
          "this character must be escaped in a character literal: `\\n`, `\\t`, `\\r` or `\\'`"};
    } else if (std::optional<Failure> failure = bad_character(begin)) {
      return *failure;
    }
    // `length` covers one character or one escape; content that goes on after it, as in `b'ab'`,
    // is too long.
    if (begin + length != close) {
      return {pos_, "a character literal holds one character: for more, use a string (`\"...\"`)"};
    }
    return suffix(close + 1);
  }

  // `r"..."`, `br#"..."#`, `cr##"..."##` from the first `#` or the quote.
  Failure raw(std::size_t i) const {
    std::uint32_t hashes = 0;
    for (; byte_at(text_, i) == '#'; ++i) {
      // The count goes up before the comparison, so 255 marks pass and the 256th fails.
      if (++hashes > kMaxRawHashes) return {pos_, "a raw string takes at most 255 `#`s"};
    }
    if (byte_at(text_, i) != '"') {
      return {pos_, "expected `\"` after the `r` and `#`s of a raw string"};
    }
    // The closer is a quote with as many `#`s as the opening. In `r#"a"b"#` the quote after `a` is
    // followed by `b`, so the search goes on to the final `"#`.
    const std::string closer = cat({"\"", std::string(hashes, '#')});
    const std::size_t close = text_.find(closer, i + 1);
    if (close == std::string_view::npos) {
      return {pos_, cat({"unterminated raw string: no `", closer, "` closes it"})};
    }
    // A raw string has no escapes to judge, but its characters still have to suit the prefix. The
    // step is a whole character, so that the position falls on a character's first byte.
    for (std::size_t at = i + 1; at < close; at += char_at(text_, at).length) {
      if (std::optional<Failure> failure = bad_character(at)) return *failure;
    }
    return suffix(close + closer.size());
  }

  // A character that the literal's kind does not take as it is written.
  std::optional<Failure> bad_character(std::size_t i) const {
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    // Source has already folded CRLF into LF, so a carriage return that is still here stands
    // alone.
    if (c == '\r') return Failure{i, "a bare carriage return in a literal must be written `\\r`"};
    if (c == 0 && prefix_ == "c") return Failure{i, "a C string cannot hold a NUL character"};
    // A byte of 0x80 or more belongs to a character outside ASCII, which has no single-byte value;
    // strings without the `b` prefix take it.
    if (c >= 0x80 && prefix_ == "b") {
      return Failure{i,
                     "a byte literal holds ASCII characters only: write others as `\\x` escapes"};
    }
    return std::nullopt;
  }

  // The bytes of the escape at text[i] (its backslash), up to `close`.
  std::size_t escape_length(std::size_t i, std::size_t close) const {
    // The general escape is the backslash and one whole character, so that a character of several
    // bytes after the backslash is not cut in half in the message.
    std::size_t end = i + 1 + char_at(text_, i + 1).length;
    if (byte_at(text_, i + 1) == 'x') end = i + 4;
    if (byte_at(text_, i + 1) == 'u' && byte_at(text_, i + 2) == '{') {
      const std::size_t brace = text_.find('}', i);
      end = brace == std::string_view::npos ? close : brace + 1;
    }
    // `\x` claims four bytes, as in `\x41`, and may reach past the closing quote when digits are
    // lacking, hence the minimum.
    return (end < close ? end : close) - i;
  }

  // Whether the escape at text[i] is one that a literal of this kind takes,
  // asked of the core's own scanner on a literal that holds only it.
  bool valid_escape(std::size_t i, std::size_t length, char quote) const {
    // The prefix is kept because it decides which escapes are valid, and the quote because string
    // and character literals are scanned differently. Asking the core's scanner keeps this answer
    // in step with the one that refused the literal.
    const std::string literal =
        std::string(prefix_) + quote + std::string(text_.substr(i, length)) + quote;
    return host::lexer::scan_literal(literal, 0).has_value();
  }

  Failure bad_escape(std::size_t i, std::size_t length) const {
    return {i, cat({"invalid escape `", text_.substr(i, length), "`"})};
  }

  Failure suffix(std::size_t i) const {
    // Applies to a lone underscore, as in `"a"_`; one that begins a longer word falls through to
    // the general message.
    if (byte_at(text_, i) == '_' && !unicode::is_ident_continue(char_at(text_, i + 1).c)) {
      return {i, "`_` is no literal suffix"};
    }
    return {pos_, "invalid literal"};
  }

  std::string_view text_;
  std::size_t pos_;
  std::string_view prefix_;  // `b`, `c` or nothing
};

// The tokens of a text, read as host/lexer.cpp reads them, step by step
// (its functions are named here as there); the first failure it meets is
// that lexer's.
class Scanner {
 public:
  // `start` is the offset after a byte order mark; it is kept beside pos_ because positions inside
  // messages are counted from it too.
  Scanner(std::string_view text, std::size_t start) : text_(text), start_(start), pos_(start) {}

  bool run() {
    // An estimate that saves reallocations; a denser text still grows the list.
    tokens_.reserve(text_.size() / 4 + 16);  // about a token every four bytes
    // A shebang line is skipped up to its line feed, which the loop then reads as whitespace.
    if (starts_with_shebang()) pos_ = line_end(text_, pos_);
    while (pos_ < text_.size()) {
      if (!lex_one()) return false;
    }
    if (!open_.empty()) {
      // At the end of the text the innermost open group is the one reported: for `enum E { A { x:
      // u8 }` the inner braces match, so the outer `{` is still open and gets the blame.
      const Token& group = tokens_[open_.back()];
      return fail(group.begin,
                  cat({"unclosed delimiter: this `", one(group.ch), "` is never closed"}));
    }
    return true;
  }

  // Meant for after run has returned true: by then the groups are closed and have their final end
  // and next.
  const std::vector<Token>& tokens() const { return tokens_; }
  // Means something just after run has returned false. The reference is mutable so that the caller
  // can move the message out.
  Failure& failure() { return failure_; }

 private:
  bool fail(std::size_t offset, std::string message) {
    failure_ = {offset, std::move(message)};
    return false;
  }

  // `#!` also opens an inner attribute, so what follows decides: whitespace and ordinary comments
  // are skipped, and a `[` after them makes it `#![...]` and no shebang. For `#!/usr/bin/env` the
  // first `/` starts no comment and is not `[`, so the line is a shebang.
  bool starts_with_shebang() const {
    if (byte_at(text_, pos_) != '#' || byte_at(text_, pos_ + 1) != '!') return false;
    for (std::size_t i = pos_ + 2; i < text_.size();) {
      const CharAt c = char_at(text_, i);
      if (unicode::is_whitespace(c.c)) {
        i += c.length;
      } else if (c.c == '/' && byte_at(text_, i + 1) == '/' && doc_style(i, '/') == 0) {
        i = line_end(text_, i);
      } else if (c.c == '/' && byte_at(text_, i + 1) == '*' && doc_style(i, '*') == 0) {
        i = block_comment_end(i);
        if (i == kNone) return true;
      } else {
        return c.c != '[';
      }
    }
    return true;
  }

  // Consumes one token, one comment or one run of whitespace. A branch that returns true must have
  // moved pos_ forward, or run would loop forever. The letters `r`, `b` and `c` have cases of
  // their own because they may open a literal.
  bool lex_one() {
    switch (text_[pos_]) {
      case ' ':
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
        ++pos_;
        while (pos_ < text_.size() && unicode::is_ascii_whitespace(text_[pos_]))
          ++pos_;  // the rest of a run
        return true;
      case '/':
        return slash();
      case '(':
      case '[':
      case '{':
        return open();
      case ')':
      case ']':
      case '}':
        return close();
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

  // The doc comment kind of the comment at text[i] whose second character is
  // `second`: '/' outer, '!' inner, 0 none.
  char doc_style(std::size_t i, char second) const {
    const char third = byte_at(text_, i + 2);
    const char fourth = byte_at(text_, i + 3);
    if (third == '!') return '!';
    if (second == '/') return third == '/' && fourth != '/' ? '/' : 0;
    return third == '*' && fourth != '*' && fourth != '/' ? '/' : 0;
  }

  std::size_t block_comment_end(std::size_t i) const {
    std::size_t depth = 1;
    for (i += 2; i < text_.size();) {
      const char c = text_[i++];
      if (c == '/' && byte_at(text_, i) == '*') {
        ++i;
        ++depth;
      } else if (c == '*' && byte_at(text_, i) == '/') {
        ++i;
        if (--depth == 0) return i;
      }
    }
    return kNone;
  }

  bool slash() {
    const char second = byte_at(text_, pos_ + 1);
    if (second != '/' && second != '*') return punct();
    const char style = doc_style(pos_, second);
    std::size_t end = line_end(text_, pos_);
    std::size_t content_end = end;
    if (second == '*') {
      end = block_comment_end(pos_);
      if (end == kNone) return fail(pos_, "unterminated block comment: no `*/` closes this `/*`");
      content_end = end - 2;
    }
    if (style != 0) {
      const std::size_t begin = pos_ + 3;
      if (content_end > begin &&
          text_.substr(begin, content_end - begin).find('\r') != std::string_view::npos) {
        return fail(pos_, "a doc comment cannot hold a bare carriage return");
      }
      // An outer doc comment is stored as '/', an inner one as '!', which outer_attributes later
      // refuses.
      push(Kind::Doc, style == '!' ? '!' : '/', end);
    }
    pos_ = end;
    return true;
  }

  bool open() {
    // The group's index is noted before the push, while the size of the list is still the index
    // that the group will get.
    open_.push_back(tokens_.size());
    push(Kind::Group, text_[pos_], pos_ + 1);
    ++pos_;
    return true;
  }

  bool close() {
    const char closer = text_[pos_];
    const char opener = closer == ')' ? '(' : closer == ']' ? '[' : '{';
    if (open_.empty() || tokens_[open_.back()].ch != opener) return mismatch(closer, opener);
    Token& group = tokens_[open_.back()];
    open_.pop_back();
    // Replaces the values that open put in provisionally. The list's size is now the index of
    // whatever token comes after the group.
    group.end = pos_ + 1;
    group.next = tokens_.size();
    ++pos_;
    return true;
  }

  // A closing delimiter that does not close the innermost group: that group
  // is left unclosed when an outer one is of this delimiter, else the
  // delimiter closes nothing.
  bool mismatch(char closer, char opener) {
    // With `{` and `(` open, a `}` matches the outer group, so the `(` is reported as unclosed;
    // with `{` alone open, a `)` matches nothing and is itself unexpected. The innermost group is
    // known not to match, or close would have taken it.
    for (const std::size_t index : open_) {
      if (tokens_[index].ch != opener) continue;
      const Token& inner = tokens_[open_.back()];
      return fail(inner.begin,
                  cat({"unclosed delimiter: this `", one(inner.ch), "` is not closed before the `",
                       one(closer), "` at ", at_text(position_at(text_, start_, pos_))}));
    }
    return fail(pos_, cat({"unexpected closing delimiter: no `", one(opener),
                           "` is open for this `", one(closer), "`"}));
  }

  bool punct() {
    const char next = byte_at(text_, pos_ + 1);
    const char after = byte_at(text_, pos_ + 2);
    // The two `:` of `::` count as adjacent, but a slash that begins a comment does not: the `&`
    // in `&// note` stands alone.
    const bool joint = is_operator_char(next) && !(next == '/' && (after == '/' || after == '*'));
    push(Kind::Punct, text_[pos_], pos_ + 1).joint = joint;
    ++pos_;
    return true;
  }

  // Tells `r#type` (a raw identifier) from `r#"..."#` and `r"..."` (raw strings); any other `r`
  // begins a plain word.
  bool after_r() {
    const char next = byte_at(text_, pos_ + 1);
    if (next == '#' && unicode::is_ident_start(char_at(text_, pos_ + 2).c)) return raw_ident();
    if (next == '#' || next == '"') return literal();
    return ident();
  }

  // Catches `b"`, `c"`, `b'`, `br` and `cr` followed by a quote or `#`. There is no `c'x'`, so
  // that one goes to ident, which refuses `c` as an unknown prefix.
  bool after_b_or_c() {
    const char next = byte_at(text_, pos_ + 1);
    if (next == '"' || (text_[pos_] == 'b' && next == '\'')) return literal();
    const char after = byte_at(text_, pos_ + 2);
    if (next == 'r' && (after == '"' || after == '#')) return literal();
    return ident();
  }

  bool other() {
    const char c = text_[pos_];
    if (unicode::is_ascii_digit(static_cast<unsigned char>(c))) return literal();
    if (is_operator_char(c)) return punct();
    const CharAt ch = char_at(text_, pos_);
    // ASCII whitespace has its own cases in lex_one; this takes the other characters that count as
    // whitespace, which may be several bytes long.
    if (unicode::is_whitespace(ch.c)) {
      pos_ += ch.length;
      return true;
    }
    if (unicode::is_ident_start(ch.c)) return ident();
    return fail(pos_, cat({"unknown start of token: ", describe_char(text_, pos_)}));
  }

  bool ident() {
    const std::size_t end = skip_ident_continue(text_, pos_ + char_at(text_, pos_).length);
    const char next = byte_at(text_, end);
    // A word that directly touches a quote or `#` reads as a literal prefix, so `foo"x"` is
    // refused where `foo "x"` is two tokens.
    if (next == '#' || next == '"' || next == '\'') {
      return fail(pos_, cat({"unknown prefix `", text_.substr(pos_, end - pos_),
                             "`: put a space before the `", one(next), "`"}));
    }
    push(Kind::Ident, 0, end);
    pos_ = end;
    return true;
  }

  bool raw_ident() {
    // The first character after `r#` is stepped over by its own length, since after_r has already
    // seen that it can start an identifier.
    const std::size_t end = skip_ident_continue(text_, pos_ + 2 + char_at(text_, pos_ + 2).length);
    const std::string_view word = text_.substr(pos_, end - pos_);
    // The word is checked with its `r#`, as the core sees it; the message leaves the two
    // characters out.
    if (!host::is_valid_ident(word)) {
      return fail(pos_, cat({"`", word.substr(2), "` cannot be a raw identifier"}));
    }
    push(Kind::Ident, 0, end);
    pos_ = end;
    return true;
  }

  bool quote() {
    const std::size_t name = pos_ + 1;
    const CharAt first = char_at(text_, name);
    // Separates `'a'`, a character, from `'a`, a lifetime: a quote right after one character makes
    // it a literal. What cannot start a name, such as the backslash in `'\n'`, goes to literal as
    // well.
    const bool closes_after_one = byte_at(text_, name + first.length) == '\'';
    if (closes_after_one ||
        !(unicode::is_ident_start(first.c) || unicode::is_ascii_digit(first.c))) {
      return literal();
    }
    // Must come before the general scan, which would stop at the `#` of `'r#a` and report `'r` as
    // an unknown prefix.
    if (first.c == 'r' && byte_at(text_, name + 1) == '#' &&
        unicode::is_ident_start(char_at(text_, name + 2).c)) {
      return lifetime(skip_ident_continue(text_, name + 2));
    }
    const std::size_t end = skip_ident_continue(text_, name + first.length);
    const char next = byte_at(text_, end);
    // Reached for `'abc'`: one character was not followed by a quote, but the whole word is.
    if (next == '\'') {
      return fail(pos_,
                  "a character literal holds one character: for more, use a string (`\"...\"`)");
    }
    if (next == '#') {
      return fail(pos_, "unknown prefix `" + std::string(text_.substr(pos_, end - pos_)) +
                            "`: put a space before the `#`");
    }
    // Checked last, so that `'12'` is reported as a character literal that is too long and just
    // `'12` as a bad name.
    if (unicode::is_ascii_digit(first.c))
      return fail(pos_, "a lifetime's name cannot start with a digit");
    return lifetime(end);
  }

  bool lifetime(std::size_t end) {
    const std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
    if (name.size() > 2 && name[0] == 'r' && name[1] == '#' && !host::is_valid_ident(name)) {
      return fail(pos_, cat({"`", name.substr(2), "` cannot be a raw lifetime"}));
    }
    push(Kind::Lifetime, 0, end);
    pos_ = end;
    return true;
  }

  bool literal() {
    const std::optional<host::lexer::LiteralToken> token = host::lexer::scan_literal(text_, pos_);
    // The detailed diagnosis runs after a refusal and not before, so text that lexes does not pay
    // for it.
    if (!token) {
      failure_ = LiteralDiagnosis(text_, pos_).run();
      return false;
    }
    push(Kind::Literal, 0, token->end);
    pos_ = token->end;
    return true;
  }

  // Takes pos_ as the token's beginning, so callers push first and advance afterwards. The
  // reference returned is good until the next push, which may reallocate the list.
  Token& push(Kind kind, char ch, std::size_t end) {
    tokens_.push_back(Token{kind, ch, false, pos_, end, tokens_.size() + 1});
    return tokens_.back();
  }

  std::string_view text_;
  std::size_t start_;
  std::size_t pos_;
  std::vector<Token> tokens_;
  std::vector<std::size_t> open_;  // the open groups, outermost first
  Failure failure_{0, {}};
};

// ---------------------------------------------------------------------------
// Tokens to a definition

// Words that name nothing: no type, field or parameter may be called so.
// In byte order, for a binary search: every identifier is looked up.
constexpr std::string_view kKeywords[] = {
    "Self",     "_",      "abstract", "as",     "become",   "box",    "break", "const",
    "continue", "crate",  "do",       "else",   "enum",     "extern", "false", "final",
    "fn",       "for",    "if",       "impl",   "in",       "let",    "loop",  "macro",
    "match",    "mod",    "move",     "mut",    "override", "priv",   "pub",   "ref",
    "return",   "self",   "static",   "struct", "super",    "trait",  "true",  "type",
    "typeof",   "unsafe", "unsized",  "use",    "virtual",  "where",  "while", "yield",
};

// The shortcuts depend on the table: its words have 2 to 8 bytes apart from `_`, and `Self` alone
// begins with a capital. A new word outside these limits needs the shortcuts changed too. Raw
// identifiers arrive with their `r#`, so `r#type` is no keyword here.
bool is_keyword(std::string_view word) {
  // Most names are no keyword by their length or their capital letter.
  if (word.size() < 2 || word.size() > 8) return word == "_";
  if (word[0] < 'a') return word == "Self";
  const std::string_view* const end = kKeywords + sizeof kKeywords / sizeof kKeywords[0];
  // Gives the first entry not less than the word, which may be a different word or the end, so
  // both are checked.
  const std::string_view* found = std::lower_bound(kKeywords, end, word);
  return found != end && *found == word;
}

// Keywords that start a path.
bool starts_path(std::string_view word) {
  return word == "crate" || word == "self" || word == "Self" || word == "super";
}

// Items that a derive is no attribute of.
bool is_other_item(std::string_view word) {
  // Some of these, such as `auto` and `macro_rules`, are not in kKeywords, so this list cannot be
  // replaced by a keyword test.
  for (const std::string_view item : {"fn", "impl", "trait", "type", "const", "static", "mod",
                                      "use", "extern", "unsafe", "async", "macro_rules", "auto"}) {
    if (word == item) return true;
  }
  return false;
}

constexpr char kEmpty[] =
    "the input is empty: a derive takes the definition of a struct, an enum or a union";

// Beyond this nesting of types and bounds the check lets the input through.
constexpr int kMaxDepth = 48;

// The parsing methods share a convention: true means the cursor stands after what was read, false
// means stop at once, with either failure_ or unsure_ telling why. The token list is held by
// reference and must outlive the checker and stay unchanged, since pointers into it are turned
// back into indices.
class ItemChecker {
 public:
  ItemChecker(std::string_view text, std::size_t start, const std::vector<Token>& tokens)
      : text_(text), start_(start), tokens_(tokens) {}

  // Meant to be called once: the name and the failure are moved out.
  ItemCheck run() {
    Cursor top{0, tokens_.size(), kNone};
    // An empty list is handled apart because the usual placing of a message at the end of the
    // input needs a last token to point at.
    if (tokens_.empty()) {
      reject_at(start_, kEmpty);
    } else {
      item(top);
    }
    ItemCheck check;
    // Giving up outranks a failure, so a definition beyond the known grammar is let through and
    // not refused.
    if (failure_ && !unsure_) {
      check.rejection =
          Rejection{std::move(failure_->message), position_at(text_, start_, failure_->offset)};
    } else {
      // Also reached after giving up, when the name is whatever had been read by then, possibly
      // nothing.
      check.name = std::move(name_);
    }
    return check;
  }

 private:
  // The sibling tokens [at, end), inside the group token `group` (kNone: the top).
  struct Cursor {
    std::size_t at;
    std::size_t end;
    std::size_t group;
  };

  // The contents start right after the group's own token and end where its `next` points, so `()`
  // gives an empty range. The group is remembered for messages at its closing delimiter.
  Cursor inside(std::size_t group) const { return {group + 1, tokens_[group].next, group}; }

  // Looks `ahead` siblings further, a group counting as one however much it holds. Null means that
  // the range ends first, and the is_ helpers take null as no match.
  const Token* peek(const Cursor& c, int ahead = 0) const {
    std::size_t at = c.at;
    for (; ahead > 0 && at < c.end; --ahead) at = tokens_[at].next;
    return at < c.end ? &tokens_[at] : nullptr;
  }
  // Stops at the end of the range, so skipping more tokens than are left does no harm.
  void skip(Cursor& c, int count = 1) const {
    for (; count > 0 && c.at < c.end; --count) c.at = tokens_[c.at].next;
  }
  // skip, for a parse that ends with the token.
  bool take(Cursor& c, int count = 1) const {
    skip(c, count);
    return true;
  }

  std::string_view text_of(const Token& token) const {
    return text_.substr(token.begin, token.end - token.begin);
  }
  static bool is_punct(const Token* token, char ch) {
    return token && token->kind == Kind::Punct && token->ch == ch;
  }
  bool is_word(const Token* token, std::string_view word) const {
    return token && token->kind == Kind::Ident && text_of(*token) == word;
  }
  static bool is_group(const Token* token, char open) {
    return token && token->kind == Kind::Group && token->ch == open;
  }
  // The first colon must touch the second: `::` separates path segments, `: :` does not.
  bool is_path_sep(const Cursor& c, int ahead = 0) const {
    const Token* first = peek(c, ahead);
    return is_punct(first, ':') && first->joint && is_punct(peek(c, ahead + 1), ':');
  }
  // For a colon this excludes the first half of `::`, so that `T: Tr` is read as a bound and
  // `T::A` as a path.
  bool is_single(const Cursor& c, char ch, int ahead = 0) const {
    return is_punct(peek(c, ahead), ch) && !(ch == ':' && is_path_sep(c, ahead));
  }
  bool is_arrow(const Cursor& c) const {
    return is_punct(peek(c), '-') && peek(c)->joint && is_punct(peek(c, 1), '>');
  }
  bool at_end(const Cursor& c) const { return c.at >= c.end; }

  // ---- failures ----

  bool reject_at(std::size_t offset, std::string message) {
    // Keeps the earliest message, and none at all once the check has given up.
    if (!failure_ && !unsure_) failure_ = Failure{offset, std::move(message)};
    return false;
  }
  bool reject(const Cursor& c, std::string message) {
    return reject_at(where(c), std::move(message));
  }
  bool expected(const Cursor& c, std::string_view what, std::string_view note = {}) {
    return reject(c,
                  cat({"expected ", what, ", found ", found(c), note.empty() ? "" : ": ", note}));
  }
  // As expected, where a type has just ended and no `<` is open: a `>` here
  // is one too many.
  bool expected_after_type(const Cursor& c, std::string_view what) {
    if (is_punct(peek(c), '>'))
      return reject(c, "unmatched angle bracket: no `<` is open for this `>`");
    return expected(c, what);
  }

  // Syntax past what the check knows: the input goes to the derive.
  bool unsure() {
    // Returns false to unwind the callers just as a rejection does; the flag is what lets run tell
    // the two apart.
    unsure_ = true;
    return false;
  }

  // Where a message about the cursor's token goes: at the token; at the end
  // of a group, on its closing delimiter; at the end of the input, on its
  // last token, as the compiler puts it.
  std::size_t where(const Cursor& c) const {
    // At the end of the input, `struct S` is reported at the `S`, 1:8, and `struct S(u8)` at the
    // closing parenthesis, 1:12. The loop follows `next` from token 0, so it ends on the last
    // top-level token and not on one inside a group.
    if (const Token* token = peek(c)) return token->begin;
    if (c.group != kNone) return tokens_[c.group].end - 1;
    std::size_t last = 0;
    for (std::size_t at = 0; at < tokens_.size(); at = tokens_[at].next) last = at;
    const Token& token = tokens_[last];
    return token.kind == Kind::Group ? token.end - 1 : token.begin;
  }

  std::string found(const Cursor& c) const {
    const Token* token = peek(c);
    if (!token) {
      if (c.group == kNone) return "the end of the input";
      return cat({"`", one(closer_of(tokens_[c.group].ch)), "`"});
    }
    if (token->kind == Kind::Doc) return "a doc comment";
    if (token->kind == Kind::Group) return cat({"`", one(token->ch), "`"});
    std::string_view written = text_of(*token);
    std::string shown;
    // A long token is cut to at most 32 bytes. When byte 32 is in the middle of a character, the
    // cut moves back to that character's first byte, so the message stays valid UTF-8.
    if (written.size() > 32) {
      std::size_t cut = 32;
      while (cut > 0 && (static_cast<unsigned char>(written[cut]) & 0xC0) == 0x80) --cut;
      shown = cat({written.substr(0, cut), "…"});
    } else {
      shown = std::string(written);
    }
    // `_` is in the keyword table because it names nothing, but a message shows it without calling
    // it a keyword.
    const bool keyword = token->kind == Kind::Ident && written != "_" && is_keyword(written);
    return cat({keyword ? "the keyword `" : "`", shown, "`"});
  }

  std::string position_text(std::size_t offset) const {
    return at_text(position_at(text_, start_, offset));
  }

  // ---- the item ----

  bool item(Cursor& c) {
    // Attributes come before the visibility, which comes before the keyword; any of them may be
    // absent.
    if (!outer_attributes(c) || !visibility(c, false)) return false;
    const Token* keyword = peek(c);
    std::string_view kind;
    if (is_word(keyword, "struct") || is_word(keyword, "enum") || is_word(keyword, "union")) {
      kind = text_of(*keyword);
    } else if (keyword && keyword->kind == Kind::Ident && is_other_item(text_of(*keyword))) {
      return reject(c,
                    cat({"`derive` may only be applied to a struct, an enum or a union, not to `",
                         text_of(*keyword), "`"}));
    } else {
      return expected(c, "`struct`, `enum` or `union`");
    }
    skip(c);
    // This is the first call of name, so what it stores is the name of the type itself.
    if (!name(c, cat({"the ", kind, "'s name"})) || !generics(c)) return false;
    const bool parsed = kind == "struct" ? structure(c)
                        : kind == "enum" ? enumeration(c)
                                         : union_body(c);
    if (!parsed) return false;
    // `struct A; struct B;` stops here at the second `struct`.
    if (!at_end(c)) {
      return expected(c, cat({"the end of the input after the definition of `", name_, "`"}),
                      "a derive takes one item");
    }
    return true;
  }

  // The contents of `#[...]` are stepped over unread; judging them is left to others.
  bool outer_attributes(Cursor& c) {
    for (;;) {
      const Token* token = peek(c);
      if (token && token->kind == Kind::Doc) {
        if (token->ch == '!') return inner_attribute(c);
        skip(c);
        continue;
      }
      if (!is_punct(token, '#')) return true;
      if (is_punct(peek(c, 1), '!')) return inner_attribute(c);
      skip(c);
      if (!is_group(peek(c), '[')) return expected(c, "`[` after `#`");
      skip(c);
    }
  }

  bool inner_attribute(const Cursor& c) {
    return reject(c,
                  "an inner attribute or doc comment (`#![...]`, `//!`) is not permitted here: it "
                  "belongs to the module around the type; write `#[...]` or `///`");
  }

  // `pub`, `pub(crate)`, `pub(in path)`; in a tuple field, `pub (u8, u16)`
  // is a public field of a tuple type.
  bool visibility(Cursor& c, bool tuple_field) {
    if (!is_word(peek(c), "pub")) return true;
    skip(c);
    const Token* group = peek(c);
    if (!is_group(group, '(')) return true;
    const Cursor inner = inside(index_of(group));
    // `crate`, `self` and `super` restrict the visibility when they stand alone in the
    // parentheses. In `pub (crate::A, u8)` more tokens follow, so the group is a tuple type. What
    // follows `in` is not examined.
    const Token* first = peek(inner);
    const bool restriction =
        is_word(first, "in") ||
        ((is_word(first, "crate") || is_word(first, "self") || is_word(first, "super")) &&
         !peek(inner, 1));
    if (restriction) {
      skip(c);
      return true;
    }
    // The group is not consumed: the caller's next step reads it as the field's type.
    if (tuple_field) return true;
    return reject(c,
                  "incorrect visibility restriction: write `pub(crate)`, `pub(self)`, "
                  "`pub(super)` or `pub(in path)`");
  }

  bool name(Cursor& c, std::string_view what) {
    const Token* token = peek(c);
    if (!token || token->kind != Kind::Ident || is_keyword(text_of(*token)))
      return expected(c, what);
    // Keeps the first name it meets, the type's own; fields, variants and const parameters come
    // through here later and must not replace it.
    if (name_.empty()) name_ = std::string(text_of(*token));
    skip(c);
    return true;
  }

  // A word that is a name here (not a keyword), for the messages that name
  // the field or variant they follow.
  std::string_view word_before(const Cursor& c) const { return text_of(tokens_[c.at]); }

  bool structure(Cursor& c) {
    // The where clause stands before a braced body but after a tuple body, so the two forms are
    // read in different orders, and a `(` after `where` is refused. The tuple and unit forms need
    // a closing `;`, the braced form takes none.
    const Token* token = peek(c);
    if (is_word(token, "where")) {
      if (!where_clause(c)) return false;
      token = peek(c);
      if (is_group(token, '{')) return braced_fields(c);
      if (is_punct(token, ';')) return take(c);
      return expected(c, "`{` or `;` after the where clause");
    }
    if (is_group(token, '{')) return braced_fields(c);
    if (is_group(token, '(')) {
      if (!tuple_fields(index_of(token))) return false;
      skip(c);
      if (is_word(peek(c), "where") && !where_clause(c)) return false;
      if (!is_punct(peek(c), ';'))
        return expected(c, "`;` or `where` after the tuple struct's fields");
      skip(c);
      return true;
    }
    if (is_punct(token, ';')) return take(c);
    return expected(c, "`where`, `{`, `(` or `;` after the struct's name");
  }

  bool enumeration(Cursor& c) {
    const bool where = is_word(peek(c), "where");
    if (where && !where_clause(c)) return false;
    const Token* token = peek(c);
    if (!is_group(token, '{')) {
      return expected(
          c, where ? "`{` after the where clause" : "`where` or `{` after the enum's name");
    }
    // The variants are read with a cursor of their own inside the braces, so the outer cursor
    // still has to step over the group.
    if (!variants(index_of(token))) return false;
    skip(c);
    return true;
  }

  bool union_body(Cursor& c) {
    const bool where = is_word(peek(c), "where");
    if (where && !where_clause(c)) return false;
    if (!is_group(peek(c), '{')) {
      return expected(
          c, where ? "`{` after the where clause" : "`where` or `{` after the union's name");
    }
    return braced_fields(c);
  }

  std::size_t index_of(const Token* token) const {
    // Holds for pointers that peek returned, which point into tokens_ itself.
    return static_cast<std::size_t>(token - tokens_.data());
  }

  bool braced_fields(Cursor& c) {
    if (!named_fields(index_of(peek(c)))) return false;
    skip(c);
    return true;
  }

  bool named_fields(std::size_t group) {
    Cursor f = inside(group);
    while (!at_end(f)) {
      if (!outer_attributes(f) || !visibility(f, false)) return false;
      // Remembers where the name is, because name moves the cursor past it and later messages
      // quote it.
      const Cursor at_name = f;
      if (!name(f, "a field name")) return false;
      const std::string_view field = word_before(at_name);
      if (!is_single(f, ':')) return expected(f, cat({"`:` after the field `", field, "`"}));
      skip(f);
      if (!type(f, 0)) return false;
      if (is_punct(peek(f), '=')) {  // a default value, which the parser reads (behind a feature)
        skip(f);
        if (!expression(f)) return false;
      }
      // Both `a: u8 }` and `a: u8, }` are fine: the list may end here without a comma, or at the
      // loop's test after one.
      if (at_end(f)) break;
      if (!is_punct(peek(f), ','))
        return expected_after_type(f, cat({"`,` or `}` after the field `", field, "`"}));
      skip(f);
    }
    return true;
  }

  bool tuple_fields(std::size_t group) {
    Cursor f = inside(group);
    while (!at_end(f)) {
      // Passing true lets `pub (u8, u16)` be a public field with a tuple type.
      if (!outer_attributes(f) || !visibility(f, true) || !type(f, 0)) return false;
      if (at_end(f)) break;
      if (!is_punct(peek(f), ',')) return expected_after_type(f, "`,` or `)` after a field's type");
      skip(f);
    }
    return true;
  }

  bool variants(std::size_t group) {
    Cursor v = inside(group);
    while (!at_end(v)) {
      if (!outer_attributes(v) || !visibility(v, false)) return false;
      const Cursor at_name = v;
      if (!name(v, "a variant's name")) return false;
      const std::string_view variant = word_before(at_name);
      // The pointer is taken once, after the name, and stays on the body while named_fields or
      // tuple_fields read it through their own cursors; one skip then passes either kind of body.
      const Token* token = peek(v);
      if (is_group(token, '{') && !named_fields(index_of(token))) return false;
      if (is_group(token, '(') && !tuple_fields(index_of(token))) return false;
      if (is_group(token, '{') || is_group(token, '(')) skip(v);
      // A discriminant may follow any of the three shapes of variant, as in `A = 1`, `B(u8) = 2`
      // or `C { x: u8 } = 3`.
      if (is_punct(peek(v), '=')) {
        skip(v);
        if (!expression(v)) return false;
      }
      if (at_end(v)) break;
      if (!is_punct(peek(v), ','))
        return expected(v, cat({"`,` or `}` after the variant `", variant, "`"}));
      skip(v);
    }
    return true;
  }

  // An expression up to a `,` outside its own angle brackets (those of a
  // turbofish, `f::<A, B>()`), or to the end of the group.
  bool expression(Cursor& c) {
    // Something must stand here: `A = ,` and `A = }` are refused. Beyond that the expression is
    // not parsed, just searched for its end.
    if (at_end(c) || is_punct(peek(c), ',')) return expected(c, "an expression");
    int angles = is_punct(peek(c), '<') ? 1 : 0;  // `<T as Tr>::X`
    if (angles) skip(c);
    while (!at_end(c)) {
      const Token* token = peek(c);
      if (is_punct(token, ',') && angles == 0) break;
      // The commas of `|a, b| a` would look like the end of the expression, so the check gives up.
      // A bitwise or, as in `1 | 2`, has the same character and gives up too.
      if (is_punct(token, '|')) return unsure();  // a closure's parameters
      // In `f::<A, B>()` this raises the count to 1 and steps over three tokens; the comma is then
      // passed, the `>` brings the count back to 0, and the next comma ends the expression.
      if (is_path_sep(c) && is_punct(peek(c, 2), '<')) {
        ++angles;
        skip(c, 3);
        continue;
      }
      // Counted just inside brackets that are already open: elsewhere, as in `a < b`, the sign is
      // a comparison, and counting it would swallow the following commas.
      if (angles > 0 && is_punct(token, '<')) ++angles;
      if (angles > 0 && is_punct(token, '>')) --angles;
      if (angles > 0 && is_arrow(c)) skip(c);  // `->` inside: its `>` closes nothing
      skip(c);
    }
    return true;
  }

  // ---- generics ----

  bool generics(Cursor& c) {
    if (!is_punct(peek(c), '<')) return true;
    // Kept for the note in a message that the list was never closed.
    const std::size_t open = peek(c)->begin;
    skip(c);
    for (;;) {
      if (!outer_attributes(c)) return false;
      const Token* token = peek(c);
      if (is_punct(token, '>')) return take(c);
      // Narrows as parts are read, so that a message offers what could still come: after `T` a `:`
      // or `=` is possible, after its bounds just the `=`, after its default neither.
      std::string_view follow;  // what may come next
      if (token && token->kind == Kind::Lifetime) {
        skip(c);
        follow = "`,`, `:` or `>`";
        if (is_single(c, ':')) {
          skip(c);
          lifetime_bounds(c);
          follow = "`,` or `>`";
        }
      } else if (is_word(token, "const")) {
        skip(c);
        if (!name(c, "the const parameter's name")) return false;
        if (!is_single(c, ':')) return expected(c, "`:` and the const parameter's type");
        skip(c);
        if (!type(c, 0)) return false;
        follow = "`,`, `=` or `>`";
        if (is_punct(peek(c), '=')) {
          // The default may be a plain name here, because a const parameter's default cannot be a
          // type.
          skip(c);
          if (!const_argument(c))
            return expected(c, "a const value: a literal, a name or a `{ block }`");
          follow = "`,` or `>`";
        }
      } else if (token && token->kind == Kind::Ident && !is_keyword(text_of(*token))) {
        skip(c);
        follow = "`,`, `:`, `=` or `>`";
        if (is_single(c, ':')) {
          skip(c);
          if (!bounds(c, 0)) return false;
          follow = "`,`, `=` or `>`";
        }
        if (is_punct(peek(c), '=')) {
          skip(c);
          if (!type(c, 0)) return false;
          follow = "`,` or `>`";
        }
      } else {
        // A comma is followed by another turn of the loop, so a trailing one is accepted: `<T,>`
        // closes at the top.
        return expected(c, "a generic parameter or `>`", unclosed(c, open));
      }
      token = peek(c);
      if (is_punct(token, ',')) {
        skip(c);
        continue;
      }
      if (is_punct(token, '>')) return take(c);
      return expected(c, follow, unclosed(c, open));
    }
  }

  // A note on a list that `<` at `open` opens, when the token where the
  // list stops is one that follows such a list rather than belongs in it:
  // the list was left open, not mistyped.
  std::string unclosed(const Cursor& c, std::size_t open) const {
    const Token* token = peek(c);
    if (token && !is_group(token, '{') && !is_group(token, '(') && !is_punct(token, ';') &&
        !is_word(token, "where")) {
      return {};
    }
    // In `struct A<T { a: T }` the list stops at the `{`, which cannot belong in it, so the
    // message adds where the `<` stands.
    return cat({"the `<` at ", position_text(open), " is never closed"});
  }

  // Cannot fail: it takes lifetimes joined by `+`, possibly none and possibly with a `+` at the
  // end, and leaves the next token for the caller to judge.
  void lifetime_bounds(Cursor& c) const {
    while (peek(c) && peek(c)->kind == Kind::Lifetime) {
      skip(c);
      if (!is_punct(peek(c), '+')) return;
      skip(c);
    }
  }

  // `3`, `-1`, `N`, `{ N + 1 }`, `true`.
  bool const_argument(Cursor& c) const {
    const Token* token = peek(c);
    // A `-` counts when a literal follows it, and then both tokens are taken together; a `-`
    // before a name is refused.
    if (is_punct(token, '-') && peek(c, 1) && peek(c, 1)->kind == Kind::Literal) return take(c, 2);
    if (token && (token->kind == Kind::Literal || is_group(token, '{') ||
                  (token->kind == Kind::Ident && !is_keyword(text_of(*token))) ||
                  is_word(token, "true") || is_word(token, "false"))) {
      skip(c);
      return true;
    }
    return false;
  }

  // `where T: Tr, 'a: 'b, for<'x> &'x T: Tr,` up to the body.
  bool where_clause(Cursor& c) {
    skip(c);  // `where`
    for (;;) {
      const Token* token = peek(c);
      // Leaves the body's token in place for the caller. The end of the tokens is accepted here as
      // well, so it is the caller that reports the body it did not find; an empty `where {` also
      // passes.
      if (!token || is_group(token, '{') || is_punct(token, ';')) return true;
      if (token->kind == Kind::Lifetime) {
        skip(c);
        if (!is_single(c, ':')) return expected(c, "`:` after the lifetime in the where clause");
        skip(c);
        lifetime_bounds(c);
      } else {
        // In `for<'x> &'x T: Tr` the lifetimes come before the type that the bounds apply to.
        if (is_word(token, "for") && !for_lifetimes(c)) return false;
        if (!type(c, 0)) return false;
        if (is_punct(peek(c), '=')) return unsure();  // `T = U`, behind a feature
        if (!is_single(c, ':')) return expected(c, "`:` and bounds in the where clause");
        skip(c);
        if (!bounds(c, 0)) return false;
      }
      token = peek(c);
      if (!token || is_group(token, '{') || is_punct(token, ';')) return true;
      if (!is_punct(token, ','))
        return expected(c, "`,` or the body after the where clause's bound");
      skip(c);
    }
  }

  // `for<'a, 'b>`, from the `for`.
  bool for_lifetimes(Cursor& c) {
    skip(c);
    if (!is_punct(peek(c), '<')) return expected(c, "`<` after `for`");
    skip(c);
    for (;;) {
      if (!outer_attributes(c)) return false;
      // Tested before a lifetime is demanded, so `for<>` and a trailing comma pass.
      if (is_punct(peek(c), '>')) return take(c);
      if (!peek(c) || peek(c)->kind != Kind::Lifetime) return expected(c, "a lifetime or `>`");
      skip(c);
      if (is_single(c, ':')) {
        skip(c);
        lifetime_bounds(c);
      }
      if (is_punct(peek(c), '>')) return take(c);
      if (!is_punct(peek(c), ',')) return expected(c, "`,` or `>`");
      skip(c);
    }
  }

  // ---- types ----

  bool type(Cursor& c, int depth) {
    // Depth 48 is still read and 49 gives up, which bounds the recursion on deeply nested input. A
    // run of `&`s is read in one loop and costs a single level.
    if (depth > kMaxDepth) return unsure();
    const Token* token = peek(c);
    if (!token) return expected(c, "a type");
    switch (token->kind) {
      case Kind::Group:
        // The contents are checked through a cursor of their own; the skip below then passes the
        // group as one token.
        if (is_group(token, '(') && !types_in(index_of(token), depth)) return false;
        if (is_group(token, '[') && !array(index_of(token), depth)) return false;
        if (is_group(token, '{')) return expected(c, "a type");
        skip(c);
        break;
      case Kind::Punct:
        switch (token->ch) {
          case '!':
            // Returns at once, so a `+` after `!` is left to the caller, while groups and paths go
            // on to the test for bounds at the end.
            skip(c);
            return true;
          case '&':
            while (is_punct(peek(c), '&')) skip(c);
            if (peek(c) && peek(c)->kind == Kind::Lifetime) skip(c);
            if (is_word(peek(c), "mut")) skip(c);
            return type(c, depth + 1);
          case '*':
            skip(c);
            if (!is_word(peek(c), "const") && !is_word(peek(c), "mut")) {
              return expected(c, "`mut` or `const` after the `*` of a pointer type");
            }
            skip(c);
            return type(c, depth + 1);
          case '<':
          case ':':
            // A lone `:` starts no type; `::` starts an absolute path.
            if (token->ch == ':' && !is_path_sep(c)) return expected(c, "a type");
            if (!path(c, depth)) return false;
            break;
          case '?':
            return unsure();
          default:
            return expected(c, "a type");
        }
        break;
      case Kind::Lifetime:
        if (is_punct(peek(c, 1), '+')) return unsure();  // `'a + Tr`, an old form of trait object
        return expected(c, "a type");
      case Kind::Literal:
      case Kind::Doc:
        return expected(c, "a type");
      case Kind::Ident: {
        const std::string_view word = text_of(*token);
        if (word == "fn" || word == "unsafe" || word == "extern") return function(c, depth);
        if (word == "for") {
          if (!for_lifetimes(c)) return false;
          // After `for<'a>` either a function pointer follows, as in `for<'a> fn(&'a u8)`, or a
          // trait bound.
          const Token* next = peek(c);
          if (is_word(next, "fn") || is_word(next, "unsafe") || is_word(next, "extern")) {
            return function(c, depth);
          }
          return bounds(c, depth + 1);
        }
        if (word == "impl" || word == "dyn") {
          skip(c);
          return bounds(c, depth + 1);
        }
        if (word == "typeof") return unsure();
        // Words such as `crate` and `Self` are keywords and yet begin a path, so they are let
        // through to it.
        if (word != "_" && is_keyword(word) && !starts_path(word)) return expected(c, "a type");
        if (word == "_") {
          skip(c);
          return true;
        }
        if (!path(c, depth)) return false;
        break;
      }
    }
    // `Tr + Send`: bounds in a type's place, which the parser reads.
    if (is_punct(peek(c), '+')) {
      skip(c);
      return bounds(c, depth + 1);
    }
    return true;
  }

  // `()`, `(u8,)`, `(A, B)`, `(dyn A + B)`.
  bool types_in(std::size_t group, int depth) {
    Cursor t = inside(group);
    while (!at_end(t)) {
      if (!type(t, depth + 1)) return false;
      // Ends the loop for `(A, B)`, while `(A,)` and `()` end at the loop's own test.
      if (at_end(t)) break;
      if (!is_punct(peek(t), ',')) return expected_after_type(t, "`,` or `)` in the tuple type");
      skip(t);
    }
    return true;
  }

  // `[T]`, `[T; N]`.
  bool array(std::size_t group, int depth) {
    Cursor t = inside(group);
    if (!type(t, depth + 1)) return false;
    if (at_end(t)) return true;
    if (!is_punct(peek(t), ';')) return expected_after_type(t, "`;` or `]` after the element type");
    skip(t);
    // Asks just that something follows the `;`: the length is an expression and is not read. `[u8;
    // ]` is reported at its `]`.
    if (at_end(t)) return expected(t, "the array's length");
    return true;
  }

  // `fn(u8) -> u8`, `unsafe extern "C" fn()`.
  bool function(Cursor& c, int depth) {
    if (is_word(peek(c), "unsafe")) skip(c);
    if (is_word(peek(c), "extern")) {
      skip(c);
      // The name after `extern` is optional, so both `extern fn()` and `extern "C" fn()` pass.
      if (peek(c) && peek(c)->kind == Kind::Literal) skip(c);
    }
    if (!is_word(peek(c), "fn")) return expected(c, "`fn`");
    skip(c);
    if (!is_group(peek(c), '(')) return expected(c, "`(` after `fn`");
    // The parameters are stepped over unread; the return type after `->` is checked.
    skip(c);
    if (!is_arrow(c)) return true;
    skip(c, 2);
    return type(c, depth + 1);
  }

  // `a::B<T>`, `::a::b`, `<T as Tr>::A`, `Fn(u8) -> u8`, `m!(...)`.
  bool path(Cursor& c, int depth) {
    if (depth > kMaxDepth) return unsure();
    if (is_punct(peek(c), '<')) {
      skip(c);
      if (!type(c, depth + 1)) return false;
      if (is_word(peek(c), "as")) {
        skip(c);
        if (!path(c, depth + 1)) return false;
      }
      // Since a punctuation token is one character, the `>>` that ends `Vec<Vec<u8>>` is two
      // tokens, and each list closes with its own.
      if (!is_punct(peek(c), '>')) return expected(c, "`as` or `>` in the qualified path");
      skip(c);
      // Looks at the `::` without taking it; the next step takes it, as it does for the one that
      // may begin a plain path.
      if (!is_path_sep(c)) return expected(c, "`::` after the qualified path's `>`");
    }
    if (is_path_sep(c)) skip(c, 2);
    for (;;) {
      const Token* token = peek(c);
      if (!token || token->kind != Kind::Ident) return expected(c, "a name in the path");
      const std::string_view word = text_of(*token);
      if (is_keyword(word) && !starts_path(word)) return expected(c, "a name in the path");
      skip(c);
      if (is_punct(peek(c), '<') || (is_path_sep(c) && is_punct(peek(c, 2), '<'))) {
        // Arguments may follow the name directly, `Vec<u8>`, or after a separator, `Vec::<u8>`,
        // which makes the `<` the first or the third token. Its offset has to be read before the
        // skip moves the cursor.
        const std::size_t open = is_punct(peek(c), '<') ? peek(c)->begin : peek(c, 2)->begin;
        skip(c, is_punct(peek(c), '<') ? 1 : 3);
        if (!generic_arguments(c, depth + 1, open)) return false;
      } else if (is_group(peek(c), '(')) {
        // The parenthesized arguments of `Fn(u8) -> u8` are stepped over unread, then the return
        // type is checked.
        skip(c);
        if (is_arrow(c)) {
          skip(c, 2);
          if (!type(c, depth + 1)) return false;
        }
      }
      if (!is_path_sep(c)) break;
      skip(c, 2);
    }
    // A macro call in a type's place, `m!(...)`, needs a group after the `!`; without one the `!`
    // is left for the caller to refuse.
    if (is_punct(peek(c), '!') && peek(c, 1) && peek(c, 1)->kind == Kind::Group) skip(c, 2);
    return true;
  }

  // `<u8, 'a, 3, { N }, Item = T, Item: Bound>`, after the `<` at `open`.
  bool generic_arguments(Cursor& c, int depth, std::size_t open) {
    for (;;) {
      const Token* token = peek(c);
      if (is_punct(token, '>')) return take(c);
      if (!token) return expected(c, "a type or `>`", unclosed(c, open));
      // Looks one token past the name: `Item = T` and `Item: Bound` are bindings, while `a::B` is
      // not, because is_single does not take half of `::`.
      const bool binding =
          token->kind == Kind::Ident && (is_punct(peek(c, 1), '=') || is_single(c, ':', 1));
      if (token->kind == Kind::Lifetime) {
        skip(c);
        if (is_punct(peek(c), '+')) return unsure();  // `Box<'a + Tr>`
      } else if (binding) {
        skip(c);
        const bool equals = is_punct(peek(c), '=');
        skip(c);
        // The order matters: a literal, a block, `true` or `false` would be refused as a type, so
        // constants are tried first. They consume nothing when they do not match, which leaves the
        // token for type.
        if (equals && !const_argument_first(c) && !type(c, depth + 1)) return false;
        if (!equals && !bounds(c, depth + 1)) return false;
      } else if (!const_argument_first(c)) {
        if (!type(c, depth + 1)) return false;
        if (is_punct(peek(c), '=') || is_single(c, ':')) return unsure();  // `Assoc<'a> = T`
      }
      token = peek(c);
      if (is_punct(token, ',')) {
        skip(c);
        continue;
      }
      if (is_punct(token, '>')) return take(c);
      return expected(c, "`,` or `>`", unclosed(c, open));
    }
  }

  // A literal, a `-` literal, a `{ block }`, `true` or `false` as a generic
  // argument, consumed; false (nothing consumed) for anything else.
  bool const_argument_first(Cursor& c) const {
    // Unlike const_argument it does not take a plain name: `N` in `A<N>` may be a type as well as
    // a constant, and type reads either.
    const Token* token = peek(c);
    if (is_punct(token, '-') && peek(c, 1) && peek(c, 1)->kind == Kind::Literal) return take(c, 2);
    if (token && (token->kind == Kind::Literal || is_group(token, '{') || is_word(token, "true") ||
                  is_word(token, "false"))) {
      skip(c);
      return true;
    }
    return false;
  }

  // `Tr + 'a + ?Sized + for<'x> Fn(&'x u8) + (Tr)`, which may be empty and
  // end in a `+`.
  bool bounds(Cursor& c, int depth) {
    // Bounds and paths call each other, so the limit on nesting is tested here too.
    if (depth > kMaxDepth) return unsure();
    for (;;) {
      const Token* token = peek(c);
      if (token && token->kind == Kind::Lifetime) {
        skip(c);
      } else if (is_group(token, '(')) {
        // A bound in parentheses, `(Tr)`, is stepped over without a look inside.
        skip(c);
      } else if (is_punct(token, '?') || is_punct(token, '~') || is_path_sep(c) ||
                 (token && token->kind == Kind::Ident &&
                  (!is_keyword(text_of(*token)) || starts_path(text_of(*token)) ||
                   is_word(token, "for") || is_word(token, "const")))) {
        // Modifiers come in this order before the trait's path: `?` or `~`, then `const` or
        // `async`, then `for<...>`.
        if (is_punct(token, '?') || is_punct(token, '~')) skip(c);
        if (is_word(peek(c), "const") || is_word(peek(c), "async")) skip(c);
        if (is_word(peek(c), "for") && !for_lifetimes(c)) return false;
        if (is_word(peek(c), "use") && is_punct(peek(c, 1), '<')) {
          const std::size_t open = peek(c, 1)->begin;
          skip(c, 2);
          if (!generic_arguments(c, depth + 1, open)) return false;
        } else if (!path(c, depth + 1)) {
          return false;
        }
      } else {
        return true;  // none here: an empty list, or one that ends in `+`
      }
      // Without a `+` the list is over; with one the loop looks for another bound and accepts that
      // none follows.
      if (!is_punct(peek(c), '+')) return true;
      skip(c);
    }
  }

  std::string_view text_;
  std::size_t start_;
  const std::vector<Token>& tokens_;
  std::string name_;
  std::optional<Failure> failure_;
  bool unsure_ = false;
};

}  // namespace

std::optional<Rejection> check_lexing(std::string_view raw) {
  // Found on the raw text because a Source does not exist yet when the encoding is checked.
  const std::size_t bom = raw.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Comes first, since the scanner steps by whole characters and relies on text that decodes.
  if (!unicode::is_valid_utf8(raw)) {
    // Walks character by character to the first byte that does not decode. The walk ends inside
    // the text because the test above has established that there is such a byte.
    std::size_t bad = 0;
    while (unicode::decode_utf8(raw, bad).length != 0) bad += unicode::decode_utf8(raw, bad).length;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(raw[bad]));
    // The position is counted on the raw text; position_at leaves the carriage return of a CRLF
    // out of the column, so it agrees with positions in normalized text.
    return Rejection{cat({"the text is not valid UTF-8: byte ", byte, " starts no character"}),
                     position_at(raw, bom, bad)};
  }
  // Must outlive the scanner and the failure's use below, since both the views and the offsets
  // refer to its text.
  const Source source(raw);
  Scanner scanner(source.text, source.start);
  if (scanner.run()) return std::nullopt;
  Failure& failure = scanner.failure();
  // The message is moved out, while the offset used next is a separate member and stays as it was.
  return Rejection{std::move(failure.message),
                   position_at(source.text, source.start, failure.offset)};
}

// Expects text that check_lexing accepts. The result carries a rejection, or else the name of the
// type, which is empty if the check gave up before reading one.
ItemCheck check_item(std::string_view raw) {
  const Source source(raw);
  Scanner scanner(source.text, source.start);
  if (!scanner.run()) return {};  // not met: the core's lexer took the text
  // The checker refers to the scanner's token list and not to a copy, so the scanner has to stay
  // alive until run returns.
  return ItemChecker(source.text, source.start, scanner.tokens()).run();
}

}  // namespace kestrum_expand
