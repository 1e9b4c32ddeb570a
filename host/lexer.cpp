// Text to tokens, following the Rust Reference's lexical structure and the
// compiler's own lexer where the Reference leaves a choice open.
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

#include "host/token.h"
#include "host/unicode.h"

namespace host::lexer {

using unicode::is_ascii_digit;
using unicode::is_ascii_ident_continue;

namespace {

// The most `#`s the compiler accepts around a raw string.
constexpr std::uint32_t kMaxRawHashes = 255;

// Past the last code point: no character class contains it.
constexpr char32_t kEnd = 0x110000;

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The byte at text[i], or 0 past the end (callers compare it with non-NUL
// characters only).
inline char byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? text[i] : '\0';
}

// The character at text[i]: kEnd past the end or on an ill-formed sequence,
// which then counts as one byte so that scans still move forward.
struct CharAt {
  char32_t c;
  std::size_t length;
};

CharAt char_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {kEnd, 0};
  const unicode::Decoded decoded = unicode::decode_utf8(text, i);
  if (decoded.length == 0) return {kEnd, 1};
  return {decoded.code_point, decoded.length};
}

// The end of the identifier characters from text[i] on.
std::size_t skip_ident_continue(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!is_ascii_ident_continue(byte)) break;
      ++i;
      continue;
    }
    const CharAt next = char_at(text, i);
    if (!unicode::is_ident_continue(next.c)) break;
    i += next.length;
  }
  return i;
}

// ---------------------------------------------------------------------------
// Escapes

enum class Mode : std::uint8_t { Char, Byte, Str, ByteStr, CStr };

struct ModeRules {
  bool unicode_chars;    // non-ASCII characters written as they are
  bool unicode_escapes;  // `\u{...}`
  bool high_bytes;       // `\x80` to `\xFF`
  bool nul_allowed;      // `\0` or a NUL character
};

// Indexed by Mode.
constexpr ModeRules kModeRules[] = {
    {true, true, false, true},   // Char
    {false, false, true, true},  // Byte
    {true, true, false, true},   // Str
    {false, false, true, true},  // ByteStr
    {true, true, true, false},   // CStr
};

constexpr std::size_t kBad = static_cast<std::size_t>(-1);

// `\u{1F_600}` from the `u` at text[i]: the index after the closing brace,
// or kBad.
std::size_t scan_unicode_escape(std::string_view text, std::size_t i, const ModeRules& rules) {
  if (byte_at(text, ++i) != '{') return kBad;
  ++i;
  if (i >= text.size() || text[i] == '_' || text[i] == '}') return kBad;
  std::uint32_t value = 0;
  int digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_' && digits > 0) continue;
    if (c == '}') {
      const bool valid = digits <= 6 && rules.unicode_escapes && value <= 0x10FFFF &&
                         (value < 0xD800 || value > 0xDFFF) && (value != 0 || rules.nul_allowed);
      return valid ? i + 1 : kBad;
    }
    const int digit = hex_value(static_cast<unsigned char>(c));
    if (digit < 0) return kBad;
    if (++digits <= 6) value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return kBad;  // unclosed
}

// One escape from the character after the backslash at text[i]: the index
// after it, or kBad.
std::size_t scan_escape(std::string_view text, std::size_t i, const ModeRules& rules) {
  if (i >= text.size()) return kBad;
  switch (text[i]) {
    case '"':
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
      return i + 1;
    case '0':
      return rules.nul_allowed ? i + 1 : kBad;
    case 'x': {
      const int high = hex_value(static_cast<unsigned char>(byte_at(text, i + 1)));
      const int low = hex_value(static_cast<unsigned char>(byte_at(text, i + 2)));
      if (high < 0 || low < 0) return kBad;
      const int value = high * 16 + low;
      if (value > 0x7F && !rules.high_bytes) return kBad;
      if (value == 0 && !rules.nul_allowed) return kBad;
      return i + 3;
    }
    case 'u':
      return scan_unicode_escape(text, i, rules);
    default:
      return kBad;
  }
}

