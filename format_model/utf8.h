// UTF-8 checked as Rust's `str::from_utf8` checks it, with its error's
// parts, so that a string that does not decode is described in the
// runtime's words; and written from a code point.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/unicode.h"

namespace format_model {

struct Utf8Check {
  bool valid = true;
  std::size_t valid_up_to = 0;
  // The length of the invalid sequence; nothing when the text ends inside a
  // character.
  std::optional<std::size_t> error_len;
};

inline Utf8Check check_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const host::unicode::Decoded decoded = host::unicode::decode_utf8(text, i);
    if (decoded.length > 0) {
      i += decoded.length;
      continue;
    }
    // What begins a character and runs to the end is cut short, not invalid.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xc2 && lead <= 0xf4 && i + decoded.ill_formed_length == text.size()) {
      return {false, i, std::nullopt};
    }
    return {false, i, decoded.ill_formed_length};
  }
  return {};
}

// Appends the UTF-8 of `code`, a scalar value.
inline void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Rust's Display of the error.
inline std::string describe(const Utf8Check& check) {
  if (check.error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*check.error_len) + " bytes from index " +
           std::to_string(check.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(check.valid_up_to);
}

}  // namespace format_model
