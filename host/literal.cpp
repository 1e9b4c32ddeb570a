// The compiler-shaped debug form of a literal.
#include "host/token.h"

namespace host {

std::string Literal::debug() const { abort_expansion("not implemented: Literal::debug"); }

}  // namespace host
