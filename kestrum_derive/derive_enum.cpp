#include "kestrum_derive/derive_enum.h"

namespace kestrum_derive {

loomkit::Status DeriveEnum::generate_encode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveEnum::generate_encode");
}
loomkit::Status DeriveEnum::generate_decode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveEnum::generate_decode");
}
loomkit::Status DeriveEnum::generate_borrow_decode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveEnum::generate_borrow_decode");
}
loomkit::Status DeriveEnum::invalid_variant_case(std::string_view,
                                                 loomkit::generate::StreamBuilder&) const {
  host::abort_expansion("not implemented: DeriveEnum::invalid_variant_case");
}

}  // namespace kestrum_derive
