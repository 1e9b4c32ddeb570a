#include "format_model/sample.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace format_model {
namespace {

constexpr std::uint32_t kInfinite = std::numeric_limits<std::uint32_t>::max();

// The shapes a value of `shape` holds, in order, when made as its sample;
// for an enum, those of `variant`.
std::vector<ShapeId> parts_of(const Shape& shape, std::uint32_t variant) {
  std::vector<ShapeId> parts;
  switch (shape.kind) {
    case ShapeKind::Array:
      parts.assign(static_cast<std::size_t>(shape.length), shape.element);
      break;
    case ShapeKind::Pointer:
    case ShapeKind::Framed:
      parts.push_back(shape.element);
      break;
    case ShapeKind::Tuple:
    case ShapeKind::Struct:
    case ShapeKind::Range:
      for (const Field& field : shape.fields) parts.push_back(field.shape);
      break;
    case ShapeKind::Enum:
      for (const Field& field : shape.variants[variant].fields) parts.push_back(field.shape);
      break;
    default:
      break;  // leaves, and containers left empty
  }
  return parts;
}

// Whether every shape of `fields` has a rank below `rank`.
bool all_below(const std::vector<ShapeId>& fields, const std::vector<std::uint32_t>& ranks,
               std::uint32_t rank) {
  for (ShapeId field : fields) {
    if (ranks[field] >= rank) return false;
  }
  return true;
}

// What a value of a shape needs: all of one group of parts (the fields of a
// struct, of one of an enum's variants), the first found.
struct Group {
  ShapeId owner;
  std::size_t missing;  // parts not yet known to have a finite value
};

// The groups of `shape`: one a variant for an enum, else one (an array's
// element once, none when it is empty).
std::vector<std::vector<ShapeId>> groups_of(const Shape& shape) {
  if (shape.kind == ShapeKind::Enum) {
    std::vector<std::vector<ShapeId>> groups;
    for (std::uint32_t v = 0; v < shape.variants.size(); ++v) groups.push_back(parts_of(shape, v));
    return groups;
  }
  if (shape.kind == ShapeKind::Array) {
    if (shape.length == 0) return {{}};
    return {{shape.element}};
  }
  return {parts_of(shape, 0)};
}

// Each shape's rank: the order in which a finite value of it was found, all
// of one group of its parts ranked before it; kInfinite for none. Making a
// sample through parts of lower rank always ends. Found as a shape's last
// missing part is, so in time linear in the model's size.
std::vector<std::uint32_t> ranks_of(const Model& model) {
  std::vector<std::uint32_t> ranks(model.shapes.size(), kInfinite);
  std::vector<Group> groups;
  std::vector<std::vector<std::size_t>> users(model.shapes.size());  // groups a shape is in
  std::vector<ShapeId> found;
  for (ShapeId id = 0; id < model.shapes.size(); ++id) {
    for (const std::vector<ShapeId>& parts : groups_of(model[id])) {
      for (ShapeId part : parts) users[part].push_back(groups.size());
      groups.push_back(Group{id, parts.size()});
      if (parts.empty()) found.push_back(id);
    }
  }
  std::uint32_t next_rank = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const ShapeId id = found[i];
    if (ranks[id] != kInfinite) continue;
    ranks[id] = next_rank++;
    for (std::size_t group : users[id]) {
      if (--groups[group].missing == 0) found.push_back(groups[group].owner);
    }
  }
  return ranks;
}

// The first variant of `shape` whose parts all rank below it.
std::uint32_t sample_variant(const Shape& shape, const std::vector<std::uint32_t>& ranks,
                             std::uint32_t rank) {
  for (std::uint32_t v = 0; v < shape.variants.size(); ++v) {
    if (all_below(parts_of(shape, v), ranks, rank)) return v;
  }
  return 0;
}

// Sets the leaf value of a new node: the smallest that decodes.
void set_leaf(const Shape& shape, Tree& tree, Node& node) {
  switch (shape.kind) {
    case ShapeKind::Unsigned:
    case ShapeKind::Signed:
      node.low = shape.nonzero ? 1 : 0;
      break;
    case ShapeKind::Text:
    case ShapeKind::OsText:
    case ShapeKind::CText:
    case ShapeKind::Framed:
      node.low = tree.bytes.size();  // no bytes of its own
      node.high = 0;
      break;
    default:
      break;
  }
}

// A node whose children are still being added.
struct Open {
  std::uint32_t node;
  std::vector<ShapeId> parts;
  std::size_t next = 0;
  std::uint32_t last_child = kNoNode;
};

}  // namespace

host::Expected<Tree, ValueError> sample_value(const Model& model) {
  const std::vector<std::uint32_t> ranks = ranks_of(model);
  if (ranks[model.root] == kInfinite) {
    return ValueError{"`" + type_text(model, model.root) +
                      "` has no value of finite size to show as a sample"};
  }
  Tree tree;
  // Made depth first with a stack of its own: the value may nest as deep as
  // the model has shapes.
  std::vector<Open> open;
  auto add = [&](ShapeId id, std::uint32_t parent, std::uint32_t& last) -> bool {
    if (tree.nodes.size() >= kSampleNodeLimit) return false;
    const Shape& shape = model[id];
    const std::uint32_t index = tree.add(id, parent, last);
    Node& node = tree.nodes[index];
    set_leaf(shape, tree, node);
    if (shape.kind == ShapeKind::Enum) node.variant = sample_variant(shape, ranks, ranks[id]);
    if (shape.kind == ShapeKind::Array && shape.length > kSampleNodeLimit) return false;
    open.push_back(Open{index, parts_of(shape, node.variant)});
    return true;
  };
  std::uint32_t root_last = kNoNode;
  bool fits = add(model.root, kNoNode, root_last);
  while (fits && !open.empty()) {
    Open& top = open.back();
    if (top.next == top.parts.size()) {
      open.pop_back();
      continue;
    }
    const ShapeId part = top.parts[top.next++];
    const std::uint32_t parent = top.node;
    std::uint32_t last = top.last_child;
    fits = add(part, parent, last);
    // `top` may have moved as the stack grew.
    open[open.size() - (fits ? 2 : 1)].last_child = last;
  }
  if (!fits) {
    return ValueError{"a sample of `" + type_text(model, model.root) + "` would hold more than " +
                      std::to_string(kSampleNodeLimit) + " values"};
  }
  return tree;
}

}  // namespace format_model
