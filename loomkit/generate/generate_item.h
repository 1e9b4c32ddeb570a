// One function of an impl block: a signature from a few settings and a body
// from a callback.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loomkit/error.h"
#include "loomkit/function_ref.h"
#include "loomkit/generate/stream_builder.h"

namespace loomkit::generate {

class ImplFor;

enum class FnSelfArg { NoSelf, SelfValue, MutSelfValue, SelfRef, MutSelfRef };

// Nothing for NoSelf, else `self`, `mut self`, `&self` or `&mut self`.
std::optional<StreamBuilder> into_token_tree(FnSelfArg self_arg);

class FnBuilder {
 public:
  FnBuilder(ImplFor& parent, std::string name);
  FnBuilder(FnBuilder&& other) noexcept;
  FnBuilder& operator=(FnBuilder&&) = delete;
  FnBuilder(const FnBuilder&) = delete;
  ~FnBuilder() = default;  // adds nothing unless `body` succeeded

  FnBuilder& with_self_arg(FnSelfArg self_arg);
  FnBuilder& with_generic_deps(std::string name, std::vector<std::string> bounds);
  FnBuilder& with_arg(std::string name, std::string type);
  FnBuilder& with_return_type(std::string type);

  // `fn name<G: B>(self_arg, name: Type) -> Ret { body }`, added to the
  // parent only when every text lexes and `content` succeeds.
  Result<void> body(FunctionRef<Result<void>(StreamBuilder&)> content) &&;

 private:
  ImplFor* parent_;  // null once moved from or consumed
  std::string name_;
  FnSelfArg self_arg_ = FnSelfArg::NoSelf;
  std::vector<std::pair<std::string, std::vector<std::string>>> generic_deps_;
  std::vector<std::pair<std::string, std::string>> args_;
  std::optional<std::string> return_type_;
};

}  // namespace loomkit::generate
