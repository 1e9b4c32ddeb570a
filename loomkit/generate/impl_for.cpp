/*
 * Collects the parts of one impl block and emits it into the parent generator in a single step.
 * The setters only fill fields; finish() has build_block() turn them into tokens and then appends
 * the result to the parent. The parent pointer doubles as the state: while it is set the builder
 * is open, and moving from it or finishing it clears the pointer. Settings must be in place before
 * finish(), which uses up the stored functions and constraints.
 */
#include "loomkit/generate/impl_for.h"

#include <cassert>
#include <exception>

#include "host/messages.h"
#include "loomkit/generate/generate_item.h"

namespace loomkit::generate {

namespace {

// The texts an impl block parses at release come from the derives and from
// attribute values checked when they were read, so one that does not lex
// is a broken invariant, not a user error.
void push_block_text(StreamBuilder& builder, std::string_view text, std::string_view what) {
  Result<void> pushed = builder.push_parsed(text);
  if (!pushed) {
    host::abort_expansion(
        host::message(host::Message::ImplTextDoesNotLex, {what, pushed.error().message()}));
  }
}

const std::vector<std::string>& names_or_empty(
    const std::optional<std::vector<std::string>>& list) {
  // Static because the result is a reference: a local list would be gone by the time the caller
  // reads it.
  static const std::vector<std::string> empty;
  return list ? *list : empty;
}

}  // namespace

ImplFor::ImplFor(Generator& parent, std::string trait_name)
    : parent_(&parent),
      target_name_(StringOrIdent::from_ident(parent.target_name())),
      trait_name_(StringOrIdent::from_string(std::move(trait_name))),
      uncaught_on_entry_(std::uncaught_exceptions()) {}

// Nulling the source's parent satisfies its destructor and makes a later finish() on it abort. The
// new builder takes its own exception count, since it may be made at another unwinding depth.
ImplFor::ImplFor(ImplFor&& other) noexcept
    : parent_(std::exchange(other.parent_, nullptr)),
      target_name_(std::move(other.target_name_)),
      trait_name_(std::move(other.trait_name_)),
      lifetimes_(std::move(other.lifetimes_)),
      trait_generics_(std::move(other.trait_generics_)),
      impl_generics_(std::move(other.impl_generics_)),
      modified_constraints_(std::move(other.modified_constraints_)),
      functions_(std::move(other.functions_)),
      uncaught_on_entry_(std::uncaught_exceptions()) {}

ImplFor::~ImplFor() {
  // Compared with the count at construction, not with zero: a builder made while one exception is
  // already unwinding starts at 1, and only a count of 2 or more excuses it from finish().
  const bool done = parent_ == nullptr || std::uncaught_exceptions() > uncaught_on_entry_;
  assert(done && "an ImplFor released without finish()");
  (void)done;
}

void ImplFor::finish() && {
  if (parent_ == nullptr) {
    host::abort_expansion(host::message(host::Message::ImplForDone));
  }
  // Built completely first: an abort while building leaves the parent as it was.
  StreamBuilder block = build_block();
  // The pointer is cleared only once the block exists, so a builder whose build aborted still
  // counts as open and relies on the unwinding check at release.
  std::exchange(parent_, nullptr)->append(std::move(block));
}

ImplFor& ImplFor::with_lifetimes(std::vector<std::string> lifetimes) {
  lifetimes_ = std::move(lifetimes);
  return *this;
}

ImplFor& ImplFor::with_trait_generics(std::vector<std::string> generics) {
  trait_generics_ = std::move(generics);
  return *this;
}

ImplFor& ImplFor::with_impl_generics(std::vector<std::string> generics) {
  impl_generics_ = std::move(generics);
  return *this;
}

Result<void> ImplFor::modify_generic_constraints(
    FunctionRef<Result<void>(const parse::Generics&, parse::GenericConstraints&)> modify) {
  if (parent_ == nullptr) {
    host::abort_expansion(host::message(host::Message::ImplForDone));
  }
  const std::optional<parse::Generics>& generics = parent_->generics();
  if (!generics) return Result<void>();
  if (!modified_constraints_) {
    // Copied on the first call only, so later calls see earlier edits. Without a where-clause on
    // the type the copy starts empty, yet it still prints a bare `where`.
    modified_constraints_ = parent_->generic_constraints().value_or(parse::GenericConstraints{});
  }
  return modify(*generics, *modified_constraints_);
}

FnBuilder ImplFor::add_fn(std::string name) { return FnBuilder(*this, std::move(name)); }

// `<'x, C>`: a generic list that is not the type's own.
void ImplFor::append_lifetimes_and_generics(StreamBuilder& builder,
                                            const std::vector<std::string>& lifetimes,
                                            const std::vector<std::string>& generics) {
  if (lifetimes.empty() && generics.empty()) return;
  builder.punct('<');
  // One flag spans both loops, so the comma between the last lifetime and the first generic comes
  // out too: {x} and {C} give `<'x, C>`.
  bool first = true;
  for (const std::string& lifetime : lifetimes) {
    if (!std::exchange(first, false)) builder.punct(',');
    builder.lifetime_str(lifetime);
  }
  for (const std::string& generic : generics) {
    if (!std::exchange(first, false)) builder.punct(',');
    push_block_text(builder, generic, "generic argument");
  }
  builder.punct('>');
}

// impl<'x, 'a, T: Clone, C> Show<'x, C> for Pair<'a, T> where T: Default { fn show(&self) {} }
StreamBuilder ImplFor::build_block() {
  const std::optional<parse::Generics>& generics = parent_->generics();
  const std::vector<std::string>& lifetimes = names_or_empty(lifetimes_);
  StreamBuilder block;

  block.ident_str("impl");
  if (generics) {
    block.extend(generics->impl_generics_with_additional(lifetimes, impl_generics_));
  } else {
    append_lifetimes_and_generics(block, lifetimes, impl_generics_);
  }

  push_block_text(block, trait_name_.to_string(), "trait path");
  append_lifetimes_and_generics(block, lifetimes, names_or_empty(trait_generics_));
  block.ident_str("for");

  push_block_text(block, target_name_.to_string(), "type name");
  if (generics) block.extend(generics->type_generics());

  if (modified_constraints_) {
    // Replaces the parent's clause rather than adding to it, as the copy already holds those
    // constraints.
    block.extend(std::exchange(modified_constraints_, std::nullopt)->where_clause());
  } else if (parent_->generic_constraints()) {
    block.extend(parent_->generic_constraints()->where_clause());
  }

  StreamBuilder items;
  for (auto& [signature, body] : functions_) {
    items.append(std::move(signature));
    items.push(host::Group(host::Delimiter::Brace, std::move(body).take_stream()));
  }
  block.push(host::Group(host::Delimiter::Brace, std::move(items).take_stream()));
  return block;
}

}  // namespace loomkit::generate
