#include "kestrum_derive/field_code.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrum_derive {
namespace {

using loomkit::generate::fill;

// Every derive has a row for each `with_serde` setting, and each of its
// templates lexes and splices on tokens with the values the derives give
// it (a text that could only be lexed again at every field would cost
// every build).
TEST(FieldCode, EveryRowSplicesOnTokens) {
  const host::TokenTree binding = host::Ident("field_0", host::Span{7});
  for (DeriveKind derive : kDeriveKinds) {
    for (bool serde : {false, true}) {
      for (FieldPlace place : {FieldPlace::Struct, FieldPlace::PackedStruct, FieldPlace::Enum}) {
        const loomkit::generate::Template& code = field_code(derive, serde, place);
        const std::string where =
            std::string(derive_name(derive)) + (serde ? " serde " : " ") + std::string(code.text());
        const bool token = derive == DeriveKind::Encode && place == FieldPlace::Enum;
        host::TokenStream spliced;
        EXPECT_TRUE(
            token ? code.splice({"::kestrum"}, host::Span::call_site(), spliced, &binding)
                  : code.splice({"::kestrum", "x", "__Context"}, host::Span::call_site(), spliced))
            << where;
        const auto lexed =
            host::TokenStream::from_str(token ? fill(code.text(), {"::kestrum", "field_0"})
                                              : fill(code.text(), {"::kestrum", "x", "__Context"}));
        ASSERT_TRUE(lexed) << where;
        EXPECT_EQ(spliced.debug(), lexed->debug()) << where;
      }
    }
  }
}

}  // namespace
}  // namespace kestrum_derive
