// Building parser inputs from text in tests, and finding a token's span.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"

namespace loomkit::parse::testing {

// The tokens of `text`, each tree with its own span id (1, 2, ... in
// pre-order), so that tests can tell which token an error points at.
inline host::TokenStream lex(std::string_view text) {
  std::vector<host::SourcePosition> positions;
  auto stream = host::TokenStream::from_str_with_positions(text, 1, positions);
  if (!stream) {
    ADD_FAILURE() << "test input does not lex: " << text;
    return host::TokenStream();
  }
  return std::move(stream).value();
}

// One invisible group holding `inner`, as a macro_rules! fragment arrives.
inline host::TokenTree invisible(host::TokenStream inner) {
  return host::Group(host::Delimiter::None, std::move(inner));
}

inline host::TokenStream concat(std::vector<host::TokenTree> trees) {
  host::TokenStream stream;
  stream.extend(std::move(trees));
  return stream;
}

// The span of the `occurrence`-th tree (in pre-order) whose printed text is
// `text`; the call-site span when there is none.
inline host::Span span_of(const host::TokenStream& stream, std::string_view text,
                          int occurrence = 0) {
  std::vector<const host::TokenStream*> pending{&stream};
  std::vector<std::size_t> positions{0};
  while (!pending.empty()) {
    const host::TokenStream& current = *pending.back();
    std::size_t& position = positions.back();
    if (position == current.size()) {
      pending.pop_back();
      positions.pop_back();
      continue;
    }
    const host::TokenTree& tree = current[position++];
    if (tree.to_string() == text && occurrence-- == 0) return tree.span();
    if (const host::Group* group = tree.as_group()) {
      pending.push_back(&group->stream());
      positions.push_back(0);
    }
  }
  ADD_FAILURE() << "no token `" << text << "` in the test input";
  return host::Span::call_site();
}

// The message of a failed result, or a note that it succeeded.
template <class T>
std::string message_of(const Result<T>& result) {
  return result ? std::string("<succeeded>") : result.error().message();
}

// The next token's text, or "" at the end.
template <class Cursor>
std::string rest_of(Cursor& cursor) {
  const host::TokenTree* next = cursor.peek();
  return next ? next->to_string() : std::string();
}

}  // namespace loomkit::parse::testing
