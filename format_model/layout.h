// The layout of a model's own types as a table a person reads: for each
// struct and enum of the input, in the order its bytes come, each part with
// its type and its size where every value gives it the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format_model/model.h"

namespace format_model {

struct LayoutRow {
  // `id`, `0` (a tuple field), `variant index`, or for an enum's variants
  // `Gift` (its index in `index`) and then its fields as `Gift.to`.
  std::string part;
  std::string type;  // `u32`, `Vec<Item>`; empty for a variant's own row
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> index;  // a variant's row: the index written
  std::string discriminant;            // a variant's explicit one, as written
};

struct TypeLayout {
  std::string name;  // `Order`, `Inventory<u32>`
  bool is_enum = false;
  std::optional<std::uint64_t> size;
  std::vector<LayoutRow> rows;
};

// The struct and enum instances of the input, in the order the model met them.
std::vector<TypeLayout> describe_layouts(const Model& model, Setting setting);

// The layouts as text: one block a type, one line a row.
std::string print_layouts(const std::vector<TypeLayout>& layouts);

}  // namespace format_model
