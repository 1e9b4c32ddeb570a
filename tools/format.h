// The readable layout of generated code that `kestrum-expand --format` and
// the playground print.
#pragma once

#include <string>

#include "host/token.h"

namespace kestrum_expand {

// `stream` one item per line: brace groups indented, each statement, field
// and arm on a line of its own, short brace groups (`{ w, h }`) kept inline;
// where clauses, impl headers and lines wider than 100 columns broken as
// rustfmt breaks them, but that no comma is added. The text lexes back into
// the same tokens.
std::string format(const host::TokenStream& stream);

}  // namespace kestrum_expand
