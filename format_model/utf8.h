// UTF-8 checked as Rust's `str::from_utf8` checks it, with its error's
// parts, so that a string that does not decode is described in the
// runtime's words.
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

// Rust's Display of the error.
inline std::string describe(const Utf8Check& check) {
  if (check.error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*check.error_len) + " bytes from index " +
           std::to_string(check.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(check.valid_up_to);
}

}  // namespace format_model
