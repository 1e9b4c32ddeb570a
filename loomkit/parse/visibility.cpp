#include "loomkit/parse/visibility.h"

namespace loomkit::parse {

Result<Visibility> Visibility::try_take(TokenCursor&) {
  host::abort_expansion("not implemented: Visibility::try_take");
}

}  // namespace loomkit::parse
