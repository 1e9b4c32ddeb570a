// UTF-8 decoding and the character classes of Rust's lexical grammar.
//
// The non-ASCII tables are generated (tools/gen_unicode_tables.py) and
// searched by binary search; ASCII takes a fast path everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::unicode {

// One decoded character: its code point and the number of bytes it took.
// `length` is 0 for an ill-formed sequence (overlong, surrogate, truncated,
// beyond U+10FFFF, stray continuation byte); `ill_formed_length` is then the
// bytes a lossy conversion replaces with one U+FFFD: the sequence's longest
// prefix that begins a well-formed one, at least one byte.
struct Decoded {
  char32_t code_point;
  std::uint32_t length;
  std::uint32_t ill_formed_length = 0;
};

// Decodes the character at text[pos]; pos < text.size().
Decoded decode_utf8(std::string_view text, std::size_t pos);

// True when all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 of `code`, a scalar value (not a surrogate, at most
// U+10FFFF).
void append_utf8(std::string& out, char32_t code);

// The ASCII classes of the lexical grammar, each the one definition of its
// set, which the lexer's and the wire decoder's ASCII fast paths call. A
// negative `char` converts to a value above U+10FFFF and is in none.
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_ident_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ascii_ident_continue(char32_t c) {
  return is_ascii_ident_start(c) || is_ascii_digit(c);
}
// The ASCII part of is_whitespace: blank, tab, line feed, vertical tab, form
// feed, carriage return.
constexpr bool is_ascii_whitespace(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// XID_Start or `_`: may begin an identifier.
bool is_ident_start(char32_t c);
// XID_Continue: may follow the first character of an identifier.
bool is_ident_continue(char32_t c);
// The Pattern_White_Space characters Rust treats as whitespace.
bool is_whitespace(char32_t c);

// Which quote characters an escaping writes with a backslash.
enum class Quotes : std::uint8_t {
  Double,  // `str`'s Debug form
  Both,    // `char::escape_debug`
};

// Appends `\u{hex}` for `c`, in lower-case hex without leading zeros.
void append_hex_escape(std::string& out, char32_t c);

// Appends `text` (well-formed UTF-8) escaped as Rust's debug escaping does:
// `\0 \t \r \n \\` and the chosen quotes with a backslash, grapheme extenders
// and unprintable characters as `\u{hex}`, everything else unchanged.
void append_escape_debug(std::string& out, std::string_view text, Quotes quotes);

// `text` as Rust's Debug shows a `str`: double-quoted and escaped.
std::string debug_str(std::string_view text);

}  // namespace host::unicode

namespace host {

// True when `text` is an identifier, a keyword, `_` or a valid raw
// identifier (not `r#crate`, `r#self`, `r#super`, `r#Self`, `r#_`).
bool is_valid_ident(std::string_view text);

}  // namespace host
