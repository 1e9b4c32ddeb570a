// UTF-8 checked as Rust's `str::from_utf8` checks it, with its error's
// parts, so that a string that does not decode is described in the
// runtime's words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace format_model {

struct Utf8Check {
  bool valid = true;
  std::size_t valid_up_to = 0;
  // The length of the invalid sequence; nothing when the text ends inside a
  // character.
  std::optional<std::size_t> error_len;
};

inline Utf8Check check_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xc0u) == 0x80u; };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char first = byte(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (first >= 0xc2 && first <= 0xdf) {
      width = 2;
    } else if (first >= 0xe0 && first <= 0xef) {
      width = 3;
      if (first == 0xe0) low = 0xa0;
      if (first == 0xed) high = 0x9f;
    } else if (first >= 0xf0 && first <= 0xf4) {
      width = 4;
      if (first == 0xf0) low = 0x90;
      if (first == 0xf4) high = 0x8f;
    } else {
      return {false, i, 1};
    }
    if (i + 1 >= text.size()) return {false, i, std::nullopt};
    if (byte(i + 1) < low || byte(i + 1) > high) return {false, i, 1};
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= text.size()) return {false, i, std::nullopt};
      if (!continuation(i + k)) return {false, i, k};
    }
    i += width;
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
