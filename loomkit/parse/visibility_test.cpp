/*
 * Runs Visibility::try_take over one table of plain and invisibly grouped inputs, checking for
 * each the kind and the token left next on the cursor. Inherited has two causes that only the
 * second check tells apart: nothing matched and the input is untouched, or an empty invisible
 * group was consumed.
 */
#include "loomkit/parse/visibility.h"

#include <gtest/gtest.h>

#include "loomkit/parse/parse_test_support.h"

namespace loomkit::parse {
namespace {

using testing::concat;
using testing::invisible;
using testing::lex;
using testing::rest_of;

constexpr Visibility::Kind kPublic = Visibility::Kind::Public;
constexpr Visibility::Kind kInherited = Visibility::Kind::Inherited;

// `r#pub` is an ordinary name because its text keeps the prefix. `(pub) [x] y` leaves `y`, since
// after a parenthesised `pub` the next group is taken whatever its delimiter, while `(pub crate)`
// holds two tokens and is left whole.
TEST(VisibilityTryTake, ReadsPubAndItsRestriction) {
  const struct {
    host::TokenStream input;
    Visibility::Kind kind;
    const char* rest;
  } cases[] = {
      {lex("pub x"), kPublic, "x"},
      {lex("pub(crate) x"), kPublic, "x"},
      {lex("pub(self) x"), kPublic, "x"},
      {lex("pub(super) x"), kPublic, "x"},
      {lex("pub(in a::b) x"), kPublic, "x"},
      // Not a restriction: the group is the field's type.
      {lex("pub (u8, u16)"), kPublic, "( u8 , u16 )"},
      {lex("pub (crate::A)"), kPublic, ""},
      {lex("x"), kInherited, "x"},
      {lex("r#pub x"), kInherited, "r#pub"},
      {lex(""), kInherited, ""},
      {lex("(pub) [x] y"), kPublic, "y"},
      {lex("(pub crate) y"), kInherited, "( pub crate )"},
      // A `$v:vis` fragment: an invisible group holding the whole visibility,
      // or nothing; only the group is consumed.
      {concat({invisible(lex("pub")), lex("(u8, u16)")[0]}), kPublic, "( u8 , u16 )"},
      {concat({invisible(lex("pub(crate)")), lex("x")[0]}), kPublic, "x"},
      {concat({invisible(lex("pub(in a::b)")), lex("x")[0]}), kPublic, "x"},
      {concat({invisible(concat({invisible(lex("pub"))})), lex("x")[0]}), kPublic, "x"},
      {concat({invisible(lex("")), lex("x")[0]}), kInherited, "x"},
      {concat({invisible(lex("Foo")), lex("x")[0]}), kInherited, "Foo"},
      {concat({invisible(lex("pub x")), lex("y")[0]}), kInherited, "pub x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.debug());
    TokenCursor cursor(c.input);
    Result<Visibility> visibility = Visibility::try_take(cursor);
    // Inputs without a visibility succeed too; the result must hold a value before its kind is
    // read.
    ASSERT_TRUE(visibility);
    EXPECT_EQ(visibility->kind, c.kind);
    EXPECT_EQ(rest_of(cursor), c.rest);
  }
}

}  // namespace
}  // namespace loomkit::parse
