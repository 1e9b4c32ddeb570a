#include "loomkit/parse/attributes.h"

namespace loomkit::parse {

std::string_view debug_name(AttributeLocation) {
  host::abort_expansion("not implemented: debug_name");
}
Result<std::vector<Attribute>> Attribute::try_take(AttributeLocation, TokenCursor&) {
  host::abort_expansion("not implemented: Attribute::try_take");
}
std::string Attribute::debug() const { host::abort_expansion("not implemented: Attribute::debug"); }

}  // namespace loomkit::parse
