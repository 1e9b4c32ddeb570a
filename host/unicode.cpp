// Identifier characters and identifier validity.
#include "host/token.h"

namespace host {

bool is_valid_ident(std::string_view) { abort_expansion("not implemented: is_valid_ident"); }

}  // namespace host