// A character or byte literal's content: exactly one character or escape.
bool valid_char_content(std::string_view content, Mode mode) {
  const ModeRules& rules = kModeRules[static_cast<int>(mode)];
  if (content.empty()) return false;
  std::size_t end;
  const CharAt first = char_at(content, 0);
  switch (first.c) {
    case '\\':
      end = scan_escape(content, 1, rules);
      break;
    case '\n':
    case '\t':
    case '\r':
    case '\'':
      return false;  // must be escaped
    default:
      if (first.c == kEnd || (first.c >= 0x80 && !rules.unicode_chars)) return false;
      end = first.length;
  }
  return end == content.size();
}

// A quoted string's content. A backslash before a line break skips the
// break and the blanks, tabs and line breaks after it: the compiler's set for
// a string continuation, which leaves out the vertical tab and form feed.
bool valid_string_content(std::string_view content, Mode mode) {
  const ModeRules& rules = kModeRules[static_cast<int>(mode)];
  for (std::size_t i = 0; i < content.size();) {
    const unsigned char c = static_cast<unsigned char>(content[i]);
    if (c == '\\') {
      if (byte_at(content, i + 1) == '\n') {
        i += 2;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t' ||
                                      content[i] == '\n' || content[i] == '\r')) {
          ++i;
        }
        continue;
      }
      i = scan_escape(content, i + 1, rules);
      if (i == kBad) return false;
    } else if (c == '\r' || (c == 0 && !rules.nul_allowed)) {
      return false;
    } else if (c >= 0x80) {
      if (!rules.unicode_chars) return false;
      const CharAt next = char_at(content, i);
      if (next.c == kEnd) return false;
      i += next.length;
    } else {
      ++i;
    }
  }
  return true;
}

bool valid_raw_content(std::string_view content, LiteralKind kind) {
  for (const char ch : content) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') return false;
    if (kind == LiteralKind::ByteStrRaw && c >= 0x80) return false;
    if (kind == LiteralKind::CStrRaw && c == 0) return false;
  }
  return true;
}

// `token` with its suffix, an identifier directly after the literal, if
// any; a lone `_` is no suffix the compiler accepts.
std::optional<LiteralToken> with_suffix(std::string_view text, LiteralToken token) {
  std::size_t i = token.suffix_begin;
  const CharAt first = char_at(text, i);
  if (unicode::is_ident_start(first.c)) i = skip_ident_continue(text, i + first.length);
  if (i - token.suffix_begin == 1 && first.c == '_') return std::nullopt;  // `"a"_`
  token.end = i;
  return token;
}

// ---------------------------------------------------------------------------
// Literal scanners. Each starts after the prefix and the opening quote or
// hashes; they never read past the end of `text`.

// `"...", b"...", c"..."` from the first byte of the content.
std::optional<LiteralToken> scan_quoted(std::string_view text, std::size_t i, LiteralKind kind,
                                        Mode mode) {
  const std::size_t begin = i;
  for (;;) {
    if (i >= text.size()) return std::nullopt;  // unterminated
    const char c = text[i];
    if (c == '"') break;
    if (c == '\\' && (byte_at(text, i + 1) == '\\' || byte_at(text, i + 1) == '"')) {
      i += 2;
    } else {
      ++i;
    }
  }
  if (!valid_string_content(text.substr(begin, i - begin), mode)) return std::nullopt;
  LiteralToken token{kind};
  token.symbol_begin = begin;
  token.symbol_end = i;
  token.suffix_begin = i + 1;
  return with_suffix(text, token);
}

// `'x'`, `b'x'` from the first byte of the content.
std::optional<LiteralToken> scan_quoted_char(std::string_view text, std::size_t i, LiteralKind kind,
                                             Mode mode) {
  const std::size_t begin = i;
  const CharAt first = char_at(text, i);
  if (first.c != '\\' && first.c != kEnd && byte_at(text, i + first.length) == '\'') {
    i += first.length;
  } else {
    for (;;) {
      const CharAt c = char_at(text, i);
      if (c.c == '\'') break;
      // A `/` may open a comment, a line break ends the line: either way the
      // literal is unterminated.
      if (c.c == kEnd || c.c == '/' || (c.c == '\n' && byte_at(text, i + 1) != '\'')) {
        return std::nullopt;
      }
      i += c.length;
      if (c.c == '\\') i += char_at(text, i).length;
    }
  }
  if (!valid_char_content(text.substr(begin, i - begin), mode)) return std::nullopt;
  LiteralToken token{kind};
  token.symbol_begin = begin;
  token.symbol_end = i;
  token.suffix_begin = i + 1;
  return with_suffix(text, token);
}

