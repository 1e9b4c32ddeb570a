// The format model: for Rust type definitions, what the derives and the
// runtime write for each type, as plain data. A Model is a graph of Shapes
// (a recursive type points back at itself), one Shape per type instance
// (`Inventory<u32>` and `Inventory<String>` are two), built from a source
// file's items and a root type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.h"
#include "host/token.h"

namespace format_model {

// How integers wider than a byte, lengths and variant indices are written:
// the runtime's `config::standard()` and `config::compact()`.
enum class Setting : std::uint8_t { Standard, Compact };

// How many containers the runtime's decoders nest by default, and so how
// deep the inspector reads and writes them.
inline constexpr std::uint32_t kDepthLimit = 128;

// How deep the inspector follows values within values, so that no input
// makes it recurse without bound: each level takes up to about 1.5 KiB of
// stack in an unoptimized build, 3 KiB under AddressSanitizer, so the
// deepest value needs a few MiB (kestrum-inspect runs on a stack of 64 MiB).
inline constexpr std::uint32_t kNestingLimit = 1024;

// How deep a type may be written within another (`Vec<Option<(u8,)>>`,
// aliases followed): far past any type a person writes.
inline constexpr std::uint32_t kTypeNestingLimit = 128;

using ShapeId = std::uint32_t;

enum class ShapeKind : std::uint8_t {
  Unsigned,  // bits; nonzero; max
  Signed,    // bits; nonzero
  Float32,
  Float64,
  Bool,
  Char,
  Nothing,   // no bytes; `name` is how the value is written: `()`, `PhantomData`, `..`
  Text,      // a length, then UTF-8
  OsText,    // a length, then any bytes (paths and OS strings, as on Unix)
  CText,     // a length, then bytes without a nul
  Sequence,  // a length, then the elements; unique: a set
  Map,       // a length, then key and value pairs
  Array,     // `length` elements
  Tuple,     // fields, unnamed
  Option,    // a u8 tag, then the value
  Pointer,   // the value, one level of nesting deeper (Box, Rc, Arc)
  Range,     // the ends `range` names, as fields
  Struct,    // fields in order; `style` says how it is written
  Enum,      // a variant index, then the variant's fields
  Framed,    // a length, then the value within that many bytes, the rest skipped
};

// How a struct or a variant is written as a value.
enum class Style : std::uint8_t {
  Named,  // `Name { a: 1, b: 2 }`
  Tuple,  // `Name(1, 2)`
  Unit,   // `Name`
  Call,   // `Duration::new(1, 0)`: `name` is the whole constructor
};

// Which of the ranges: `a..b`, `a..=b`, `a..`, `..b`, `..=b`.
enum class RangeForm : std::uint8_t { Range, Inclusive, From, To, ToInclusive };

struct Field {
  std::string name;  // `0`, `1`, ... for the parts of tuples
  ShapeId shape = 0;
};

struct Variant {
  std::string name;
  Style style = Style::Unit;
  std::vector<Field> fields;
  std::string discriminant;  // the explicit one as written (`5`), or empty
};

struct Shape {
  ShapeKind kind = ShapeKind::Nothing;
  // Struct, Enum: the type's name as values are written; Nothing: the
  // value's text.
  std::string name;
  // The type as the runtime names it in errors: `u32`, `BTreeSet`, `Order`.
  std::string type_name;
  // A type of the input: the instance, `Inventory<u32>`; empty for others.
  std::string instance;
  std::uint8_t bits = 0;               // Unsigned, Signed
  bool nonzero = false;                // Unsigned, Signed: zero does not decode
  std::optional<std::uint64_t> max;    // Unsigned: the largest value that decodes
  bool nested = false;                 // Sequence, Map, Pointer: one level deeper
  bool unique = false;                 // Sequence (a set), Map: no key twice
  bool qualified = false;              // Enum: variants written `Type::Variant`
  bool discriminants = false;          // Enum: a variant has an explicit discriminant
  Style style = Style::Named;          // Struct
  RangeForm range = RangeForm::Range;  // Range
  std::uint64_t length = 0;            // Array
  ShapeId element = 0;                 // Sequence, Array, Option, Pointer; Map: the key
  ShapeId value = 0;                   // Map
  std::vector<Field> fields;           // Tuple, Struct, Range
  std::vector<Variant> variants;       // Enum
};

struct Model {
  std::vector<Shape> shapes;
  ShapeId root = 0;

  const Shape& operator[](ShapeId id) const { return shapes[id]; }
};

// Why a model could not be built, and where in the source file when a token
// of it is to blame.
struct Problem {
  std::string message;
  std::optional<host::SourcePosition> position;
};

// One item of a Rust source file, as the file's reader splits it.
struct SourceItem {
  std::string keyword;       // `struct`, `enum`, `type`, `impl`, `fn`, ...
  std::string name;          // what it defines, or empty
  host::TokenStream tokens;  // the item; span id `n` is at positions[n - 1]
};

// The model of `root_type` (`Order`, `Inventory<u32>`, `Vec<Item>`) over the
// structs, enums and type aliases among `items`; other items are passed
// over, but for impls of the runtime's traits. A type that is neither
// defined there nor one of the runtime's, or whose bytes the items cannot
// tell (a field written through serde, a type with a hand-written impl), is
// a Problem naming it.
host::Expected<Model, Problem> build_model(const std::vector<SourceItem>& items,
                                           const std::vector<host::SourcePosition>& positions,
                                           std::string_view root_type);

// Whether `name` (a path's last segment, `Vec`) is one of the runtime's
// types that the model knows.
bool is_runtime_type(std::string_view name);

// The type of a shape as Rust writes it: `Vec<Item>`, `Inventory<u32>`.
std::string type_text(const Model& model, ShapeId id);

// The integer an Unsigned or Signed shape's bytes are, as the runtime reads
// them: `u32`, `i8`.
std::string wire_name(const Shape& shape);

// For each shape, the number of bytes every value of it takes under
// `setting`, or nothing when it varies (lengths, variants, varints).
std::vector<std::optional<std::uint64_t>> fixed_sizes(const Model& model, Setting setting);

}  // namespace format_model
