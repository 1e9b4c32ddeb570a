// Test support: comparing generated code with expected source, token by token.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "host/token_test_support.h"

namespace kestrum_derive::testing {

// One token in reading order; groups give their opening and closing
// delimiters. White space is not a token, so layout never matters.
inline std::vector<std::string> token_words(const host::TokenStream& stream) {
  struct Frame {
    const host::TokenStream* stream;
    std::size_t next;
    char close;
  };
  std::vector<std::string> words;
  std::vector<Frame> stack{{&stream, 0, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.stream->size()) {
      if (frame.close != 0) words.emplace_back(1, frame.close);
      stack.pop_back();
      continue;
    }
    const host::TokenTree& tree = (*frame.stream)[frame.next++];
    const host::Group* group = tree.as_group();
    if (group == nullptr) {
      words.push_back(tree.to_string());
      // `::`, `=>` and `->` are one operator only when the first half is Joint.
      const host::Punct* punct = tree.as_punct();
      const host::TokenTree* after =
          frame.next < frame.stream->size() ? &(*frame.stream)[frame.next] : nullptr;
      if (punct != nullptr && after != nullptr && after->as_punct() != nullptr) {
        std::string pair{punct->ch(), after->as_punct()->ch()};
        if ((pair == "::" || pair == "=>" || pair == "->") &&
            punct->spacing() == host::Spacing::Joint) {
          words.back() += "<joint>";
        }
      }
      continue;
    }
    static constexpr char kOpen[] = {'(', '{', '[', 0};
    static constexpr char kClose[] = {')', '}', ']', 0};
    int d = static_cast<int>(group->delimiter());
    if (kOpen[d] != 0) words.emplace_back(1, kOpen[d]);
    stack.push_back({&group->stream(), 0, kClose[d]});
  }
  return words;
}

// Empty when `actual` holds the same tokens as the source text `expected`;
// otherwise where they part.
inline std::string token_mismatch(const host::TokenStream& actual, std::string_view expected) {
  auto lexed = host::TokenStream::from_str(expected);
  if (!lexed) return "the expected text does not lex";
  std::vector<std::string> got = token_words(actual);
  std::vector<std::string> want = token_words(*lexed);
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "";
  auto context = [&](const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t k = i >= 12 ? i - 12 : 0; k < words.size() && k < i + 6; ++k) {
      text += (k == i ? " >>" : " ") + words[k];
    }
    return text;
  };
  return "token " + std::to_string(i) + " differs\n  actual:  " + context(got) +
         "\n  expected:" + context(want) + "\n  whole actual output: " + actual.to_string();
}

inline std::string read_file(const std::string& path) {
  std::string text;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

using host::testing::find_token;

}  // namespace kestrum_derive::testing
