/*
 * Builds models from Rust type declarations given as text, asks sample_value for the root type's
 * sample and looks at what comes back. Types with a finite sample are compared in printed form and
 * then passed through encode and decode, so the sample must also be a value the codec accepts.
 * Types without one must give an error that names the reason. A last test uses a long chain of
 * structs to show that depth of types is no obstacle.
 */
#include "format_model/sample.h"

#include <gtest/gtest.h>

#include "format_model/codec.h"
#include "format_model/model_test_support.h"

namespace format_model {
namespace {

using testing::model_of;

// Shared by the tests below. List and Tree put a variant that holds the enum itself first, so
// taking the first variant blindly would never end.
const std::vector<std::string> kTypes = {
    "struct Order { id: u32, customer: String, items: Vec<Item>, kind: Kind, note: Option<u8> }",
    "struct Item(u16, [bool; 2], (char, f32));",
    "enum Kind { Plain, Gift { to: String } }",
    "enum List { Cons(u8, Box<List>), Nil }",
    "enum Tree { Node(Box<Tree>, Box<Tree>), Leaf(Leaf) }",
    "struct Leaf { weight: core::num::NonZeroU16 }",
    "struct Endless { next: Box<Endless> }",
    "enum Never {}",
    "struct Huge([u8; 100000000]);",
};

TEST(Sample, TheSmallestValueOfEachPartEncodes) {
  struct Case {
    const char* type;
    const char* value;  // as print_value writes it
  };
  const Case cases[] = {
      {"Order", "Order { id: 0, customer: \"\", items: [], kind: Kind::Plain, note: None }\n"},
      {"Item", "Item(0, [false, false], ('\\0', 0.0))\n"},
      // The first variant that leads to a value of bounded size.
      {"List", "List::Nil\n"},
      {"Tree", "Tree::Leaf(Leaf { weight: 1 })\n"},
      {"Vec<Endless>", "[]\n"},
      {"Option<Never>", "None\n"},
  };
  for (const Case& c : cases) {
    auto model = model_of(kTypes, c.type);
    ASSERT_TRUE(model) << model.error().message;
    auto sample = sample_value(*model);
    ASSERT_TRUE(sample) << c.type << ": " << sample.error().message;
    EXPECT_EQ(print_value(*model, *sample, PrintOptions{}), c.value) << c.type;
    // Decoding is checked only for failure; the decoded tree is not compared with the sample.
    for (Setting setting : {Setting::Standard, Setting::Compact}) {
      auto bytes = encode(*model, setting, *sample);
      ASSERT_TRUE(bytes) << c.type << ": " << bytes.error().message;
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
      EXPECT_FALSE(decode(*model, setting, data, bytes->size()).failure) << c.type;
    }
  }
}

TEST(Sample, TypesWithoutAShowableValueSaySo) {
  // Endless holds itself without end and Never has no variant to pick, while Huge is finite but
  // its 100000000 elements exceed kSampleNodeLimit, 65536.
  const std::pair<const char*, const char*> cases[] = {
      {"Endless", "has no value of finite size"},
      {"Never", "has no value of finite size"},
      {"Huge", "would hold more than"},
  };
  for (const auto& [type, reason] : cases) {
    auto model = model_of(kTypes, type);
    ASSERT_TRUE(model) << model.error().message;
    auto sample = sample_value(*model);
    ASSERT_FALSE(sample) << type;
    EXPECT_NE(sample.error().message.find(reason), std::string::npos) << sample.error().message;
  }
}

// A chain of types each holding the next: the sample is made without
// recursion as deep as the chain.
TEST(Sample, LongChainsOfTypesNeedNoDeepRecursion) {
  constexpr int kLength = 3000;
  std::vector<std::string> chain;
  for (int i = 0; i < kLength; ++i) {
    chain.push_back("struct S" + std::to_string(i) + " { next: S" + std::to_string(i + 1) + " }");
  }
  chain.push_back("struct S" + std::to_string(kLength) + " { end: u8 }");
  auto model = model_of(chain, "S0");
  ASSERT_TRUE(model) << model.error().message;
  auto sample = sample_value(*model);
  ASSERT_TRUE(sample) << sample.error().message;
  // S0 to S3000 make 3001 struct nodes, and the `u8` in the last one makes 3002, which is kLength
  // + 2.
  EXPECT_EQ(sample->nodes.size(), static_cast<std::size_t>(kLength) + 2);
}

}  // namespace
}  // namespace format_model
