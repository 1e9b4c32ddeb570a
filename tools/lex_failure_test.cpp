// Why a text does not lex, against the lexer itself: every text that does
// not lex is explained at a byte within it, and each reason stands at the
// token the compiler's lexer would show it at, in the compiler's words.
#include "tools/lex_failure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/token.h"

namespace kestrum_expand {
namespace {

using host::SourcePosition;

// Texts made of pieces that sit at the edges of tokens: delimiters, quotes
// and prefixes of every literal, comments and doc comments, escapes, CR,
// a byte order mark, non-ASCII letters, spaces and symbols, and bytes that
// are no UTF-8.
std::vector<std::string> random_texts(int count, unsigned seed) {
  static const char* const kPieces[] = {
      "a",      "b",    "c",    "r",   "r#",   "br",   "cr",  "_",  "x1", "é",   "€",
      "\u00a0", " ",    "\n",   "\r",  "\r\n", "\t",   "0",   "0x", "0b", "1e",  "9",
      ".",      "+",    "\"",   "'",   "\\",   "#",    "!",   "[",  "]",  "(",   ")",
      "{",      "}",    "<",    ">",   ":",    ",",    "/",   "*",  "//", "///", "//!",
      "/*",     "*/",   "/**",  "/*!", "\\n",  "\\u{", "\\x", "ff", "'a", "'r#", "\xEF\xBB\xBF",
      "\xFF",   "\xC3", "\x01", "`",
  };
  constexpr unsigned kPieceCount = sizeof kPieces / sizeof kPieces[0];
  std::vector<std::string> texts;
  unsigned state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFFFF;
  };
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (unsigned length = next() % 14; length > 0; --length) text += kPieces[next() % kPieceCount];
    texts.push_back(std::move(text));
  }
  return texts;
}

// `LINE:COLUMN: REASON` of why `text` does not lex, or "" when it lexes.
std::string shown(const std::string& text) {
  const std::optional<LexFailure> failure = lex_failure(text);
  if (!failure) return "";
  const SourcePosition at = source_position(text, failure->offset);
  return std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + failure->reason;
}

TEST(LexFailure, ExplainsEveryTextThatDoesNotLex) {
  std::vector<std::string> texts = random_texts(40000, 11);
  texts.insert(texts.end(), {"#!/bin/x\nstruct S;", "#![a] struct S;", "#! [", "'\\u{1F600}'",
                             "r##\"a\"#\"##", "b'\\xFF'", "c\"\\x00\"", "1.foo", "1..2", "0x1.5"});
  int failing = 0;
  for (const std::string& text : texts) {
    const bool lexes = host::TokenStream::from_str(text).has_value();
    const std::optional<LexFailure> failure = lex_failure(text);
    ASSERT_EQ(failure.has_value(), !lexes) << ::testing::PrintToString(text) << " " << shown(text);
    if (!failure) continue;
    ++failing;
    EXPECT_FALSE(failure->reason.empty()) << ::testing::PrintToString(text);
    EXPECT_LE(failure->offset, text.size());
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    EXPECT_LE(source_position(text, failure->offset).line, lines) << ::testing::PrintToString(text);
  }
  EXPECT_GT(failing, 1000);  // the pieces make both kinds of text
}

TEST(LexFailure, PutsEachFailureAtItsToken) {
  const std::pair<std::string, const char*> kCases[] = {
      // Delimiters: an unclosed one at its opening, a stray one where it stands.
      {"struct S {\n    a: u8,\n", "1:10: unclosed delimiter: this `{` is never closed"},
      {"enum E {\n    A { x: u8 },\n    B(u16,\n}",
       "3:6: unclosed delimiter: this `(` is not closed before the `}` at 4:1"},
      {"struct S { a: u8 ) }", "1:18: unexpected closing delimiter: no `(` is open for this `)`"},
      {"struct S { a: u8 }\n}", "2:1: unexpected closing delimiter: no `{` is open for this `}`"},
      // Literals and comments, at their start.
      {"struct S {\n    #[kestrum(crate = \"::k)]\n    a: u8,\n}",
       "2:23: unterminated string: no `\"` closes it"},
      {"struct S { a: [u8; r#\"x\"] }", "1:20: unterminated raw string: no `\"#` closes it"},
      {"struct S { a: [u8; b'x] }", "1:20: unterminated character literal: no `'` closes it"},
      {"struct S { /* a /* b */ }", "1:12: unterminated block comment: no `*/` closes this `/*`"},
      {"struct S { a: [u8; ''] }", "1:20: empty character literal: `''` holds no character"},
      {"struct S { a: [u8; 'ab'] }",
       "1:20: a character literal holds one character: for more, use a string (`\"...\"`)"},
      // Within a literal, at the escape or the character at fault.
      {"#[kestrum(crate = \"a\\qb\")] struct S;", "1:21: invalid escape `\\q`"},
      {"struct S { a: [u8; \"\\u{110000}\"] }", "1:21: invalid escape `\\u{110000}`"},
      {"struct S { a: [u8; b\"é\"] }",
       "1:22: a byte literal holds ASCII characters only: write others as `\\x` escapes"},
      {"struct S { a: [u8; \"a\"_] }", "1:23: `_` is no literal suffix"},
      {"struct S { a: [u8; 0x] }", "1:20: invalid number `0x`: no digits after its `0x`"},
      {"struct S { a: [u8; 0o19] }", "1:23: invalid digit for a base 8 number: `9`"},
      {"struct S { a: [u8; 1e] }", "1:20: invalid number `1e`"},
      // Words and characters.
      {"struct S { a: u8 € }", "1:18: unknown start of token: `€` (U+20AC)"},
      {"struct S { a: u8 \x01 }", "1:18: unknown start of token: U+0001"},
      {"struct S { a: foo\"x\" }", "1:15: unknown prefix `foo`: put a space before the `\"`"},
      {"struct S { a: r#crate }", "1:15: `crate` cannot be a raw identifier"},
      {"struct S<'1a> {}", "1:10: a lifetime's name cannot start with a digit"},
      {"struct S<'r#self> {}", "1:10: `self` cannot be a raw lifetime"},
      {"/// a\rb\nstruct S;", "1:1: a doc comment cannot hold a bare carriage return"},
      // Columns count characters, after a byte order mark, with CRLF as one break.
      {"\xEF\xBB\xBF/* é😀 */ struct S {\r\n  a: u8 )",
       "2:9: unexpected closing delimiter: no `(` is open for this `)`"},
      {"struct S;\n\xFF", "2:1: the text is not valid UTF-8: byte 0xFF starts no character"},
      {"struct S" + std::string(100000, '('),
       "1:100008: unclosed delimiter: this `(` is never closed"},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_FALSE(host::TokenStream::from_str(text).has_value()) << text;
    EXPECT_EQ(shown(text), expected) << text;
  }
}

}  // namespace
}  // namespace kestrum_expand