// `r#"..."#`, `br"..."`, `cr##"..."##` from the first `#` or the quote.
std::optional<LiteralToken> scan_raw(std::string_view text, std::size_t i, LiteralKind kind) {
  std::uint32_t hashes = 0;
  while (byte_at(text, i) == '#') {
    if (++hashes > kMaxRawHashes) return std::nullopt;
    ++i;
  }
  if (byte_at(text, i) != '"') return std::nullopt;
  const std::size_t begin = ++i;
  for (;;) {
    const void* quote =
        i < text.size() ? std::memchr(text.data() + i, '"', text.size() - i) : nullptr;
    if (quote == nullptr) return std::nullopt;  // unterminated
    const std::size_t close =
        static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
    // Count at most `hashes` closing `#`s; on a short count, go on after
    // them, so that no `#` is looked at twice.
    std::uint32_t closing = 0;
    i = close + 1;
    while (closing < hashes && byte_at(text, i) == '#') {
      ++closing;
      ++i;
    }
    if (closing == hashes) {
      if (!valid_raw_content(text.substr(begin, close - begin), kind)) return std::nullopt;
      LiteralToken token{kind};
      token.hashes = hashes;
      token.symbol_begin = begin;
      token.symbol_end = close;
      token.suffix_begin = i;
      return with_suffix(text, token);
    }
  }
}

// The end of a run of digits (of the base) and underscores from text[i],
// and whether it held a digit.
struct DigitRun {
  std::size_t end;
  bool has_digit;
};

DigitRun skip_digits(std::string_view text, std::size_t i, bool hex) {
  bool has_digit = false;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '_') continue;
    if (!(hex ? hex_value(c) >= 0 : is_ascii_digit(c))) break;
    has_digit = true;
  }
  return {i, has_digit};
}

// `e10`, `E-3`, `e+_5` from the `e`: whether the exponent has a digit.
DigitRun skip_exponent(std::string_view text, std::size_t i) {
  ++i;
  if (byte_at(text, i) == '+' || byte_at(text, i) == '-') ++i;
  return skip_digits(text, i, false);
}

// `e10` after a number, from the `e`: its end, or nothing without a digit.
std::optional<std::size_t> scan_exponent(std::string_view text, std::size_t i) {
  const DigitRun exponent = skip_exponent(text, i);
  if (!exponent.has_digit) return std::nullopt;
  return exponent.end;
}

// The integer part of a number, from its first digit: its end and base.
struct IntegerPart {
  std::size_t end;
  int base;
};

std::optional<IntegerPart> scan_integer_part(std::string_view text, std::size_t pos) {
  const char next = byte_at(text, pos + 1);
  if (text[pos] != '0' || is_ascii_digit(next) || next == '_') {
    return IntegerPart{skip_digits(text, pos + 1, false).end, 10};
  }
  if (next == 'b' || next == 'o' || next == 'x') {
    const int base = next == 'b' ? 2 : next == 'o' ? 8 : 16;
    const DigitRun run = skip_digits(text, pos + 2, base == 16);
    if (!run.has_digit) return std::nullopt;  // `0x`, `0b_`
    return IntegerPart{run.end, base};
  }
  return IntegerPart{pos + 1, 10};
}

// What may follow the integer part at text[i]: a fraction (`.5`, `.`,
// `.5e-3`) or an exponent makes the number a float. A `.` is no fraction
// when a second `.` or an identifier follows it (`1..2`, `1.foo()`).
struct FloatTail {
  std::size_t end;
  bool is_float;
};

std::optional<FloatTail> scan_float_tail(std::string_view text, std::size_t i) {
  const char next = byte_at(text, i);
  if (next == 'e' || next == 'E') {
    const std::optional<std::size_t> end = scan_exponent(text, i);
    if (!end) return std::nullopt;
    return FloatTail{*end, true};
  }
  const bool fraction = next == '.' && byte_at(text, i + 1) != '.' &&
                        !unicode::is_ident_start(char_at(text, i + 1).c);
  if (!fraction) return FloatTail{i, false};
  ++i;
  if (!is_ascii_digit(byte_at(text, i))) return FloatTail{i, true};
  i = skip_digits(text, i, false).end;
  if (byte_at(text, i) != 'e' && byte_at(text, i) != 'E') return FloatTail{i, true};
  const std::optional<std::size_t> end = scan_exponent(text, i);
  if (!end) return std::nullopt;
  return FloatTail{*end, true};
}

