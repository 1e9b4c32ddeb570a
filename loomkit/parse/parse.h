// The parser's entry: a whole derive input into a parsed item.
#pragma once

#include <optional>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/attributes.h"
#include "loomkit/parse/body.h"
#include "loomkit/parse/data_type.h"
#include "loomkit/parse/generics.h"
#include "loomkit/parse/visibility.h"

namespace loomkit::parse {

struct Body {
  DataType kind;
  StructBody struct_body;  // kind == Struct
  EnumBody enum_body;      // kind == Enum
};

struct Parse {
  DataType kind;
  std::vector<Attribute> attributes;
  Visibility visibility;
  host::Ident name;
  std::optional<Generics> generics;
  std::optional<GenericConstraints> generic_constraints;
  Body body;

  // `#[a] pub struct Wrapper<'a, T: Clone> where T: Default { ... }`
  static Result<Parse> create(host::TokenStream input);
};

}  // namespace loomkit::parse
