// The lexer's entry points, for the token streams (TokenStream::from_str
// and its kin, extend_from_str), the templates, and the literals' debug form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace host {
enum class Message : std::uint8_t;  // host/messages.h
}  // namespace host

namespace host::lexer {

// The tokens of `text`, every tree bearing `span`, or LexError when the text
// does not lex or its delimiters do not balance.
Expected<TokenStream, LexError> lex(std::string_view text, Span span);
// As lex, but gives each token tree (groups included, in pre-order) a fresh
// span id, counting up from `first_span_id`, and records its position at
// `positions[id - first_span_id]`; `positions` is empty on LexError.
Expected<TokenStream, LexError> lex_with_positions(std::string_view text,
                                                   std::uint32_t first_span_id,
                                                   std::vector<SourcePosition>& positions);

// As lex_with_positions, and records where each group closes: at
// `closes[id - first_span_id]` for the group's id (the entries of the other
// trees are unspecified); `closes` is empty on LexError.
Expected<TokenStream, LexError> lex_with_positions(std::string_view text,
                                                   std::uint32_t first_span_id,
                                                   std::vector<SourcePosition>& positions,
                                                   std::vector<SourcePosition>& closes);

// Where and why the lexer stops, as it records it for the tools that show
// why a text does not lex (tools/lex_failure.h): the byte, the reason's row
// of host/messages.def, and a second byte the reason's text needs (the end
// of a word, the delimiter a group is not closed before). The lexer records
// it only on lex_to_stop, never on the other entry points' paths.
struct LexStop {
  std::size_t offset = 0;
  Message reason{};
  std::size_t other = 0;
};

// Lexes `text`, a source as `prepare` made it, from `start`; false, with
// `stop` filled, when it does not lex.
bool lex_to_stop(std::string_view text, std::size_t start, LexStop& stop);

// Appends the tokens of `text` to `trees`, every tree bearing `span`, as
// TokenStream::from_str_at reads them; false, with `trees` as it was, when
// the text does not lex.
bool append_tokens(std::string_view text, Span span, std::vector<TokenTree>& trees);

// Texts whose trees are known without lexing them, as most values filled
// into generated code are (the templates splice them on tokens).
enum class SimpleText : std::uint8_t {
  None,     // any other text
  Ident,    // `x`, `_x1`, `self`: one ASCII identifier or keyword
  Integer,  // `0`, `12`: ASCII digits, one unsuffixed integer literal
  Path,     // `::kestrum`, `crate::k`: ASCII identifiers joined by `::`
};

SimpleText simple_text(std::string_view text);
// Appends the trees of a text of that kind (not None), the very trees
// append_tokens would append: `::` is `:` Joint, `:` Alone.
void append_simple(std::string_view text, SimpleText kind, Span span,
                   std::vector<TokenTree>& trees);

// The compiler's kinds of literal token, in the order of its debug names.
enum class LiteralKind : std::uint8_t {
  Byte,
  Char,
  Integer,
  Float,
  Str,
  StrRaw,
  ByteStr,
  ByteStrRaw,
  CStr,
  CStrRaw,
};

// "Byte", "Char", "Integer", ..., "CStrRaw" (without the hash count).
std::string_view debug_name(LiteralKind kind);

// Where the parts of one literal lie in the text it was scanned from.
struct LiteralToken {
  LiteralKind kind;
  std::uint32_t hashes = 0;      // the `#`s of a raw string
  std::size_t symbol_begin = 0;  // the value as written: no prefix, quotes
  std::size_t symbol_end = 0;    //   or hashes, escapes kept
  std::size_t suffix_begin = 0;  // an identifier right after the literal,
  std::size_t end = 0;           //   empty when there is none
};

// Scans the literal starting at text[pos], which the caller has seen to
// begin with a digit, `"`, `'` (a character, not a lifetime) or one of the
// prefixes `b'`, `b"`, `br`, `c"`, `cr`, `r"`, `r#"`. Checks what the
// compiler's lexer checks (escapes, digits of the base, exponents) and gives
// nothing when the literal is unterminated or invalid.
//   "a\n"suffix   0x1F_u8   br##"raw"##   'x'
std::optional<LiteralToken> scan_literal(std::string_view text, std::size_t pos);

}  // namespace host::lexer
