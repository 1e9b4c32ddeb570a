#pragma once

#include "loomkit/error.h"
#include "loomkit/parse/utils.h"

namespace loomkit::parse {

struct Visibility {
  enum class Kind { Inherited, Public };
  Kind kind = Kind::Inherited;

  // `pub`, `pub(crate)`, `pub(in a::b)`, or `pub` in an invisible group.
  static Result<Visibility> try_take(TokenCursor& cursor);
};

}  // namespace loomkit::parse
