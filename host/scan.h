// Reading the text being lexed by index, for the literal scanners
// (host/scan_literal.cpp) and the stream lexer (host/lexer.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "host/unicode.h"

namespace host::lexer {

// Past the last code point: no character class contains it.
inline constexpr char32_t kEnd = 0x110000;

// The index a scan that fails returns.
inline constexpr std::size_t kBad = static_cast<std::size_t>(-1);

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

}  // namespace host::lexer
