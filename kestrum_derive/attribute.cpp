#include "kestrum_derive/attribute.h"

namespace kestrum_derive {

loomkit::Result<std::optional<ContainerAttributes>> ContainerAttributes::parse(const host::Group&) {
  host::abort_expansion("not implemented: ContainerAttributes::parse");
}

loomkit::Result<std::optional<FieldAttributes>> FieldAttributes::parse(const host::Group&) {
  host::abort_expansion("not implemented: FieldAttributes::parse");
}

}  // namespace kestrum_derive
