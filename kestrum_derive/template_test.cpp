#include "kestrum_derive/template.h"

#include <gtest/gtest.h>

namespace kestrum_derive {
namespace {

TEST(Fill, CountsPlaceholdersAsRustFormatDoes) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* filled;
  };
  const Case cases[] = {
      {"{}::Encode", {"::k"}, "::k::Encode"},
      // `{0}` repeats the first argument without moving the count on.
      {"{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;",
       {"P", "x"},
       "P::Encode::encode(&P::serde::Compat(&self.x), encoder)?;"},
      {"{}: (<{}::serde::Compat<_> as {1}::Decode::<{}>>::decode(decoder)?).0,",
       {"a", "P", "C"},
       "a: (<P::serde::Compat<_> as P::Decode::<C>>::decode(decoder)?).0,"},
      // Rust braces that are no placeholder stay.
      {"&{}::Range { min: 0, max: {} }", {"P", "2"}, "&P::Range { min: 0, max: 2 }"},
      // Arguments are copied, never read as templates.
      {"{}{}", {"{}", "x"}, "{}x"},
      {"{} {}", {"only"}, "only "},
      // A brace that opens no placeholder is text, up to the very end.
      {"{{}} {x} {}", {"a"}, "{a} {x} "},
      {"tail {12", {"a"}, "tail {12"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.args), c.filled) << c.text;
}

}  // namespace
}  // namespace kestrum_derive
