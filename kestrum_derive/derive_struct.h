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

  loomkit::Status generate_encode(loomkit::generate::Generator& generator) &&;
  // The Decode impl, then the BorrowDecode impl.
  loomkit::Status generate_decode(loomkit::generate::Generator& generator) &&;
  loomkit::Status generate_borrow_decode(loomkit::generate::Generator& generator) &&;
};

}  // namespace kestrum_derive
