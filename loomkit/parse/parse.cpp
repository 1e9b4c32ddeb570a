#include "loomkit/parse/parse.h"

namespace loomkit::parse {

Result<Parse> Parse::create(host::TokenStream) {
  host::abort_expansion("not implemented: Parse::create");
}
Parse::Split Parse::into_generator() && {
  host::abort_expansion("not implemented: Parse::into_generator");
}

}  // namespace loomkit::parse
