#include "kestrum_derive/derive_struct.h"

namespace kestrum_derive {

loomkit::Status DeriveStruct::generate_encode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveStruct::generate_encode");
}
loomkit::Status DeriveStruct::generate_decode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveStruct::generate_decode");
}
loomkit::Status DeriveStruct::generate_borrow_decode(loomkit::generate::Generator&) && {
  host::abort_expansion("not implemented: DeriveStruct::generate_borrow_decode");
}

}  // namespace kestrum_derive
