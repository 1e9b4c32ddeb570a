// Test support for token streams: lexing fixtures with a span per token, and
// finding a token by its text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace host::testing {

// The tokens of `text`, each tree with its own span id (1, 2, ... in
// pre-order), so that tests can tell which token an error points at.
inline TokenStream lex(std::string_view text) {
  std::vector<SourcePosition> positions;
  auto stream = TokenStream::from_str_with_positions(text, 1, positions);
  if (!stream) {
    ADD_FAILURE() << "test input does not lex: " << text;
    return TokenStream();
  }
  return std::move(stream).value();
}

// The `occurrence`-th tree, in pre-order (a group before its contents), whose
// printed text is `text`; null when there is none.
inline const TokenTree* find_token(const TokenStream& stream, std::string_view text,
                                   int occurrence = 0) {
  std::vector<const TokenStream*> pending{&stream};
  std::vector<std::size_t> next{0};
  while (!pending.empty()) {
    if (next.back() == pending.back()->size()) {
      pending.pop_back();
      next.pop_back();
      continue;
    }
    const TokenTree& tree = (*pending.back())[next.back()++];
    if (tree.to_string() == text && occurrence-- == 0) return &tree;
    if (const Group* group = tree.as_group()) {
      pending.push_back(&group->stream());
      next.push_back(0);
    }
  }
  return nullptr;
}

// The span of find_token's tree; the call-site span, and a test failure,
// when there is none.
inline Span span_of(const TokenStream& stream, std::string_view text, int occurrence = 0) {
  if (const TokenTree* tree = find_token(stream, text, occurrence)) return tree->span();
  ADD_FAILURE() << "no token `" << text << "` in the test input";
  return Span::call_site();
}

}  // namespace host::testing
