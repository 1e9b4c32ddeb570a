// The layout of every derive's output on every fixture: the same tokens as
// the derive's, and no line wider than 100 columns unless a token on it is.
#include "tools/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "host/lexer.h"
#include "host/tree_walk.h"
#include "tools/expansion.h"
#include "tools/tool_test_support.h"

namespace kestrum_expand {
namespace {

using kestrum_derive::DeriveKind;
using kestrum_derive::testing::token_mismatch;
using kestrum_expand::testing::files_in;
using kestrum_expand::testing::read_file;

constexpr std::size_t kWidth = 100;

// The widest token on each line of a lexed text, by line number.
struct WidestTokens {
  const std::vector<host::SourcePosition>& positions;
  std::vector<std::size_t> widths;

  void leaf(const host::TokenTree& tree) {
    const std::size_t line = positions[tree.span().id - 1].line;
    if (widths.size() <= line) widths.resize(line + 1);
    widths[line] = std::max(widths[line], tree.to_string().size());
  }
  bool enter(const host::TokenTree&, const host::Group&) { return true; }
  void leave(const host::Group&) {}
};

// The lines of `text` wider than kWidth whose every token, with the line's
// indentation, would fit: empty where the layout keeps to its width.
std::string overlong_lines(const std::string& text) {
  std::vector<host::SourcePosition> positions;
  auto lexed = host::lexer::lex_with_positions(text, 1, positions);
  if (!lexed) return "the text does not lex";
  WidestTokens widest{positions, {}};
  host::walk_trees(*lexed, widest);
  std::string overlong;
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::size_t indent = text.find_first_not_of(' ', at) - at;
    const std::size_t token = line < widest.widths.size() ? widest.widths[line] : 0;
    if (end - at > kWidth && indent + token <= kWidth) overlong += text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return overlong;
}

// Every fixture, each derive: `overlong_lines` empty, the tokens kept.
void expect_laid_out(const std::string& source, const std::string& name) {
  for (DeriveKind kind : {DeriveKind::Encode, DeriveKind::Decode, DeriveKind::BorrowDecode}) {
    const Expansion plain = expand_source(kind, source, false);
    if (plain.outcome != Expansion::Outcome::Generated) continue;
    const Expansion formatted = expand_source(kind, source, true);
    ASSERT_EQ(formatted.outcome, Expansion::Outcome::Generated) << name;
    EXPECT_EQ(overlong_lines(formatted.text), "") << name;
    auto tokens = host::TokenStream::from_str(formatted.text);
    ASSERT_TRUE(tokens) << name << "\n" << formatted.text;
    EXPECT_EQ(token_mismatch(*tokens, plain.text), "") << name;
  }
}

TEST(Format, KeepsEveryDerivedTypeWithinItsWidth) {
  std::vector<std::string> sources = testing::repository_derive_inputs();
  for (const std::string& file :
       files_in(std::string(KESTRUM_SOURCE_DIR) + "/tools/testdata", ".rs")) {
    sources.push_back(read_file(file));
  }
  ASSERT_GT(sources.size(), 80u);
  for (const std::string& source : sources) expect_laid_out(source, source);
}

// A name longer than a line stays whole on the line it needs; the breaks
// around it still apply.
TEST(Format, LeavesATokenLongerThanALineWhole) {
  const std::string name(120, 'N');
  const std::string source = "struct " + name + "<'a, T> { a: &'a T }";
  expect_laid_out(source, "a long name");
  const std::string text = expand_source(DeriveKind::Decode, source, true).text;
  EXPECT_NE(text.find("\n    for " + name + "<'a, T>\n"), std::string::npos) << text;
}

// Generic arguments nested thousands deep, broken at each level within a
// limit: no exhausted stack, an output of the input's order of size, the
// same tokens.
TEST(Format, BreaksDeepGenericsWithinALimit) {
  std::string nested = "T";
  for (int i = 0; i < 3000; ++i) nested = "Option<" + nested + ">";
  const std::string source = "#[kestrum(bounds = \"" + nested + ": Sized\")]\nstruct S<T> { a: T }";
  const Expansion plain = expand_source(DeriveKind::Decode, source, false);
  const Expansion formatted = expand_source(DeriveKind::Decode, source, true);
  ASSERT_EQ(formatted.outcome, Expansion::Outcome::Generated) << formatted.text;
  EXPECT_LT(formatted.text.size(), 2 * plain.text.size());
  EXPECT_NE(formatted.text.find("\n    Option<\n        Option<\n"), std::string::npos);
  auto tokens = host::TokenStream::from_str(formatted.text);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(token_mismatch(*tokens, plain.text), "");
}

}  // namespace
}  // namespace kestrum_expand
