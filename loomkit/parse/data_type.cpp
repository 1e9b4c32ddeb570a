#include "loomkit/parse/data_type.h"

namespace loomkit::parse {

Result<std::pair<DataType, host::Ident>> take_data_type(TokenCursor&) {
  host::abort_expansion("not implemented: take_data_type");
}

}  // namespace loomkit::parse
