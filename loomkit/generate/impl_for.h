// One `impl Trait for Type` block, emitted into its generator when released.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loomkit/error.h"
#include "loomkit/function_ref.h"
#include "loomkit/generate/generator.h"
#include "loomkit/generate/stream_builder.h"
#include "loomkit/parse/generics.h"

namespace loomkit::generate {

class FnBuilder;

class ImplFor {
 public:
  ImplFor(Generator& parent, std::string trait_name);
  ImplFor(ImplFor&& other) noexcept;  // the moved-from builder emits nothing
  ImplFor& operator=(ImplFor&&) = delete;
  ImplFor(const ImplFor&) = delete;
  // Emits the block into the parent, on error paths too; nothing while an
  // abort is unwinding. A text that does not lex at this point is a broken
  // invariant and aborts the expansion (hence noexcept(false); keep an
  // ImplFor as a local, not in a container whose destructor is noexcept).
  ~ImplFor() noexcept(false);

  ImplFor& with_lifetimes(std::vector<std::string> lifetimes);
  ImplFor& with_trait_generics(std::vector<std::string> generics);
  ImplFor& with_impl_generics(std::vector<std::string> generics);
  // Calls `modify` with the parent's generics and this impl's own copy of
  // the where-clause; not called when the type has no generic list.
  Status modify_generic_constraints(
      FunctionRef<Status(const parse::Generics&, parse::GenericConstraints&)> modify);

  FnBuilder add_fn(std::string name);

  // `<'a, 'b, T, U>` of names that are not the type's own; nothing when
  // both lists are empty.
  static void append_lifetimes_and_generics(StreamBuilder& builder,
                                            const std::vector<std::string>& lifetimes,
                                            const std::vector<std::string>& generics);

 private:
  friend class FnBuilder;
  // The whole block, built before anything reaches the parent.
  StreamBuilder build_block();

  Generator* parent_;  // null once moved from
  StringOrIdent target_name_;
  StringOrIdent trait_name_;
  std::optional<std::vector<std::string>> lifetimes_;
  std::optional<std::vector<std::string>> trait_generics_;
  std::vector<std::string> impl_generics_;
  std::optional<parse::GenericConstraints> modified_constraints_;
  std::vector<std::pair<StreamBuilder, StreamBuilder>> functions_;
  // std::uncaught_exceptions() when this builder was made.
  int uncaught_on_entry_;
};

}  // namespace loomkit::generate
