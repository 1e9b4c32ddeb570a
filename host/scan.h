// Reading the text being lexed by index, for the literal scanners
// (host/scan_literal.cpp), the stream lexer (host/lexer.cpp) and the
// tools' account of why a text does not lex (tools/lex_failure.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/unicode.h"

namespace host::lexer {

// Past the last code point: no character class contains it.
inline constexpr char32_t kEnd = 0x110000;

// The index a scan that fails returns.
inline constexpr std::size_t kBad = static_cast<std::size_t>(-1);

// The most `#`s the compiler accepts around a raw string.
inline constexpr std::uint32_t kMaxRawHashes = 255;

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

inline CharAt char_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {kEnd, 0};
  const unicode::Decoded decoded = unicode::decode_utf8(text, i);
  if (decoded.length == 0) return {kEnd, 1};
  return {decoded.code_point, decoded.length};
}

// The end of the identifier characters from text[i] on.
inline std::size_t skip_ident_continue(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!unicode::is_ascii_ident_continue(byte)) break;
      ++i;
      continue;
    }
    const CharAt next = char_at(text, i);
    if (!unicode::is_ident_continue(next.c)) break;
    i += next.length;
  }
  return i;
}

// The closing `'` of a character literal whose content starts at
// text[begin]: after one character that is not a backslash, or else after
// the characters and escapes up to the next `'`. kBad when the text ends, a
// `/` (which may open a comment) comes, or a line ends first: the literal
// is unterminated.
inline std::size_t find_char_literal_close(std::string_view text, std::size_t begin) {
  const CharAt first = char_at(text, begin);
  if (first.c != '\\' && first.c != kEnd && byte_at(text, begin + first.length) == '\'') {
    return begin + first.length;
  }
  std::size_t i = begin;
  for (;;) {
    const CharAt c = char_at(text, i);
    if (c.c == '\'') return i;
    if (c.c == kEnd || c.c == '/' || (c.c == '\n' && byte_at(text, i + 1) != '\'')) return kBad;
    i += c.length;
    if (c.c == '\\') i += char_at(text, i).length;
  }
}

// The compiler reads source without a leading byte order mark and with
// every CRLF line break as LF: the text lexed, and where lexing starts.
struct Source {
  std::string normalized;  // used only when the text has CRLF breaks
  std::string_view text;
  std::size_t start = 0;
};

// The source of `text`; false when the text is not UTF-8, which no source
// of the compiler's is.
inline bool prepare(std::string_view text, Source& source) {
  if (!unicode::is_valid_utf8(text)) return false;
  source.text = text;
  if (text.find("\r\n") != std::string_view::npos) {
    source.normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' || byte_at(text, i + 1) != '\n') source.normalized += text[i];
    }
    source.text = source.normalized;
  }
  if (source.text.substr(0, 3) == "\xEF\xBB\xBF") source.start = 3;
  return true;
}

}  // namespace host::lexer
