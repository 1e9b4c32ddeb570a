// One `impl Trait for Type` block, emitted into its generator by `finish`.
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

class [[nodiscard]] ImplFor {
 public:
  ImplFor(Generator& parent, std::string trait_name);
  ImplFor(ImplFor&& other) noexcept;  // the moved-from builder is done
  ImplFor& operator=(ImplFor&&) = delete;
  ImplFor(const ImplFor&) = delete;
  // Emits nothing. Checks, in builds with assertions on, that the builder
  // was finished or moved from, or that an abort is unwinding through it.
  ~ImplFor();

  // Emits the block into the parent; the builder is then done. Call it on
  // the error path too: a derive that fails after opening an impl leaves
  // the block in the generator, which warns when it is released unfinished.
  // A text of the block that does not lex is a broken invariant: it aborts
  // the expansion and leaves the parent as it was.
  void finish() &&;

  ImplFor& with_lifetimes(std::vector<std::string> lifetimes);
  ImplFor& with_trait_generics(std::vector<std::string> generics);
  ImplFor& with_impl_generics(std::vector<std::string> generics);
  // Calls `modify` with the parent's generics and this impl's own copy of
  // the where-clause; not called when the type has no generic list.
  Result<void> modify_generic_constraints(
      FunctionRef<Result<void>(const parse::Generics&, parse::GenericConstraints&)> modify);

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

  Generator* parent_;  // null once moved from or finished
  StringOrIdent target_name_;
  StringOrIdent trait_name_;
  std::optional<std::vector<std::string>> lifetimes_;
  std::optional<std::vector<std::string>> trait_generics_;
  std::vector<std::string> impl_generics_;
  std::optional<parse::GenericConstraints> modified_constraints_;
  std::vector<std::pair<StreamBuilder, StreamBuilder>> functions_;
  // std::uncaught_exceptions() when this builder was made: more at release
  // means an abort is unwinding through it.
  int uncaught_on_entry_;
};

}  // namespace loomkit::generate
