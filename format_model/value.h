// Values of a model's types as a tree: what decoding bytes gives, what the
// value syntax parses into, and what encoding writes. Nodes live in one
// vector and point at each other by index, so that a tree of any depth is
// built, walked and freed without recursion in its destructor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_model/model.h"

namespace format_model {

inline constexpr std::uint32_t kNoNode = UINT32_MAX;

struct Node {
  ShapeId shape = 0;
  std::uint32_t first_child = kNoNode;
  std::uint32_t next_sibling = kNoNode;
  // Enum: the variant's index; Option: 1 for Some.
  std::uint32_t variant = 0;
  // The bytes of the value, [begin, end), and how many of them open it: a
  // length, a variant index or an Option's tag.
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint8_t head = 0;
  // Decoding stopped inside this value.
  bool incomplete = false;
  // Integers: the 128 bits, two's complement; floats: their bits; bool and
  // char: the value. Text: the offset and length of its bytes in
  // Tree::bytes.
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

struct Tree {
  std::vector<Node> nodes;  // nodes[0] is the root, when there is one
  std::string bytes;        // the contents of strings and byte strings

  // Appends a node of `shape` as the last child of `parent` (kNoNode for the
  // root); `last_child` is the parent's current last child, updated.
  std::uint32_t add(ShapeId shape, std::uint32_t parent, std::uint32_t& last_child);
  std::string_view text_of(const Node& node) const {
    return std::string_view(bytes).substr(static_cast<std::size_t>(node.low),
                                          static_cast<std::size_t>(node.high));
  }
};

struct PrintOptions {
  // Every value on a line of its own, its byte range in a comment.
  bool offsets = false;
};

// The value as Rust-like source: `Order { id: 42, items: [Item { sku: 7 }] }`,
// a map as `{k: v}`; broken over lines, four spaces a level, where a value
// does not fit on one. A node marked incomplete ends in `...`.
std::string print_value(const Model& model, const Tree& tree, const PrintOptions& options);

// Why a value text does not parse as a value of its type, and where (a byte
// offset in the text, when known).
struct ValueError {
  std::string message;
};

// Parses `text` (the syntax print_value writes) as a value of the model's
// root type.
host::Expected<Tree, ValueError> parse_value(const Model& model, std::string_view text);

}  // namespace format_model
