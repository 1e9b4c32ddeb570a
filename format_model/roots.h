// The types a source file offers as the root of a model, each with the
// instance a tool picks when the user names none.
#pragma once

#include <string>
#include <vector>

#include "format_model/model.h"

namespace format_model {

struct RootType {
  std::string name;      // `Inventory`
  std::string instance;  // `Inventory<u32, 1>`: what build_model takes as the root type
};

// The structs and enums among `items`, in order, each instantiated by
// default: a type parameter as `u32`, a const parameter as `1`, a
// parameter with a default left out (build_model fills it in), lifetimes
// left out. A definition whose generics do not parse is given by its name
// alone, so that building its model says what is wrong with it.
std::vector<RootType> default_roots(const std::vector<SourceItem>& items);

}  // namespace format_model
