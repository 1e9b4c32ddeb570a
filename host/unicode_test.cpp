/*
 * Checks append_utf8 against literal bytes at the edges of each encoded length, then feeds the
 * result to decode_utf8, so an error shared by both cannot cancel out.
 */
#include "host/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace host::unicode {
namespace {

// Each length's first and last scalar value, written and read back.
TEST(Unicode, AppendUtf8WritesWhatDecodeReads) {
  const std::pair<char32_t, std::string> kCases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code, bytes] : kCases) {
    // The prefix shows that appending keeps earlier text, and makes decoding start at a nonzero
    // position.
    std::string out = "a";
    append_utf8(out, code);
    EXPECT_EQ(out, "a" + bytes) << static_cast<unsigned>(code);
    const Decoded decoded = decode_utf8(out, 1);
    EXPECT_EQ(decoded.code_point, code);
    EXPECT_EQ(decoded.length, bytes.size());
  }
}

}  // namespace
}  // namespace host::unicode