// Whether the digits text[first, last) of a `0b` or `0o` number are all
// below its base (`0b12` is no number); other bases were checked as read.
bool digits_below_base(std::string_view text, std::size_t first, std::size_t last, int base) {
  if (base != 2 && base != 8) return true;
  for (std::size_t d = first; d < last; ++d) {
    if (text[d] != '_' && text[d] - '0' >= base) return false;
  }
  return true;
}

// `42`, `0x1F_u8`, `0b1010`, `1.5e-3f64`, `1.` from the first digit.
std::optional<LiteralToken> scan_number(std::string_view text, std::size_t pos) {
  const std::optional<IntegerPart> integer = scan_integer_part(text, pos);
  if (!integer) return std::nullopt;
  const std::optional<FloatTail> tail = scan_float_tail(text, integer->end);
  if (!tail) return std::nullopt;
  if (tail->is_float && integer->base != 10) return std::nullopt;  // no `0x1.5`
  if (!digits_below_base(text, pos + 2, tail->end, integer->base)) return std::nullopt;
  LiteralToken token{tail->is_float ? LiteralKind::Float : LiteralKind::Integer};
  token.symbol_begin = pos;
  token.symbol_end = tail->end;
  token.suffix_begin = tail->end;
  return with_suffix(text, token);
}

}  // namespace

std::string_view debug_name(LiteralKind kind) {
  static constexpr std::string_view kNames[] = {
      "Byte",   "Char",    "Integer",    "Float", "Str",
      "StrRaw", "ByteStr", "ByteStrRaw", "CStr",  "CStrRaw",
  };
  return kNames[static_cast<int>(kind)];
}

std::optional<LiteralToken> scan_literal(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const char first = text[pos];
  const char second = byte_at(text, pos + 1);
  if (is_ascii_digit(first)) return scan_number(text, pos);
  switch (first) {
    case '"':
      return scan_quoted(text, pos + 1, LiteralKind::Str, Mode::Str);
    case '\'':
      return scan_quoted_char(text, pos + 1, LiteralKind::Char, Mode::Char);
    case 'r':
      return scan_raw(text, pos + 1, LiteralKind::StrRaw);
    case 'b':
      if (second == '\'') return scan_quoted_char(text, pos + 2, LiteralKind::Byte, Mode::Byte);
      if (second == '"') return scan_quoted(text, pos + 2, LiteralKind::ByteStr, Mode::ByteStr);
      if (second == 'r') return scan_raw(text, pos + 2, LiteralKind::ByteStrRaw);
      return std::nullopt;
    case 'c':
      if (second == '"') return scan_quoted(text, pos + 2, LiteralKind::CStr, Mode::CStr);
      if (second == 'r') return scan_raw(text, pos + 2, LiteralKind::CStrRaw);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// ---------------------------------------------------------------------------
// The token stream lexer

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

  SourcePosition at(std::size_t offset) {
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

 private:
  std::string_view text_;
  std::size_t scanned_;
  SourcePosition position_;
};

class Lexer {
 public:
  Lexer(std::string_view text, std::size_t start, std::vector<SourcePosition>* positions,
        std::uint32_t first_span_id)
      : text_(text),
        pos_(start),
        positions_(positions),
        tracker_(text, start),
        next_span_id_(first_span_id) {}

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
    frames_.push_back(Frame{Delimiter::None, std::move(root), Span::call_site()});
    LexResult status = lex_all();
    root = std::move(frames_.front().trees);
    if (!status) root.erase(root.begin() + static_cast<std::ptrdiff_t>(kept), root.end());
    return status;
  }

 private:
  LexResult lex_all() {
    if (starts_with_shebang(text_, pos_)) pos_ = line_end(text_, pos_);
    while (pos_ < text_.size()) KESTRUM_TRY(lex_one());
    if (frames_.size() != 1 || !span_ids_ok_) return LexError{};  // unclosed delimiter
    return {};
  }

  struct Frame {
    Delimiter delimiter;
    std::vector<TokenTree> trees;
    Span span;
  };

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
    return LexError{};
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
    if (end == kBad) return LexError{};  // unterminated
    if (style != DocStyle::None) {
      KESTRUM_TRY(doc_comment(style, text_.substr(pos_ + 3, end - pos_ - 5)));
    }
    pos_ = end;
    return {};
  }

  // A doc comment is the attribute the compiler makes of it:
  // `/// text` is `# [doc = " text"]`, `//! text` is `# ! [doc = " text"]`.
  LexResult doc_comment(DocStyle style, std::string_view content) {
    if (content.find('\r') != std::string_view::npos) return LexError{};  // bare CR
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
    frames_.push_back(Frame{delimiter, {}, next_span(pos_)});
    ++pos_;
    return {};
  }

  LexResult close(Delimiter delimiter) {
    if (frames_.size() == 1 || frames_.back().delimiter != delimiter) return LexError{};
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    TokenStream stream;
    stream.extend(std::move(frame.trees));
    Group group(delimiter, std::move(stream));
    group.set_span(frame.span);
    push(std::move(group));
    ++pos_;
    return {};
  }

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
    if (next == '#' || next == '"' || next == '\'') return LexError{};  // `foo"x"`, `k#x`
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
    if (!is_valid_ident(text)) return LexError{};  // `r#crate`, `r#self`, `r#_`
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
    if (next == '\'' || next == '#' || is_ascii_digit(first.c)) return LexError{};
    return lifetime(start, end);
  }

  LexResult lifetime(std::size_t start, std::size_t end) {
    std::string name(text_.substr(start + 1, end - start - 1));
    if (name.size() > 2 && name[0] == 'r' && name[1] == '#' && !is_valid_ident(name)) {
      return LexError{};  // `'r#_`, `'r#self`
    }
    push(leaf_punct('\'', Spacing::Joint, start));
    push(Ident::from_host(std::move(name), next_span(start + 1)));
    pos_ = end;
    return {};
  }

  LexResult literal() {
    const std::optional<LiteralToken> token = scan_literal(text_, pos_);
    if (!token) return LexError{};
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
  std::vector<SourcePosition>* positions_;
  PositionTracker tracker_;
  std::uint32_t next_span_id_;
  bool span_ids_ok_ = true;
  std::vector<Frame> frames_;
};

