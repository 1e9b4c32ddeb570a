// Why a text does not lex, in words and at a line and column, for the tools
// that show such text to a person (kestrum-expand, the playground). The
// lexer (host/lexer.h, lex_to_stop) records only where it stops and the
// reason's row of host/messages.def; the words are made here, from the text
// at that byte, and a literal the literal scanner refused is read again to
// find the fault within it. The compiler's entry points never ask why, so
// none of this is part of the plug-in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/token.h"

namespace kestrum_expand {

// Why a text does not lex: the byte (in the text as given) where the lexer
// stops, and the reason, a Lexing row of host/messages.def filled in.
struct LexFailure {
  std::size_t offset = 0;
  std::string reason;
};

// Why `text` does not lex, as host::lexer::lex reads it; nullopt when it
// lexes.
std::optional<LexFailure> lex_failure(std::string_view text);

// The line and column of text[offset] as the lexer counts them: from after
// a leading byte order mark, columns in code points, a CRLF one line break.
host::SourcePosition source_position(std::string_view text, std::size_t offset);

}  // namespace kestrum_expand
