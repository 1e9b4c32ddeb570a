// Building parser inputs in tests and reading their results; lexing and
// finding a token come from host/token_test_support.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "host/token_test_support.h"
#include "loomkit/error.h"

namespace loomkit::parse::testing {

using host::testing::lex;
using host::testing::span_of;

// One invisible group holding `inner`, as a macro_rules! fragment arrives.
inline host::TokenTree invisible(host::TokenStream inner) {
  return host::Group(host::Delimiter::None, std::move(inner));
}

inline host::TokenStream concat(std::vector<host::TokenTree> trees) {
  host::TokenStream stream;
  stream.extend(std::move(trees));
  return stream;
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
