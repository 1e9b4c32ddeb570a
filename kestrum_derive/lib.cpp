#include "kestrum_derive/lib.h"

namespace kestrum_derive {

host::TokenStream derive_encode(host::TokenStream) {
  host::abort_expansion("not implemented: derive_encode");
}
host::TokenStream derive_decode(host::TokenStream) {
  host::abort_expansion("not implemented: derive_decode");
}
host::TokenStream derive_borrow_decode(host::TokenStream) {
  host::abort_expansion("not implemented: derive_borrow_decode");
}

}  // namespace kestrum_derive