// The compiler reads source without a leading byte order mark and with
// every CRLF line break as LF: the text lexed, and where lexing starts.
struct Source {
  std::string normalized;  // used only when the text has CRLF breaks
  std::string_view text;
  std::size_t start = 0;
};

void normalize(std::string_view text, Source& source) {
  source.text = text;
  if (text.find("\r\n") != std::string_view::npos) {
    source.normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' || byte_at(text, i + 1) != '\n') source.normalized += text[i];
    }
    source.text = source.normalized;
  }
  if (source.text.substr(0, 3) == "\xEF\xBB\xBF") source.start = 3;
}

Expected<TokenStream, LexError> lex(std::string_view text, std::vector<SourcePosition>* positions,
                                    std::uint32_t first_span_id) {
  if (!unicode::is_valid_utf8(text)) return LexError{};
  Source source;
  normalize(text, source);
  Lexer lexer(source.text, source.start, positions, first_span_id);
  return lexer.run();
}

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

bool append_tokens(std::string_view text, Span span, std::vector<TokenTree>& trees) {
  if (!unicode::is_valid_utf8(text)) return false;
  Source source;
  normalize(text, source);
  Lexer lexer(source.text, source.start, nullptr, span.id);
  return lexer.append_to(trees).has_value();
}

}  // namespace host::lexer

namespace host {

Expected<TokenStream, LexError> TokenStream::from_str(std::string_view text) {
  return lexer::lex(text, nullptr, Span::call_site().id);
}

Expected<TokenStream, LexError> TokenStream::from_str_at(std::string_view text, Span span) {
  return lexer::lex(text, nullptr, span.id);
}

Expected<TokenStream, LexError> TokenStream::from_str_with_positions(
    std::string_view text, std::uint32_t first_span_id, std::vector<SourcePosition>& positions) {
  positions.clear();
  auto stream = lexer::lex(text, &positions, first_span_id);
  if (!stream) positions.clear();  // no tokens, no positions
  return stream;
}

}  // namespace host
