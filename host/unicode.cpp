// UTF-8 decoding, identifier characters, debug escaping and the identifier
// check `Ident::new` relies on.
#include "host/unicode.h"

#include <cstring>

#include "host/token.h"

namespace host::unicode {

namespace {

// Both ends belong to the range, so a single character is a range whose first equals its last.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "host/unicode_tables.inc"

// Binary search over the half-open index range [low, high). It needs the ranges sorted in
// ascending order and disjoint; a misplaced range would be missed silently, since nothing here
// checks the order.
template <std::size_t N>
bool in_table(const CodePointRange (&table)[N], char32_t c) {
  std::size_t low = 0, high = N;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (c < table[mid].first) {
      high = mid;
    } else if (c > table[mid].last) {
      low = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

// Characters below U+0300 are answered without a search, so an entry below that in the table would
// have no effect.
bool is_grapheme_extend(char32_t c) { return c >= 0x300 && in_table(kGraphemeExtend, c); }

// The table lists the exceptions: a non-ASCII character that is absent from it counts as
// printable.
bool is_printable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  return !in_table(kNotPrintable, c);
}

// The backslash escape Rust writes for `c`, or 0 when it has none.
char short_escape(char32_t c, Quotes quotes) {
  switch (c) {
    case '\0':
      // The digit, not the NUL itself: a zero result means that there is no short escape.
      return '0';
    case '\t':
      return 't';
    case '\r':
      return 'r';
    case '\n':
      return 'n';
    case '\\':
      return '\\';
    case '"':
      return '"';
    case '\'':
      // Under Quotes::Double a single quote gets no escape, and append_escape_debug then copies it
      // as it is.
      return quotes == Quotes::Both ? '\'' : 0;
    default:
      return 0;
  }
}

}  // namespace

// The lead byte marks the length and holds the top bits; each later byte holds six more. U+20AC
// takes three bytes: 0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (count > 0) out += digits[--count];
  out += '}';
}

Decoded decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) -> unsigned {
    // Past the end this reads 0, which no continuation range admits, so a truncated sequence fails
    // in the loop below without a length check of its own.
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::uint32_t length;
  char32_t value;
  unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to the error with
  // stray continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {0, 0, 1};
  }
  for (std::uint32_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    // Here i counts the bytes accepted so far. E2 82 followed by `A` fails at i = 2, so two bytes
    // are reported as ill-formed and `A` is left to be decoded next.
    if (next < low || next > high) return {0, 0, i};
    // Only the second byte can have a narrowed range; later ones take the full 80 to BF.
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Skip ASCII eight bytes at a time.
    std::uint64_t chunk;
    if (text.size() - pos >= sizeof chunk) {
      // Copied rather than read through a cast pointer, because the position need not be aligned
      // for a 64-bit load.
      std::memcpy(&chunk, text.data() + pos, sizeof chunk);
      // The mask picks the top bit of each byte, which is clear in ASCII, so byte order does not
      // matter. A mixed chunk falls through to a single step, and the next round tries eight bytes
      // again.
      if ((chunk & 0x8080808080808080u) == 0) {
        pos += sizeof chunk;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded decoded = decode_utf8(text, pos);
    if (decoded.length == 0) return false;
    pos += decoded.length;
  }
  return true;
}

bool is_ident_start(char32_t c) {
  if (c < 0x80) return is_ascii_ident_start(c);
  return in_table(kIdentStart, c);
}

bool is_ident_continue(char32_t c) {
  if (c < 0x80) return is_ascii_ident_continue(c);
  return in_table(kIdentContinue, c);
}

bool is_whitespace(char32_t c) {
  return is_ascii_whitespace(c) || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029;
}

void append_escape_debug(std::string& out, std::string_view text, Quotes quotes) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_utf8(text, pos);
    if (decoded.length == 0) {  // not reachable for well-formed input
      out += "\\u{fffd}";
      ++pos;
      continue;
    }
    const char32_t c = decoded.code_point;
    if (const char escape = short_escape(c, quotes)) {
      out += '\\';
      out += escape;
    } else if (is_grapheme_extend(c) || !is_printable(c)) {
      append_hex_escape(out, c);
    } else {
      out.append(text, pos, decoded.length);
    }
    pos += decoded.length;
  }
}

std::string debug_str(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  append_escape_debug(out, text, Quotes::Double);
  out += '"';
  return out;
}

}  // namespace host::unicode

namespace host {

namespace {

// A plain identifier or keyword: an identifier start, then continuations.
bool is_plain_ident(std::string_view text) {
  // Without this the loop would not run and empty text would pass as an identifier.
  if (text.empty()) return false;
  bool first = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded decoded = unicode::decode_utf8(text, pos);
    if (decoded.length == 0) return false;
    const bool ok = first ? unicode::is_ident_start(decoded.code_point)
                          : unicode::is_ident_continue(decoded.code_point);
    if (!ok) return false;
    first = false;
    pos += decoded.length;
  }
  return true;
}

// Names that keep their special meaning and so cannot be written raw.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "crate" && name != "self" && name != "super" && name != "Self";
}

}  // namespace

bool is_valid_ident(std::string_view text) {
  // A bare `r#` is too short for this branch and is refused below, where `#` is no identifier
  // character.
  if (text.size() > 2 && text[0] == 'r' && text[1] == '#') {
    const std::string_view name = text.substr(2);
    return is_plain_ident(name) && can_be_raw(name);
  }
  return is_plain_ident(text);
}

}  // namespace host
