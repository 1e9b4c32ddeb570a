#include "loomkit/utils.h"

namespace loomkit::utils {

Result<std::optional<std::vector<ParsedAttribute>>> parse_tagged_attribute(const host::Group&,
                                                                           std::string_view) {
  host::abort_expansion("not implemented: parse_tagged_attribute");
}

}  // namespace loomkit::utils
