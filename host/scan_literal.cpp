// The literal scanners: where a literal token ends and what its parts are,
// checked as the compiler's lexer checks them (escapes, digits of the base,
// exponents, raw strings' hashes, suffixes). The stream lexer
// (host/lexer.cpp) and the literals' debug form (Literal::debug) call
// scan_literal; why a literal is none is tools/lex_failure.cpp's to say.
//
// Every scan moves forward only, and escapes and raw strings are read once,
// so scanning is linear in the length of the literal.
#include <cstring>
#include <optional>
#include <string_view>

#include "host/lexer.h"
#include "host/scan.h"
#include "host/unicode.h"

namespace host::lexer {

using unicode::is_ascii_digit;

namespace {

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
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

// The literal of `kind` whose value as written is text[begin, end), with
// the suffix that starts at text[suffix_begin], if any.
std::optional<LiteralToken> literal_token(std::string_view text, LiteralKind kind,
                                          std::size_t begin, std::size_t end,
                                          std::size_t suffix_begin, std::uint32_t hashes = 0) {
  LiteralToken token{kind};
  token.hashes = hashes;
  token.symbol_begin = begin;
  token.symbol_end = end;
  token.suffix_begin = suffix_begin;
  return with_suffix(text, token);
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
  return literal_token(text, kind, begin, i, i + 1);
}

// `'x'`, `b'x'` from the first byte of the content.
std::optional<LiteralToken> scan_quoted_char(std::string_view text, std::size_t i, LiteralKind kind,
                                             Mode mode) {
  const std::size_t begin = i;
  i = find_char_literal_close(text, begin);
  if (i == kBad) return std::nullopt;
  if (!valid_char_content(text.substr(begin, i - begin), mode)) return std::nullopt;
  return literal_token(text, kind, begin, i, i + 1);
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
      return literal_token(text, kind, begin, close, i, hashes);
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
  const LiteralKind kind = tail->is_float ? LiteralKind::Float : LiteralKind::Integer;
  return literal_token(text, kind, pos, tail->end, tail->end);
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

}  // namespace host::lexer
