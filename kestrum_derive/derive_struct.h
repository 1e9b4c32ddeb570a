#pragma once

#include <optional>

#include "kestrum_derive/attribute.h"
#include "loomkit/error.h"
#include "loomkit/generate/generator.h"
#include "loomkit/parse/body.h"

namespace kestrum_derive {

struct DeriveStruct {
  std::optional<loomkit::parse::Fields> fields;  // absent for a unit struct
  ContainerAttributes attributes;

  loomkit::Result<void> generate_encode(loomkit::generate::Generator& generator) &&;
  // The Decode impl, then the BorrowDecode impl.
  loomkit::Result<void> generate_decode(loomkit::generate::Generator& generator) &&;
  loomkit::Result<void> generate_borrow_decode(loomkit::generate::Generator& generator) &&;
};

}  // namespace kestrum_derive
