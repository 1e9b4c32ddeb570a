/*
 * Tests how Rust attributes are read into the settings of the derives. Each case is written as
 * source text, lexed by attribute_group into the bracketed group, and handed to the container or
 * field parser, or wrapped as an Attribute for the two predicates. The parsers answer in two
 * layers: the outer result tells whether parsing failed, the inner optional whether the attribute
 * was a `kestrum(...)` list at all.
 */
#include "kestrum_derive/attribute.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kestrum_derive {
namespace {

// The bracketed group of `#[...]` in `text`, with distinct spans.
host::Group attribute_group(const char* text) {
  std::vector<host::SourcePosition> positions;
  auto stream = host::TokenStream::from_str_with_positions(text, 1, positions);
  // An attribute lexes to exactly two trees, `#` and the bracket group. The size is tested before
  // the second tree is touched.
  if (!stream || stream->size() != 2 || stream->begin()[1].as_group() == nullptr) {
    ADD_FAILURE() << "not an attribute: " << text;
    // The failure is already recorded; an empty group just lets the calling test run on.
    return host::Group(host::Delimiter::Bracket, {});
  }
  return *stream->begin()[1].as_group();
}

// Every container key appears at once, with `bounds` given twice and a comma at the end. A
// repeated key overwrites its slot, and only the outer quotes are stripped, so the backslashes
// inside the value survive.
TEST(ContainerAttributes, KeepsValueTextsVerbatimWithTheirLiterals) {
  host::Group group = attribute_group(
      "#[kestrum(crate = \"k\", bounds = \"T: Clone\", bounds = \"T: Foo<\\\"x\\\">\", "
      "decode_context = \"Ctx\", encode_bounds = \"\", decode_bounds = \"D\", "
      "borrow_decode_bounds = \"B\",)]");
  auto parsed = ContainerAttributes::parse(group);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->has_value());
  const ContainerAttributes& a = **parsed;
  EXPECT_EQ(a.crate_name, "k");
  ASSERT_TRUE(a.bounds && a.decode_context && a.encode_bounds && a.decode_bounds &&
              a.borrow_decode_bounds);
  EXPECT_EQ(a.bounds->first, "T: Foo<\\\"x\\\">");  // the last wins; escapes stay
  EXPECT_EQ(a.bounds->second.text(), "\"T: Foo<\\\"x\\\">\"");
  EXPECT_EQ(a.decode_context->first, "Ctx");
  EXPECT_EQ(a.encode_bounds->first, "");
  EXPECT_EQ(a.decode_bounds->first, "D");
  EXPECT_EQ(a.borrow_decode_bounds->first, "B");
  // Each pair points at its own literal, for errors about the value.
  EXPECT_NE(a.bounds->second.span(), a.decode_bounds->second.span());
  // The kept literal still has the span it was lexed with, not the call-site one.
  EXPECT_NE(a.bounds->second.span(), host::Span::call_site());
}

// An empty list is still a `kestrum` list: the optional is filled with defaults, whereas the bare
// `#[kestrum]` in the next test gives none.
TEST(ContainerAttributes, EmptyListGivesDefaults) {
  auto parsed = ContainerAttributes::parse(attribute_group("#[kestrum()]"));
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->has_value());
  EXPECT_EQ((*parsed)->crate_name, "::kestrum");
  EXPECT_FALSE((*parsed)->bounds || (*parsed)->decode_context || (*parsed)->encode_bounds ||
               (*parsed)->decode_bounds || (*parsed)->borrow_decode_bounds);
}

// These must succeed with an empty optional rather than fail, since an item may carry attributes
// meant for others. The raw `r#kestrum` does not count as the tag either.
TEST(Attributes, OtherAttributesAnswerNothing) {
  for (const char* text : {"#[kestrum]", "#[kestrum = \"x\"]", "#[other(crate = \"x\")]",
                           "#[kestrum::x]", "#[r#kestrum(skip)]", "#[doc = \"kestrum\"]"}) {
    auto container = ContainerAttributes::parse(attribute_group(text));
    ASSERT_TRUE(container) << text;
    EXPECT_FALSE(container->has_value()) << text;
    auto field = FieldAttributes::parse(attribute_group(text));
    ASSERT_TRUE(field) << text;
    EXPECT_FALSE(field->has_value()) << text;
  }
}

