/*
 * Builds one function of an impl block as tokens. The `with_*` calls only store text; nothing is
 * lexed until `body`, which writes the signature in source order, runs the caller's callback on a
 * separate stream and, once both have succeeded, adds the pair to the parent's `functions_`. An
 * error on the way returns early and leaves the parent's list as it was.
 */
#include "loomkit/generate/generate_item.h"

#include "host/messages.h"
#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {

std::optional<StreamBuilder> into_token_tree(FnSelfArg self_arg) {
  StreamBuilder tokens;
  switch (self_arg) {
    case FnSelfArg::NoSelf:
      return std::nullopt;
    case FnSelfArg::SelfValue:
      tokens.ident_str("self");
      break;
    case FnSelfArg::MutSelfValue:
      tokens.ident_str("mut").ident_str("self");
      break;
    case FnSelfArg::SelfRef:
      tokens.punct('&').ident_str("self");
      break;
    case FnSelfArg::MutSelfRef:
      tokens.punct('&').ident_str("mut").ident_str("self");
      break;
  }
  return tokens;
}

FnBuilder::FnBuilder(ImplFor& parent, std::string name)
    : parent_(&parent), name_(std::move(name)) {}

// Takes the parent pointer and leaves null behind, so `body` on the moved-from builder aborts
// instead of adding a second function.
FnBuilder::FnBuilder(FnBuilder&& other) noexcept
    : parent_(std::exchange(other.parent_, nullptr)),
      name_(std::move(other.name_)),
      self_arg_(other.self_arg_),
      generic_deps_(std::move(other.generic_deps_)),
      args_(std::move(other.args_)),
      return_type_(std::move(other.return_type_)) {}

FnBuilder& FnBuilder::with_self_arg(FnSelfArg self_arg) {
  self_arg_ = self_arg;
  return *this;
}

FnBuilder& FnBuilder::with_generic_deps(std::string name, std::vector<std::string> bounds) {
  generic_deps_.emplace_back(std::move(name), std::move(bounds));
  return *this;
}

FnBuilder& FnBuilder::with_arg(std::string name, std::string type) {
  args_.emplace_back(std::move(name), std::move(type));
  return *this;
}

FnBuilder& FnBuilder::with_return_type(std::string type) {
  return_type_ = std::move(type);
  return *this;
}

namespace {

// `<W: Write + Send, R>`; nothing without parameters.
Result<void> append_fn_generics(
    StreamBuilder& signature,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& params) {
  // An empty list returns before the opening bracket, so no `<>` is written.
  if (params.empty()) return Result<void>();
  signature.punct('<');
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) signature.punct(',');
    signature.ident_str(params[i].first);
    const std::vector<std::string>& bounds = params[i].second;
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      // The first bound is introduced by a colon and later ones by a plus: {"Write", "Send"} gives
      // `: Write + Send`. A parameter without bounds skips the loop and stands bare.
      signature.punct(k == 0 ? ':' : '+');
      KESTRUM_TRY(signature.push_parsed(bounds[k]));
    }
  }
  signature.punct('>');
  return Result<void>();
}

// `(&self, out: &mut W)`; a receiver is followed by a comma even when it is
// the only argument.
Result<void> append_fn_arguments(StreamBuilder& signature, FnSelfArg self_arg,
                                 const std::vector<std::pair<std::string, std::string>>& args) {
  return signature.group(host::Delimiter::Parenthesis, [&](StreamBuilder& list) -> Result<void> {
    if (std::optional<StreamBuilder> receiver = into_token_tree(self_arg)) {
      // The receiver brings its own comma, which is why the loop below separates only the
      // arguments from each other: `& self ,` and then `out : & mut W`.
      list.append(std::move(*receiver)).punct(',');
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) list.punct(',');
      KESTRUM_TRY(list.push_parsed(args[i].first));
      list.punct(':');
      KESTRUM_TRY(list.push_parsed(args[i].second));
    }
    return Result<void>();
  });
}

}  // namespace

// fn show<W: Write + Send>(&self, out: &mut W) -> Result<(), Error> { Ok(()) }
Result<void> FnBuilder::body(FunctionRef<Result<void>(StreamBuilder&)> content) && {
  // Consumed whatever the outcome: a failed body adds nothing, now or later.
  ImplFor* parent = std::exchange(parent_, nullptr);
  // Null means the builder was moved from or `body` already ran on it; this must be caught before
  // the parent is dereferenced below.
  if (parent == nullptr) {
    host::abort_expansion(host::message(host::Message::FnBuilderMovedFrom));
  }
  StreamBuilder signature;
  signature.ident_str("fn").ident_str(name_);
  KESTRUM_TRY(append_fn_generics(signature, generic_deps_));
  KESTRUM_TRY(append_fn_arguments(signature, self_arg_, args_));
  if (return_type_) {
    signature.puncts("->");
    KESTRUM_TRY(signature.push_parsed(*return_type_));
  }
  // The callback writes into a local stream, so whatever it pushed before failing is discarded
  // with it.
  StreamBuilder body;
  KESTRUM_TRY(content(body));
  parent->functions_.emplace_back(std::move(signature), std::move(body));
  return Result<void>();
}

}  // namespace loomkit::generate
