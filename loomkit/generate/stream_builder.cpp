// Stub definitions so the tree links; replaced by the builder.
#include "loomkit/generate/stream_builder.h"

namespace loomkit::generate {

using host::abort_expansion;

Status StreamBuilder::push_parsed(std::string_view) {
  abort_expansion("not implemented: push_parsed");
}
Status StreamBuilder::group(host::Delimiter, FunctionRef<Status(StreamBuilder&)>) {
  abort_expansion("not implemented: group");
}
StreamBuilder& StreamBuilder::ident(host::Ident) { abort_expansion("not implemented: ident"); }
StreamBuilder& StreamBuilder::ident_str(std::string_view) {
  abort_expansion("not implemented: ident_str");
}
StreamBuilder& StreamBuilder::lifetime_str(std::string_view) {
  abort_expansion("not implemented: lifetime_str");
}
StreamBuilder& StreamBuilder::punct(char) { abort_expansion("not implemented: punct"); }
StreamBuilder& StreamBuilder::puncts(std::string_view) {
  abort_expansion("not implemented: puncts");
}
StreamBuilder& StreamBuilder::lit_str(std::string) { abort_expansion("not implemented: lit_str"); }
StreamBuilder& StreamBuilder::lit_usize(std::size_t) {
  abort_expansion("not implemented: lit_usize");
}
StreamBuilder& StreamBuilder::append(StreamBuilder) { abort_expansion("not implemented: append"); }
StreamBuilder& StreamBuilder::extend(const host::TokenStream&) {
  abort_expansion("not implemented: extend");
}
StreamBuilder& StreamBuilder::push(host::TokenTree) { abort_expansion("not implemented: push"); }

}  // namespace loomkit::generate
