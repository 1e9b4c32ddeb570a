#include "loomkit/generate/generate_item.h"

#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {

std::optional<StreamBuilder> into_token_tree(FnSelfArg) {
  host::abort_expansion("not implemented: into_token_tree");
}

FnBuilder::FnBuilder(ImplFor& parent, std::string name)
    : parent_(&parent), name_(std::move(name)) {}
FnBuilder::FnBuilder(FnBuilder&& other) noexcept
    : parent_(other.parent_), name_(std::move(other.name_)) {
  other.parent_ = nullptr;
}
FnBuilder& FnBuilder::with_self_arg(FnSelfArg) {
  host::abort_expansion("not implemented: FnBuilder::with_self_arg");
}
FnBuilder& FnBuilder::with_generic_deps(std::string, std::vector<std::string>) {
  host::abort_expansion("not implemented: FnBuilder::with_generic_deps");
}
FnBuilder& FnBuilder::with_arg(std::string, std::string) {
  host::abort_expansion("not implemented: FnBuilder::with_arg");
}
FnBuilder& FnBuilder::with_return_type(std::string) {
  host::abort_expansion("not implemented: FnBuilder::with_return_type");
}
Status FnBuilder::body(FunctionRef<Status(StreamBuilder&)>) && {
  host::abort_expansion("not implemented: FnBuilder::body");
}

}  // namespace loomkit::generate
