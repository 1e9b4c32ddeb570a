#include "loomkit/generate/impl_for.h"

#include "loomkit/generate/generate_item.h"

namespace loomkit::generate {

ImplFor::ImplFor(Generator& parent, std::string trait_name)
    : parent_(&parent),
      target_name_(StringOrIdent::from_ident(parent.target_name())),
      trait_name_(StringOrIdent::from_string(std::move(trait_name))) {}
ImplFor::ImplFor(ImplFor&& other) noexcept
    : parent_(other.parent_),
      target_name_(std::move(other.target_name_)),
      trait_name_(std::move(other.trait_name_)) {
  other.parent_ = nullptr;
}
ImplFor::~ImplFor() = default;

ImplFor& ImplFor::with_lifetimes(std::vector<std::string>) {
  host::abort_expansion("not implemented: ImplFor::with_lifetimes");
}
ImplFor& ImplFor::with_trait_generics(std::vector<std::string>) {
  host::abort_expansion("not implemented: ImplFor::with_trait_generics");
}
ImplFor& ImplFor::with_impl_generics(std::vector<std::string>) {
  host::abort_expansion("not implemented: ImplFor::with_impl_generics");
}
Status ImplFor::modify_generic_constraints(
    FunctionRef<Status(const parse::Generics&, parse::GenericConstraints&)>) {
  host::abort_expansion("not implemented: ImplFor::modify_generic_constraints");
}
FnBuilder ImplFor::add_fn(std::string name) { return FnBuilder(*this, std::move(name)); }
void ImplFor::append_lifetimes_and_generics(StreamBuilder&, const std::vector<std::string>&,
                                            const std::vector<std::string>&) {
  host::abort_expansion("not implemented: ImplFor::append_lifetimes_and_generics");
}
void ImplFor::emit() { host::abort_expansion("not implemented: ImplFor::emit"); }

}  // namespace loomkit::generate
