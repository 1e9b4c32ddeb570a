// Splitting a tagged attribute `#[name(key, key = "text", ...)]` into items.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"

namespace loomkit::utils {

struct ParsedAttribute {
  enum class Kind { Flag, KeyValue };
  Kind kind;
  host::Ident key;
  std::optional<host::Literal> value;  // KeyValue only; as written, quotes included
};

// `kestrum(a, b = "x",)` with prefix "kestrum" gives Flag(a), KeyValue(b, "x").
// Nothing when the attribute is not `prefix(...)`.
Result<std::optional<std::vector<ParsedAttribute>>> parse_tagged_attribute(const host::Group& group,
                                                                           std::string_view prefix);

}  // namespace loomkit::utils
