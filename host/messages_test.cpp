#include "host/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace host {
namespace {

// A file of the repository, or "" when it cannot be read.
std::string read_source(const std::string& path) {
  std::string text;
  if (std::FILE* in = std::fopen((KESTRUM_SOURCE_DIR "/" + path).c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

// The code spans of a line of Markdown: ``Expected `,` `` is "Expected `,`",
// one blank inside the backticks trimmed at each end.
std::set<std::string> code_spans(std::string_view line) {
  std::set<std::string> spans;
  std::size_t i = 0;
  while ((i = line.find('`', i)) != std::string_view::npos) {
    const std::size_t ticks = line.find_first_not_of('`', i) - i;
    const std::string fence(ticks, '`');
    std::size_t close = line.find(fence, i + ticks);
    // The closing run has exactly as many backticks as the opening one.
    while (close != std::string_view::npos && close + ticks < line.size() &&
           line[close + ticks] == '`') {
      close = line.find(fence, line.find_first_not_of('`', close));
    }
    if (close == std::string_view::npos) break;
    std::string_view span = line.substr(i + ticks, close - i - ticks);
    if (!span.empty() && span.front() == ' ') span.remove_prefix(1);
    if (!span.empty() && span.back() == ' ') span.remove_suffix(1);
    spans.emplace(span);
    i = close + ticks;
  }
  return spans;
}

// The messages of a document's error table, the one under the header row
// `header`: the code spans of its first column.
std::set<std::string> table_messages(std::string_view readme, std::string_view header) {
  std::set<std::string> messages;
  const std::size_t table = readme.find("\n" + std::string(header) + "\n");
  if (table == std::string_view::npos) return messages;
  std::size_t line_start = readme.find('\n', table + 1) + 1;
  line_start = readme.find('\n', line_start) + 1;  // past the |---|---| line
  while (line_start < readme.size() && readme[line_start] == '|') {
    const std::size_t line_end = readme.find('\n', line_start);
    const std::string_view row = readme.substr(line_start, line_end - line_start);
    const std::size_t first_cell_end = row.find(" | ");
    for (const std::string& span : code_spans(row.substr(1, first_cell_end - 1))) {
      messages.insert(span);
    }
    if (line_end == std::string_view::npos) break;
    line_start = line_end + 1;
  }
  return messages;
}

// The Listed rows of messages.def, as the README writes them: `...` for
// what the compiler fills in.
std::set<std::string> listed_messages() {
  std::set<std::string> messages;
  auto add = [&](Message message) {
    std::string text(text_of(message));
    for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at)) {
      text.replace(at, 2, "...");
    }
    messages.insert(text);
  };
#define KESTRUM_MESSAGE(Name, Kind, text) \
  if (std::string_view(#Kind) == "Listed") add(Message::Name);
#include "host/messages.def"
  return messages;
}

// The README's error table and the table of messages list the same compile
// errors, word for word, so that neither can change without the other.
TEST(Messages, TheReadmesErrorTableListsTheListedMessages) {
  const std::set<std::string> in_readme =
      table_messages(read_source("README.md"), "| Message | Cause |");
  ASSERT_FALSE(in_readme.empty()) << "no error table in README.md";
  EXPECT_EQ(in_readme, listed_messages());
}

// The crate documentation's shorter table quotes the same texts: each of its
// messages is a Listed one, or the words of one before what is filled in.
TEST(Messages, TheCrateDocsQuoteListedMessages) {
  const std::set<std::string> quoted =
      table_messages(read_source("docs/derive.md"), "| message | cause |");
  ASSERT_FALSE(quoted.empty()) << "no error table in docs/derive.md";
  std::set<std::string> accepted;
  for (const std::string& listed : listed_messages()) {
    accepted.insert(listed);
    const std::size_t filled = listed.find("...");
    if (filled != std::string::npos) {
      accepted.insert(listed.substr(0, listed.find_last_not_of(": ", filled - 1) + 1));
    }
  }
  for (const std::string& message : quoted) {
    EXPECT_EQ(accepted.count(message), 1u) << "docs/derive.md quotes: " << message;
  }
}

TEST(Messages, PlaceholdersAreFilledInOrder) {
  struct Case {
    Message message;
    std::initializer_list<std::string_view> args;
    std::string_view expected;
  };
  const Case cases[] = {
      {Message::UnknownFieldAttribute, {}, "Unknown field attribute"},
      {Message::InvalidRustSyntax, {"ident"}, "Invalid rust syntax, expected ident"},
      {Message::GotSome, {":", "Ident { ident: \"x\" }"}, ":, got Some(Ident { ident: \"x\" })"},
      {Message::ExpectOneOfStops, {"['{']"}, "one of ['{'], got ''"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(c.message, c.args), c.expected);
}

}  // namespace
}  // namespace host
