// The wire codec on streams nested tens of thousands deep, run on a 256 KiB
// stack: encoding and decoding must walk them without recursion. The tests
// only need to finish; a recursive walk overflows the small stack and crashes
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "host/small_stack_test_support.h"
#include "host/token.h"

namespace bridge::wire {
namespace {

using host::Delimiter;
using host::TokenStream;
using host::testing::nested_text;
using host::testing::run_on_small_stack;

constexpr std::size_t kDepth = 50000;

TEST(DeepNesting, WireRoundTripOnASmallStack) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"parentheses", nested_text("(", "x", ")", kDepth)},
      {"mixed delimiters", nested_text("([{", "x", "}])", kDepth / 3)},
      {"groups in groups with siblings", nested_text("a (", "x", ") b", kDepth)},
      {"angle brackets", nested_text("A<", "u8", ">", kDepth)},
  };
  for (const auto& input : cases) {
    bool lexed = false;
    bool round_trip = false;
    const auto abort = run_on_small_stack([&] {
      auto tokens = TokenStream::from_str(input.text);
      if (!tokens) return;
      lexed = true;
      const std::vector<std::uint8_t> bytes = encode(*tokens);
      auto decoded = decode(bytes.data(), bytes.size());
      round_trip = decoded && encode(*decoded) == bytes;
    });
    ASSERT_FALSE(abort) << input.name << ": " << *abort;
    ASSERT_TRUE(lexed) << input.name;
    EXPECT_TRUE(round_trip) << input.name;
  }
}

// Invisible groups come only from the compiler; the wire carries them.
TEST(DeepNesting, InvisibleGroupsFromTheWire) {
  std::vector<std::uint8_t> bytes;
  const auto u32 = [&](std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(v >> shift));
  };
  u32(1);
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    bytes.push_back(std::uint8_t(Tag::Group));
    u32(i + 1);
    bytes.push_back(std::uint8_t(Delimiter::None));
    u32(1);
  }
  bytes.push_back(std::uint8_t(Tag::Ident));
  u32(kDepth + 1);
  u32(1);
  bytes.push_back('x');

  std::string printed;
  bool round_trip = false;
  const auto abort = run_on_small_stack([&] {
    auto decoded = decode(bytes.data(), bytes.size());
    if (!decoded) return;
    printed = decoded->to_string();
    round_trip = encode(*decoded) == bytes && !decoded->debug().empty();
  });
  ASSERT_FALSE(abort) << *abort;
  EXPECT_EQ(printed, "x") << "an invisible group prints its bare content";
  EXPECT_TRUE(round_trip);
}

}  // namespace
}  // namespace bridge::wire
