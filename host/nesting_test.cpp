// Input nested tens of thousands deep, run on a 256 KiB stack: the lexer, the
// printer, the debug forms, copies and destruction must all walk it without
// recursion. The tests only need to finish; a recursive walk overflows the
// small stack and crashes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/small_stack_test_support.h"
#include "host/token.h"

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
  bool copy_prints_the_same = false;
  bool debug_form_is_a_stream = false;
};

LexReport lex_print_copy(const std::string& text) {
  LexReport report;
  auto tokens = TokenStream::from_str(text);
  if (!tokens) return report;
  report.lexed = true;
  report.top_level_trees = tokens->size();

  const std::string printed = tokens->to_string();
  auto again = TokenStream::from_str(printed);
  report.printed_form_is_stable = again && again->to_string() == printed;

  TokenStream copy = *tokens;
  copy.push(TokenTree(Ident("tail", Span::call_site())));  // unshares the top level only
  report.copy_prints_the_same = copy.to_string() == printed + " tail";
  const std::string debug = tokens->debug();
  report.debug_form_is_a_stream = debug.rfind("TokenStream [", 0) == 0 && debug.back() == ']';
  return report;  // the streams and the copy are released here
}

TEST(DeepNesting, LexPrintCopyAndReleaseOnASmallStack) {
  for (const DeepText& input : deep_texts()) {
    LexReport report;
    const auto abort = run_on_small_stack([&] { report = lex_print_copy(input.text); });
    ASSERT_FALSE(abort) << input.name << ": " << *abort;
    ASSERT_TRUE(report.lexed) << input.name;
    EXPECT_EQ(report.top_level_trees, input.top_level_trees) << input.name;
    EXPECT_TRUE(report.printed_form_is_stable) << input.name;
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

}  // namespace
}  // namespace host
