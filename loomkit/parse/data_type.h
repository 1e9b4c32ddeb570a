#pragma once

#include <utility>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/utils.h"

namespace loomkit::parse {

enum class DataType { Struct, Enum };

// `struct Foo` gives Struct and `Foo`; `union U` fails with UnknownDataType.
Result<std::pair<DataType, host::Ident>> take_data_type(TokenCursor& cursor);

}  // namespace loomkit::parse
