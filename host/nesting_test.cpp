// Input nested tens of thousands deep, run on a 256 KiB stack: the lexer, the
// printer, the debug forms, copies, the wire codec and destruction must all
// walk it without recursion. The tests only need to finish; a recursive walk
// overflows the small stack and crashes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/small_stack_test_support.h"
#include "host/token.h"
#include "host/wire.h"

namespace host {
namespace {

using testing::nested_text;
using testing::run_on_small_stack;

constexpr std::size_t kDepth = 50000;

struct DeepText {
  const char* name;
  std::string text;
  std::size_t top_level_trees;
};

std::vector<DeepText> deep_texts() {
  return {
      {"parentheses", nested_text("(", "x", ")", kDepth), 1},
      {"mixed delimiters", nested_text("([{", "x", "}])", kDepth / 3), 1},
      {"groups in groups with siblings", nested_text("a (", "x", ") b", kDepth), 3},
      {"nested block comments", nested_text("/*", " ", "*/", kDepth) + "x", 1},
      {"angle brackets", nested_text("A<", "u8", ">", kDepth), 3 * kDepth + 1},
  };
}

// What the small-stack thread found, checked on the test's own thread.
struct LexReport {
  bool lexed = false;
  std::size_t top_level_trees = 0;
  bool printed_form_is_stable = false;
  bool wire_round_trip = false;
  bool copy_prints_the_same = false;
  bool debug_form_is_a_stream = false;
};

LexReport lex_print_copy_and_encode(const std::string& text) {
  LexReport report;
  auto tokens = TokenStream::from_str(text);
  if (!tokens) return report;
  report.lexed = true;
  report.top_level_trees = tokens->size();

  const std::string printed = tokens->to_string();
  auto again = TokenStream::from_str(printed);
  report.printed_form_is_stable = again && again->to_string() == printed;

  const std::vector<std::uint8_t> bytes = wire::encode(*tokens);
  auto decoded = wire::decode(bytes.data(), bytes.size());
  report.wire_round_trip = decoded && wire::encode(*decoded) == bytes;

  TokenStream copy = *tokens;
  copy.push(TokenTree(Ident("tail", Span::call_site())));  // unshares the top level only
  report.copy_prints_the_same = copy.to_string() == printed + " tail";
  const std::string debug = tokens->debug();
  report.debug_form_is_a_stream = debug.rfind("TokenStream [", 0) == 0 && debug.back() == ']';
  return report;  // the streams, the copy and the decoded tree are released here
}

TEST(DeepNesting, LexPrintCopyEncodeAndReleaseOnASmallStack) {
  for (const DeepText& input : deep_texts()) {
    LexReport report;
    const auto abort = run_on_small_stack([&] { report = lex_print_copy_and_encode(input.text); });
    ASSERT_FALSE(abort) << input.name << ": " << *abort;
    ASSERT_TRUE(report.lexed) << input.name;
    EXPECT_EQ(report.top_level_trees, input.top_level_trees) << input.name;
    EXPECT_TRUE(report.printed_form_is_stable) << input.name;
    EXPECT_TRUE(report.wire_round_trip) << input.name;
    EXPECT_TRUE(report.copy_prints_the_same) << input.name;
    EXPECT_TRUE(report.debug_form_is_a_stream) << input.name;
  }
}

TEST(DeepNesting, UnbalancedDeepTextIsALexError) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"never closed", nested_text("(", "x", "", kDepth)},
      {"closed by the wrong delimiter", nested_text("(", "x", "", kDepth) + "]"},
      {"one closer too many", nested_text("[", "x", "]", kDepth) + "]"},
      {"unterminated nested comment", nested_text("/*", "x", "", kDepth) + "*/"},
  };
  for (const auto& input : cases) {
    bool lexed = true;
    const auto abort =
        run_on_small_stack([&] { lexed = TokenStream::from_str(input.text).has_value(); });
    ASSERT_FALSE(abort) << input.name << ": " << *abort;
    EXPECT_FALSE(lexed) << input.name;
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
    bytes.push_back(std::uint8_t(wire::Tag::Group));
    u32(i + 1);
    bytes.push_back(std::uint8_t(Delimiter::None));
    u32(1);
  }
  bytes.push_back(std::uint8_t(wire::Tag::Ident));
  u32(kDepth + 1);
  u32(1);
  bytes.push_back('x');

  std::string printed;
  bool round_trip = false;
  const auto abort = run_on_small_stack([&] {
    auto decoded = wire::decode(bytes.data(), bytes.size());
    if (!decoded) return;
    printed = decoded->to_string();
    round_trip = wire::encode(*decoded) == bytes && !decoded->debug().empty();
  });
  ASSERT_FALSE(abort) << *abort;
  EXPECT_EQ(printed, "x") << "an invisible group prints its bare content";
  EXPECT_TRUE(round_trip);
}

}  // namespace
}  // namespace host
