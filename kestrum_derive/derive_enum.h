#pragma once

#include <string_view>
#include <vector>

#include "kestrum_derive/attribute.h"
#include "loomkit/error.h"
#include "loomkit/generate/generator.h"
#include "loomkit/generate/stream_builder.h"
#include "loomkit/parse/body.h"

namespace kestrum_derive {

struct DeriveEnum {
  std::vector<loomkit::parse::EnumVariant> variants;
  ContainerAttributes attributes;

  loomkit::Result<void> generate_encode(loomkit::generate::Generator& generator) &&;
  // The Decode impl, then the BorrowDecode impl.
  loomkit::Result<void> generate_decode(loomkit::generate::Generator& generator) &&;
  loomkit::Result<void> generate_borrow_decode(loomkit::generate::Generator& generator) &&;

  // The last arm of the decoding match: `variant => Err(UnexpectedVariant { ... })`.
  loomkit::Result<void> invalid_variant_case(std::string_view enum_name,
                                             loomkit::generate::StreamBuilder& match_body) const;
};

}  // namespace kestrum_derive
