#include "kestrum_derive/derive_enum.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrum_derive/lib.h"
#include "kestrum_derive/token_match_test_support.h"

namespace kestrum_derive {
namespace {

using testing::find_token;

// In an encoding arm the pattern's binding and its use are one token with one
// span, so they resolve alike under macro hygiene: a tuple field binds with
// its type's span, a named field with its name's.
TEST(EnumEncode, BindingAndUseShareTheirToken) {
  std::vector<host::SourcePosition> positions;
  auto input = host::TokenStream::from_str_with_positions(
      "enum E { A(u8, String), B { w: u8, h: u16 } }", 1, positions);
  ASSERT_TRUE(input);
  host::TokenStream output = derive(DeriveKind::Encode, *input);
  ASSERT_TRUE(output[0].is_ident("impl")) << output.to_string();

  struct Expectation {
    const char* binding;
    const char* source;  // the input token lending its span
  };
  for (const Expectation& e :
       {Expectation{"field_0", "u8"}, Expectation{"field_1", "String"}, Expectation{"w", "w"}}) {
    const host::Span source = find_token(*input, e.source)->span();
    for (int use = 0; use < 2; ++use) {
      const host::TokenTree* token = find_token(output, e.binding, use);
      ASSERT_NE(token, nullptr) << e.binding << " #" << use;
      EXPECT_EQ(token->span(), source) << e.binding << " #" << use;
    }
    EXPECT_EQ(find_token(output, e.binding, 2), nullptr) << e.binding;
  }
}

// `encoder: field_1` in the pattern; the renamed binding keeps the field's
// span, and every other `encoder` is the function's argument.
TEST(EnumEncode, FieldNamedEncoderDoesNotShadowTheArgument) {
  std::vector<host::SourcePosition> positions;
  auto input = host::TokenStream::from_str_with_positions("enum E { B { w: u8, encoder: u16 } }", 1,
                                                          positions);
  ASSERT_TRUE(input);
  host::TokenStream output = derive(DeriveKind::Encode, *input);
  const host::Span field = find_token(*input, "encoder")->span();

  const host::TokenTree* first = find_token(output, "field_1");
  const host::TokenTree* second = find_token(output, "field_1", 1);
  ASSERT_NE(first, nullptr) << output.to_string();
  ASSERT_NE(second, nullptr) << output.to_string();
  EXPECT_EQ(first->span(), field);
  EXPECT_EQ(second->span(), field);

  int field_keys = 0;
  for (int i = 0; const host::TokenTree* token = find_token(output, "encoder", i); ++i) {
    field_keys += token->span() == field;
  }
  EXPECT_EQ(field_keys, 1) << "only the pattern's field key is the input's `encoder`";
}

// Without variants there is nothing to list; the fallback arm still names
// no index rather than a range ending below zero.
TEST(EnumDecode, FallbackArmOfAnEnumWithoutVariantsAllowsNothing) {
  DeriveEnum derive;
  loomkit::generate::StreamBuilder arms;
  ASSERT_TRUE(derive.invalid_variant_case("E", arms));
  EXPECT_EQ(
      testing::token_mismatch(arms.stream(),
                              "variant => core::result::Result::Err(::kestrum::error::DecodeError::"
                              "UnexpectedVariant { found: variant, type_name: \"E\", allowed: "
                              "&::kestrum::error::AllowedEnumVariants::Allowed(&[]) })"),
      "");
}

}  // namespace
}  // namespace kestrum_derive
