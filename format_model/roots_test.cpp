/*
 * Checks which items `default_roots` offers as roots, in what order and with which arguments, and
 * that `build_model` accepts the instances it makes. Items are lexed by `items_of`, as in the
 * model's tests.
 */
#include "format_model/roots.h"

#include <gtest/gtest.h>

#include "format_model/model_test_support.h"

namespace format_model {
namespace {

// Each root as `name=instance`, in order.
std::vector<std::string> roots_of(const std::vector<std::string>& texts) {
  std::vector<host::SourcePosition> positions;
  auto items = testing::items_of(texts, positions);
  // Not an ASSERT, which GoogleTest allows only in functions returning void; hence the separate
  // return below.
  EXPECT_TRUE(items);
  std::vector<std::string> out;
  if (!items) return out;
  for (const RootType& root : default_roots(*items)) out.push_back(root.name + "=" + root.instance);
  return out;
}

TEST(DefaultRoots, EachStructAndEnumInOrderWithDefaultArguments) {
  // The `use`, alias, impl and union are left out. In `E` the lifetime is dropped, `T` becomes
  // `u32` and `N` becomes `1`; in `Defaults` only `T` lacks a default.
  const std::vector<std::string> listed = roots_of({
      "use std::fmt;",
      "/// Bounds that hold `<...>` of their own.\n#[derive(Encode)] pub struct S<T: "
      "Into<Vec<u8>>> "
      "{ t: T }",
      "type Id = u64;",
      "impl<T> S<T> { fn f(&self) {} }",
      "enum E<'a, T, const N: usize> where T: Iterator<Item = [u8; 2]> { A(&'a [T; N]) }",
      "struct Defaults<T, U: Clone = Vec<T>, const N: usize = 4>(T, U);",
      "pub(crate) struct Plain { x: u8 }",
      "union U { x: u8 }",
  });
  EXPECT_EQ(listed, (std::vector<std::string>{"S=S<u32>", "E=E<u32, 1>", "Defaults=Defaults<u32>",
                                              "Plain=Plain"}));
}

// `S<u32>` builds although `u32` does not meet the bound, so bounds play no part in a model. For
// `Defaults<u32>`, `build_model` has to fill in `U` and `N` itself.
TEST(DefaultRoots, EachInstanceBuildsAModel) {
  const std::vector<std::string> texts = {
      "pub struct S<T: Into<Vec<u8>>> { t: T }",
      "enum E<'a, T, const N: usize> { A(std::marker::PhantomData<&'a T>, [T; N]) }",
      "struct Defaults<T, U: Clone = Vec<T>, const N: usize = 4>(T, [U; N]);",
  };
  std::vector<host::SourcePosition> positions;
  auto items = testing::items_of(texts, positions);
  ASSERT_TRUE(items);
  const std::vector<RootType> roots = default_roots(*items);
  // Without the count, an empty list would pass the loop unchecked.
  ASSERT_EQ(roots.size(), 3u);
  for (const RootType& root : roots) {
    auto model = build_model(*items, positions, root.instance);
    EXPECT_TRUE(model) << root.instance << ": " << model.error().message;
  }
}

TEST(DefaultRoots, GenericsThatDoNotParseGiveTheNameAlone) {
  EXPECT_EQ(roots_of({"struct Broken<T, +> { t: T }"}),
            (std::vector<std::string>{"Broken=Broken"}));
}

}  // namespace
}  // namespace format_model
