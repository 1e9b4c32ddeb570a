/*
 * Turns a model into tables for a person to read. describe_layouts asks fixed_sizes for the size
 * of each shape and makes rows from the fields and variants of the input's own types;
 * print_layouts lines those rows up as text. The second step needs nothing but the tables.
 */
#include "format_model/layout.h"

#include <algorithm>

namespace format_model {
namespace {

std::string size_text(const std::optional<std::uint64_t>& size) {
  if (!size) return "variable";
  return std::to_string(*size) + (*size == 1 ? " byte" : " bytes");
}

}  // namespace

std::vector<TypeLayout> describe_layouts(const Model& model, Setting setting) {
  const std::vector<std::optional<std::uint64_t>> sizes = fixed_sizes(model, setting);
  std::vector<TypeLayout> out;
  for (ShapeId id = 0; id < model.shapes.size(); ++id) {
    const Shape& shape = model[id];
    // Shapes without an instance name are builtins, tuples and the like; they appear as the type
    // of a row but get no table.
    if (shape.instance.empty()) continue;
    TypeLayout layout;
    layout.name = shape.instance;
    layout.is_enum = shape.kind == ShapeKind::Enum;
    layout.size = sizes[id];
    // Fields of a variant carry its name in front: `to` of `Gift` becomes `Gift.to`.
    auto add_fields = [&](const std::vector<Field>& fields, const std::string& prefix) {
      for (const Field& field : fields) {
        layout.rows.push_back(LayoutRow{
            prefix + field.name, type_text(model, field.shape), sizes[field.shape], {}, ""});
      }
    };
    if (!layout.is_enum) {
      add_fields(shape.fields, "");
    } else {
      // The index is a four-byte u32 under Standard; under Compact its length depends on its
      // value, so no size is given.
      const bool fixed = setting == Setting::Standard;
      layout.rows.push_back(LayoutRow{
          "variant index", "u32", fixed ? std::optional<std::uint64_t>(4) : std::nullopt, {}, ""});
      for (std::uint32_t i = 0; i < shape.variants.size(); ++i) {
        const Variant& variant = shape.variants[i];
        layout.rows.push_back(LayoutRow{variant.name, "", {}, i, variant.discriminant});
        add_fields(variant.fields, variant.name + ".");
      }
    }
    out.push_back(std::move(layout));
  }
  return out;
}

std::string print_layouts(const std::vector<TypeLayout>& layouts) {
  std::string out;
  for (const TypeLayout& layout : layouts) {
    if (!out.empty()) out += "\n";
    out +=
        layout.name + (layout.is_enum ? " (enum, " : " (struct, ") + size_text(layout.size) + ")\n";
    // Widths are taken per table, and two spaces are added after the widest part and type.
    std::size_t part_width = 0;
    std::size_t type_width = 0;
    for (const LayoutRow& row : layout.rows) {
      part_width = std::max(part_width, row.part.size());
      type_width = std::max(type_width, row.type.size());
    }
    for (const LayoutRow& row : layout.rows) {
      std::string line = "    " + row.part + std::string(part_width - row.part.size() + 2, ' ');
      if (row.index) {
        line += "index " + std::to_string(*row.index);
        if (!row.discriminant.empty()) line += " (discriminant " + row.discriminant + ")";
      } else {
        line += row.type + std::string(type_width - row.type.size() + 2, ' ') + size_text(row.size);
      }
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace format_model
