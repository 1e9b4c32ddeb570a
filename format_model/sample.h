// A value of a model's root type made from the type alone, for a person to
// start editing from: zeros, empty strings and containers, `None`, and for
// an enum its first variant that leads to a value of bounded size.
#pragma once

#include "format_model/model.h"
#include "format_model/value.h"
#include "host/expected.h"

namespace format_model {

// How many values a sample holds at most: an array type of a billion
// elements has no sample to show.
inline constexpr std::uint32_t kSampleNodeLimit = 1u << 16;

// The sample value of the model's root type; a ValueError when its type has
// no finite value (`struct A { next: Box<A> }`) or a sample past
// kSampleNodeLimit values.
host::Expected<Tree, ValueError> sample_value(const Model& model);

}  // namespace format_model
