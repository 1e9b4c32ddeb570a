#include "loomkit/parse/generics.h"

namespace loomkit::parse {

void Generic::append_to_result_with_constraints(host::TokenStream&) const {
  host::abort_expansion("not implemented: append_to_result_with_constraints");
}
Result<std::optional<Generics>> Generics::try_take(TokenCursor&) {
  host::abort_expansion("not implemented: Generics::try_take");
}
host::TokenStream Generics::type_generics() const {
  host::abort_expansion("not implemented: type_generics");
}
host::TokenStream Generics::impl_generics_with_additional(const std::vector<std::string>&,
                                                          const std::vector<std::string>&) const {
  host::abort_expansion("not implemented: impl_generics_with_additional");
}
std::vector<const Generic*> Generics::iter_generics() const {
  host::abort_expansion("not implemented: iter_generics");
}
std::vector<const Generic*> Generics::iter_lifetimes() const {
  host::abort_expansion("not implemented: iter_lifetimes");
}
Result<std::optional<GenericConstraints>> GenericConstraints::try_take(TokenCursor&) {
  host::abort_expansion("not implemented: GenericConstraints::try_take");
}
host::TokenStream GenericConstraints::where_clause() const {
  host::abort_expansion("not implemented: where_clause");
}
Status GenericConstraints::push_constraint(const Generic&, std::string_view) {
  host::abort_expansion("not implemented: push_constraint");
}
Status GenericConstraints::push_parsed_constraint(std::string_view) {
  host::abort_expansion("not implemented: push_parsed_constraint");
}

}  // namespace loomkit::parse
