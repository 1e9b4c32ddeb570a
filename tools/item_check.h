// The item check: what the compiler itself says of a type definition before
// any derive sees it. rustc lexes and parses an item first and hands a
// derive only a struct, enum or union that parsed; an empty input, a broken
// generic list or a second item never reach one (nor text that does not
// lex, which tools/lex_failure.h explains). The derive's parser,
// handed such tokens anyway, reports them in its internal forms (`expected
// ident, got None`); these checks put them as the compiler would instead,
// in plain words at the token where it would stop.
//
// The checks only ever reject what rustc rejects: where the grammar leaves
// them unsure, they let the input through to the derive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace kestrum_expand {

struct Rejection {
  std::string message;
  host::SourcePosition position;
};

struct ItemCheck {
  std::optional<Rejection> rejection;  // the compiler's parse error, if it has one
  std::string name;                    // else the defined type's name, as written
};

// Checks that `tokens` are exactly one struct, enum or union definition as
// the compiler parses one. They are trees the lexer read with positions:
// span id `n` found at positions[n - 1], a group's closing delimiter at
// closes[n - 1] (host::lexer::lex_with_positions from id 1).
ItemCheck check_item(const host::TokenStream& tokens,
                     const std::vector<host::SourcePosition>& positions,
                     const std::vector<host::SourcePosition>& closes);
// The same on source text, which lexes (else there is nothing to say).
ItemCheck check_item(std::string_view source);

}  // namespace kestrum_expand
