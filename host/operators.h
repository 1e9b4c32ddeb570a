// The characters of punctuation, as tables: which lex as one-character
// punctuation, and which a Punct may hold.
#pragma once

#include <string_view>

namespace host {

// The characters that lex as one-character punctuation.
inline constexpr std::string_view kOperatorChars = "=<>!~+-*/%^&|@.,;:#$?";

namespace detail {
// kOperatorChars and the quote as a table, for the lexer's inner loop and
// every Punct made: 1 for an operator character, 2 for the quote.
struct PunctTable {
  unsigned char kind[256] = {};
  constexpr PunctTable() {
    for (const char c : kOperatorChars) kind[static_cast<unsigned char>(c)] = 1;
    kind[static_cast<unsigned char>('\'')] = 2;
  }
};
inline constexpr PunctTable kPunctTable;
}  // namespace detail

// One of kOperatorChars.
inline bool is_operator_char(char ch) {
  return detail::kPunctTable.kind[static_cast<unsigned char>(ch)] == 1;
}
// True for the characters Punct accepts: kOperatorChars and the quote `'`,
// which the lexer reads only as the start of a lifetime or a character.
inline bool is_punct_char(char ch) {
  return detail::kPunctTable.kind[static_cast<unsigned char>(ch)] != 0;
}

}  // namespace host