TEST(FieldAttributes, WithSerdeFlag) {
  struct Case {
    const char* text;
    bool with_serde;
  };
  // Repeating the flag just sets it again, and an empty list gives a value with the flag off.
  for (const Case& c :
       {Case{"#[kestrum(with_serde)]", true}, Case{"#[kestrum(with_serde, with_serde)]", true},
        Case{"#[kestrum()]", false}}) {
    auto parsed = FieldAttributes::parse(attribute_group(c.text));
    ASSERT_TRUE(parsed) << c.text;
    ASSERT_TRUE(parsed->has_value()) << c.text;
    EXPECT_EQ((*parsed)->with_serde, c.with_serde) << c.text;
  }
}

// The location and the `#` are only filler, because both predicates read nothing but the tokens.
loomkit::parse::Attribute container_attribute(host::Group tokens) {
  return {loomkit::parse::AttributeLocation::Container, host::Punct('#', host::Spacing::Alone),
          std::move(tokens)};
}

// The Rust attributes that change what the derives write: `deprecated`, and
// `repr` with `packed` among its arguments.
TEST(RustAttributes, DeprecatedAndPackedRepr) {
  struct Case {
    const char* text;
    bool deprecated;
    bool packed;
  };
  // In `repr(C, packed(4), )` the comma marks a new argument, so `packed` is seen at its start and
  // the group after it is not looked into. `#[repr]` has too few tokens to hold arguments, `#[repr
  // = "packed"]` has `=` where the parenthesis should be, and `deprecated::other` is dropped for
  // the colon after its first word.
  const Case cases[] = {
      {"#[deprecated]", true, false},
      {"#[deprecated = \"use B\"]", true, false},
      {"#[deprecated(since = \"1.2\", note = \"x\")]", true, false},
      {"#[deprecated::other]", false, false},
      {"#[doc = \"deprecated\"]", false, false},
      {"#[repr(packed)]", false, true},
      {"#[repr(packed(2))]", false, true},
      {"#[repr(C, packed)]", false, true},
      {"#[repr(packed, C)]", false, true},
      {"#[repr(C, packed(4), )]", false, true},
      {"#[repr(C)]", false, false},
      {"#[repr(align(8))]", false, false},
      {"#[repr(transparent)]", false, false},
      {"#[repr(u8)]", false, false},
      {"#[repr]", false, false},
      {"#[repr = \"packed\"]", false, false},
      {"#[other(packed)]", false, false},
      {"#[kestrum(crate = \"packed\")]", false, false},
  };
  for (const Case& c : cases) {
    const loomkit::parse::Attribute attribute = container_attribute(attribute_group(c.text));
    EXPECT_EQ(is_deprecated(attribute), c.deprecated) << c.text;
    EXPECT_EQ(is_packed_repr(attribute), c.packed) << c.text;
  }
  // `#[$m]` with `$m:meta` hands the attribute over in an invisible group.
  for (const char* text : {"#[deprecated]", "#[repr(C, packed)]"}) {
    // Builds the brackets around a None-delimited group that holds the real tokens. Unless that
    // group is spliced away, the first tree is no identifier and neither predicate matches.
    host::TokenStream wrapped;
    wrapped.push(host::Group(host::Delimiter::None, attribute_group(text).stream()));
    const loomkit::parse::Attribute attribute =
        container_attribute(host::Group(host::Delimiter::Bracket, std::move(wrapped)));
    // Each text satisfies just one of the two predicates, so either answer will do.
    EXPECT_TRUE(is_deprecated(attribute) || is_packed_repr(attribute)) << text;
  }
}

}  // namespace
}  // namespace kestrum_derive
