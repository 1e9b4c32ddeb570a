/*
 * Builds models from short Rust definitions held as strings and checks the resulting shape graphs,
 * sizes, error messages and printed layouts. `model_of` lexes the texts and passes items and token
 * positions to `build_model`; the tests then follow shape ids from `model->root`, since a shape
 * refers to its parts by id and not by pointer. One test instead reads the runtime's README and
 * looks up the type names in its table with `is_runtime_type`.
 */
#include "format_model/model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "format_model/layout.h"
#include "format_model/model_test_support.h"

namespace format_model {
namespace {

using testing::model_of;

// Shared by several tests, which reach fields and variants by index and compare a whole printed
// layout, so reordering or adding a member here changes their expectations. The last item is an
// impl of no runtime trait and must be passed over; an impl of `Encode` for `Order` would make its
// model an error.
const std::vector<std::string> kShop = {
    "/// An order.\n#[derive(Encode, Decode)] pub struct Order { pub id: u32, items: Vec<Item>, "
    "kind: Kind }",
    "#[derive(Encode)] struct Item(u16, [u8; 3]);",
    "enum Kind { Plain, Gift { to: String } = 5, Rush(Box<Kind>) }",
    "pub struct Inventory<T, const N: usize = 2> { pub slots: [T; N], pub next: Option<Box<Self>> "
    "}",
    "type Id = u64;",
    "type Pair<T> = (T, Id);",
    "impl Order { fn total(&self) -> u32 { 0 } }",
};

TEST(Model, DefinitionsGiveFieldsInOrderAndVariantsByPosition) {
  auto model = model_of(kShop, "Order");
  // The message is streamed only when the assertion fails, so `error()` is not called on a model
  // that was built. The assertion also has to come before the first `*model`.
  ASSERT_TRUE(model) << model.error().message;
  const Shape& order = (*model)[model->root];
  ASSERT_EQ(order.kind, ShapeKind::Struct);
  ASSERT_EQ(order.fields.size(), 3u);
  EXPECT_EQ(order.fields[0].name, "id");
  EXPECT_EQ((*model)[order.fields[0].shape].type_name, "u32");
  const Shape& items = (*model)[order.fields[1].shape];
  ASSERT_EQ(items.kind, ShapeKind::Sequence);
  // A `Vec` counts as a level of nesting, unlike the borrowed bytes checked further down.
  EXPECT_TRUE(items.nested);
  const Shape& item = (*model)[items.element];
  EXPECT_EQ(item.style, Style::Tuple);
  EXPECT_EQ((*model)[item.fields[1].shape].length, 3u);
  const Shape& kind = (*model)[order.fields[2].shape];
  ASSERT_EQ(kind.variants.size(), 3u);
  // Set because one variant, `Gift`, has an explicit `= 5`; the flag belongs to the whole enum.
  EXPECT_TRUE(kind.discriminants);
  EXPECT_EQ(kind.variants[1].style, Style::Named);
  // Recursion through a box points back at the same shape.
  const Shape& boxed = (*model)[kind.variants[2].fields[0].shape];
  EXPECT_EQ(boxed.kind, ShapeKind::Pointer);
  // The graph is cyclic here: `Kind` leads to its `Rush` variant, to the box, and back to `Kind`.
  // Code that walks a model has to stop at shapes it has already seen.
  EXPECT_EQ(boxed.element, order.fields[2].shape);
}

TEST(Model, GenericsAliasesAndDefaultsInstantiate) {
  // `T` becomes `Pair<i8>`, an alias of `(T, Id)`, and `Id` is itself an alias of `u64`. The
  // array's element is therefore the plain tuple `(i8, u64)`, with no shape for either alias in
  // between.
  auto model = model_of(kShop, "Inventory<Pair<i8>>");
  ASSERT_TRUE(model) << model.error().message;
  const Shape& inventory = (*model)[model->root];
  const Shape& slots = (*model)[inventory.fields[0].shape];
  ASSERT_EQ(slots.kind, ShapeKind::Array);
  EXPECT_EQ(slots.length, 2u);  // the default of N
  const Shape& pair = (*model)[slots.element];
  ASSERT_EQ(pair.kind, ShapeKind::Tuple);
  EXPECT_EQ((*model)[pair.fields[0].shape].type_name, "i8");
  EXPECT_EQ((*model)[pair.fields[1].shape].type_name, "u64");
  // `Self` is this instance.
  const Shape& next = (*model)[inventory.fields[1].shape];
  // Two steps: the Option's element is the box, and the box's element is the root.
  EXPECT_EQ((*model)[next.element].element, model->root);

  // A given const argument wins over the default: 4 slots, not 2.
  auto sized = model_of(kShop, "Inventory<u8, 4>");
  ASSERT_TRUE(sized) << sized.error().message;
  EXPECT_EQ((*sized)[(*sized)[sized->root].fields[0].shape].length, 4u);
}

TEST(Model, FixedSizesFollowTheSetting) {
  auto model = model_of({"struct P { x: u8, y: u32, z: [i16; 3], f: (f64, char, bool, ()) }"}, "P");
  ASSERT_TRUE(model) << model.error().message;
  // In order: `x` 1, `y` 4, `z` three times 2, then 8, 4 and 1 for the tuple's float, char and
  // bool; `()` adds nothing. The total is 24.
  EXPECT_EQ(fixed_sizes(*model, Setting::Standard)[model->root], 1u + 4 + 6 + 8 + 4 + 1);
  // One varying part makes the whole struct vary: under Compact, integers wider than a byte, such
  // as `y`, have no fixed size.
  EXPECT_EQ(fixed_sizes(*model, Setting::Compact)[model->root], std::nullopt);
  auto bytes = model_of({"struct B { a: [u8; 4], b: f32, c: Option<u8> }"}, "B");
  ASSERT_TRUE(bytes) << bytes.error().message;
  // `None` is the tag alone, 1 byte, and `Some` is the tag and a `u8`, 2 bytes.
  EXPECT_EQ(fixed_sizes(*bytes, Setting::Compact)[bytes->root], std::nullopt);  // the Option
  auto shop = model_of(kShop, "Order");
  ASSERT_TRUE(shop) << shop.error().message;
  EXPECT_EQ(fixed_sizes(*shop, Setting::Standard)[shop->root], std::nullopt);
}

// With no items given, each name here has to resolve as one of the runtime's own. Only the root's
// kind is compared, so the cases show that paths, lifetimes and a set's hasher argument are
// accepted, not what the inner shapes are.
TEST(Model, RuntimeTypesTakeTheirOwnLayouts) {
  struct Case {
    const char* type;
    ShapeKind kind;
  };
  // Each entry spells out `Case{...}` because a range-for can deduce the list's type only from
  // elements that have one.
  for (const Case& c : {
           Case{"std::collections::BTreeMap<String, Vec<u8>>", ShapeKind::Map},
           Case{"HashSet<u32, RandomState>", ShapeKind::Sequence},
           Case{"Box<str>", ShapeKind::Text},
           Case{"Box<[u16]>", ShapeKind::Sequence},
           Case{"&'a [u8]", ShapeKind::Sequence},
           Case{"Cow<'static, str>", ShapeKind::Text},
           Case{"Arc<Mutex<u8>>", ShapeKind::Pointer},
           Case{"Result<(), String>", ShapeKind::Enum},
           Case{"RangeInclusive<u8>", ShapeKind::Range},
           Case{"Duration", ShapeKind::Struct},
           Case{"SocketAddr", ShapeKind::Enum},
           Case{"PathBuf", ShapeKind::OsText},
           Case{"NonZeroU64", ShapeKind::Unsigned},
           Case{"PhantomData<fn() -> u8>", ShapeKind::Nothing},
       }) {
    auto model = model_of({}, c.type);
    ASSERT_TRUE(model) << c.type << ": " << model.error().message;
    EXPECT_EQ((*model)[model->root].kind, c.kind) << c.type;
  }
  auto borrowed = model_of({}, "&[u8]");
  ASSERT_TRUE(borrowed);
  EXPECT_FALSE((*borrowed)[borrowed->root].nested);  // borrowed bytes are no container
}

TEST(Model, TypesItCannotKnowAreErrorsNamingThem) {
  struct Case {
    std::vector<std::string> items;
    const char* root;
    const char* message;
    // The expected line within the item's text, or 0 when the Problem has no position, as when the
    // root type itself is at fault.
    std::uint32_t line;
  };
  for (const Case& c : {
           Case{{"struct A { x: Missing }"},
                "A",
                "`Missing` is not defined in the input and is not one of the runtime's types",
                1},
           Case{{"struct A {\n  #[kestrum(with_serde)]\n  when: Time,\n}"},
                "A",
                "field `when` of `A` is written through serde (`#[kestrum(with_serde)]`): its "
                "bytes are what its Serialize impl makes, which the inspector cannot know",
                3},
           Case{{"struct A(u8);", "impl kestrum::Encode for A { }"},
                "A",
                "`A` implements the runtime's traits by hand: its bytes are what that impl "
                "writes, which the inspector cannot know",
                0},
           Case{{}, "Vec<u8, u8>", "`Vec` takes 1 type arguments, not 2", 0},
           Case{{"struct A { when: kestrum::serde::Compat<Time> }"},
                "A",
                "`Compat` is written through serde: its bytes are what its value's Serialize "
                "impl makes, which the inspector cannot know",
                1},
           Case{{"struct A<T>(T);"}, "A", "`A` takes 1 generic arguments, not 0", 0},
           Case{{"struct A { f: dyn Fn() }"},
                "A",
                "`dyn Fn ()` is no type whose bytes the runtime defines",
                1},
           Case{{"struct A { f: [u8; N + 1] }"},
                "A",
                "the length `N + 1` is neither an integer nor a const parameter",
                1},
           Case{{"type A = B;", "type B = A;"},
                "A",
                "types nest deeper than the inspector's limit of 128 levels",
                1},
           Case{{"struct S<T> { next: Option<Box<S<Vec<T>>>> }"},
                "S<u8>",
                "the types make more than 65536 distinct instances: a generic type holds itself "
                "with ever larger arguments",
                1},
           Case{{"union U { a: u8 }"},
                "U",
                "`U` is not defined in the input and is not one of the runtime's types",
                0},
       }) {
    auto model = model_of(c.items, c.root);
    ASSERT_FALSE(model) << c.root;
    EXPECT_EQ(model.error().message, c.message) << c.root;
    EXPECT_EQ(model.error().position ? model.error().position->line : 0u, c.line) << c.root;
  }
}

// Every type of the runtime's format table (kestrum/README.md) is one the
// model knows, so that a row added there without the model fails here.
TEST(Model, KnowsEveryTypeOfTheRuntimesFormatTable) {
  // Read from the source tree when the test runs, so the README has to be there and not only the
  // built binary.
  std::ifstream readme(std::string(KESTRUM_SOURCE_DIR) + "/kestrum/README.md");
  ASSERT_TRUE(readme);
  std::string line;
  bool in_table = false;
  int rows = 0;
  while (std::getline(readme, line)) {
    // `rfind` with position 0 tests for a prefix. Nothing is read until this exact heading is met.
    if (line.rfind("| value | standard | compact |", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    // The first line that is no table row ends the scan, so later tables in the README are not
    // read.
    if (line.empty() || line[0] != '|') break;
    // The text between the first two bars: the second bar's index less one is the cell's length,
    // as the cell starts at index 1.
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    if (first.find("derived") != std::string::npos) continue;
    ++rows;
    // Each `Name<...>` of the cell: its name before any `<`, past `&` and paths.
    for (std::size_t open = first.find('`'); open != std::string::npos;
         open = first.find('`', first.find('`', open + 1) + 1)) {
      const std::size_t close = first.find('`', open + 1);
      std::string type = first.substr(open + 1, close - open - 1);
      // Arguments are cut before the path, or a `&` or `:` inside them would be taken for the
      // path's end: `Cow<&str>` gives `Cow`, while the other order would give `str>`.
      type = type.substr(0, type.find('<'));
      type = type.substr(
          type.find_last_of(":&") == std::string::npos ? 0 : type.find_last_of(":&") + 1);
      if (type.empty() || type[0] == '(' || type[0] == '[' || type == "T" ||
          type.find(' ') != std::string::npos) {
        continue;  // tuples, arrays, slices, `&T`, `...`: syntax, not names
      }
      if (type == "Compat" || type == "BorrowCompat") continue;  // refused: serde's bytes
      // An expectation and not an assertion, so one run lists each name the model lacks.
      EXPECT_TRUE(is_runtime_type(type)) << type << " in: " << line;
    }
  }
  // Guards against passing with nothing checked: if the heading were reworded, the loop would find
  // no rows and report no failure.
  EXPECT_GT(rows, 30);
}

// The root tuple gets no block of its own; the structs and enums reached from it do, its direct
// parts before the types inside them. `Gift` keeps index 1, its position, with discriminant 5 only
// noted beside it. `Id` appears as `u64`, and three of them make 24 bytes.
TEST(Model, LayoutsListEachTypesPartsInTheOrderOfTheirBytes) {
  auto model = model_of(kShop, "(Order, Inventory<Id, 3>)");
  ASSERT_TRUE(model) << model.error().message;
  // Compares the whole text, so column padding and blank lines count too.
  EXPECT_EQ(print_layouts(describe_layouts(*model, Setting::Standard)),
            "Order (struct, variable)\n"
            "    id     u32        4 bytes\n"
            "    items  Vec<Item>  variable\n"
            "    kind   Kind       variable\n"
            "\n"
            "Inventory<u64, 3> (struct, variable)\n"
            "    slots  [u64; 3]                        24 bytes\n"
            "    next   Option<Box<Inventory<u64, 3>>>  variable\n"
            "\n"
            "Item (struct, 5 bytes)\n"
            "    0  u16      2 bytes\n"
            "    1  [u8; 3]  3 bytes\n"
            "\n"
            "Kind (enum, variable)\n"
            "    variant index  u32        4 bytes\n"
            "    Plain          index 0\n"
            "    Gift           index 1 (discriminant 5)\n"
            "    Gift.to        String     variable\n"
            "    Rush           index 2\n"
            "    Rush.0         Box<Kind>  variable\n");
}

}  // namespace
}  // namespace format_model
