// The debug form of a literal, shaped like the compiler's own:
//   Literal { kind: Integer, symbol: "5", suffix: None }
//   Literal { kind: StrRaw(1), symbol: "a\"b", suffix: Some("x") }
#include <string>

#include "host/lexer.h"
#include "host/token.h"
#include "host/unicode.h"

namespace host {

std::string Literal::debug() const {
  std::string_view text = text_;
  // A negative number (`Literal::i64_unsuffixed(-5)`) keeps its minus sign
  // in the symbol.
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::optional<lexer::LiteralToken> token = lexer::scan_literal(text, sign);

  std::string out = "Literal { kind: ";
  if (!token || token->end != text.size() ||
      (sign == 1 && token->kind != lexer::LiteralKind::Integer &&
       token->kind != lexer::LiteralKind::Float)) {
    // Not one literal: the compiler shows such a token whole, as an error.
    out += "ErrWithGuar, symbol: ";
    out += unicode::debug_str(text);
    out += ", suffix: None }";
    return out;
  }
  out += lexer::debug_name(token->kind);
  switch (token->kind) {
    case lexer::LiteralKind::StrRaw:
    case lexer::LiteralKind::ByteStrRaw:
    case lexer::LiteralKind::CStrRaw:
      out += '(';
      out += std::to_string(token->hashes);
      out += ')';
      break;
    default:
      break;
  }
  const std::size_t symbol_begin = sign == 1 ? 0 : token->symbol_begin;
  out += ", symbol: ";
  out += unicode::debug_str(text.substr(symbol_begin, token->symbol_end - symbol_begin));
  out += ", suffix: ";
  if (token->suffix_begin == token->end) {
    out += "None";
  } else {
    out += "Some(";
    out += unicode::debug_str(text.substr(token->suffix_begin, token->end - token->suffix_begin));
    out += ')';
  }
  out += " }";
  return out;
}

}  // namespace host
