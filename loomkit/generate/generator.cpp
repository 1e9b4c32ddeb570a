#include "loomkit/generate/generator.h"

#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {

StringOrIdent StringOrIdent::from_string(std::string) {
  host::abort_expansion("not implemented: StringOrIdent::from_string");
}
StringOrIdent StringOrIdent::from_ident(host::Ident) {
  host::abort_expansion("not implemented: StringOrIdent::from_ident");
}
std::string StringOrIdent::to_string() const {
  host::abort_expansion("not implemented: StringOrIdent::to_string");
}

Generator::Generator(host::Ident name, std::optional<parse::Generics> generics,
                     std::optional<parse::GenericConstraints> generic_constraints)
    : name_(std::move(name)),
      generics_(std::move(generics)),
      generic_constraints_(std::move(generic_constraints)) {}
Generator::Generator(Generator&& other) noexcept
    : name_(std::move(other.name_)),
      generics_(std::move(other.generics_)),
      generic_constraints_(std::move(other.generic_constraints_)),
      stream_(std::move(other.stream_)) {}
Generator::~Generator() = default;

ImplFor Generator::impl_for(std::string trait_name) {
  return ImplFor(*this, std::move(trait_name));
}
void Generator::append(StreamBuilder) {
  host::abort_expansion("not implemented: Generator::append");
}
bool Generator::export_to_file(std::string_view, std::string_view) const { return false; }
host::TokenStream Generator::finish() && {
  host::abort_expansion("not implemented: Generator::finish");
}

}  // namespace loomkit::generate
