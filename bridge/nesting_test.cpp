// The whole derive pipeline on items nested tens of thousands deep (field
// types, bounds, where-clauses, attributes), through the C ABI as the
// compiler calls it, on a 256 KiB stack: parsing, generation, printing,
// error messages and the boundary's codec must not recurse on depth.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/abi.h"
#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "bridge/wire_test_support.h"
#include "host/small_stack_test_support.h"
#include "host/token.h"
#include "kestrum_derive/lib.h"

namespace {

using host::testing::nested_text;
using host::testing::run_on_small_stack;

constexpr std::size_t kDepth = 50000;

const std::string kParens = nested_text("(", "u8", ")", kDepth);
const std::string kAngles = nested_text("A<", "u8", ">", kDepth);
const std::string kBrackets = nested_text("[", "u8", "]", kDepth);

struct DeepItem {
  const char* name;
  std::string text;
  // Text whose printed tokens the output must hold: part of the generated
  // code, or of the compile error's message.
  std::string expected;
  bool is_error;
};

// Names the case in test output instead of dumping the 50,000-deep text.
void PrintTo(const DeepItem& item, std::ostream* os) { *os << item.name; }

std::vector<DeepItem> deep_items() {
  return {
      {"field type", "struct S { a: " + kParens + ", b: u8 }", "impl", false},
      {"tuple variant", "enum E { V(" + kParens + "), W }", "impl", false},
      {"bound", "struct S<T: " + kAngles + "> { a: T }", kAngles, false},
      {"where-clause", "struct S<T> where T: From<" + kBrackets + "> { a: T }", kBrackets, false},
      {"const parameter type", "struct S<const N: " + kBrackets + "> { a: u8 }", kBrackets, false},
      {"foreign attribute", "#[other" + kParens + "] struct S;", "impl", false},
      {"group where the name stands", "struct " + kParens + " {}", "Invalid rust syntax", true},
      {"never-closed bound", "struct S<T: " + nested_text("A<", "u8", "", kDepth) + " {}",
       "Invalid rust syntax", true},
      {"helper attribute", "#[kestrum" + kParens + "] struct S;", "Expected `key`", true},
  };
}

struct Outcome {
  KestrumStatus status = KESTRUM_STATUS_ABORT;
  std::string printed;  // the output tokens, or the abort message
};

// Lexes `text` and expands it through the C ABI; the answer is decoded and
// printed, all on the calling thread.
Outcome expand_text(KestrumDeriveKind kind, const std::string& text) {
  auto tokens = host::TokenStream::from_str(text);
  if (!tokens) return {KESTRUM_STATUS_ABORT, "the input does not lex"};
  const std::vector<std::uint8_t> input = bridge::wire::encode(*tokens);
  KestrumBuffer output{};
  Outcome outcome;
  outcome.status = kestrum_derive_expand(kind, input.data(), input.size(), &output);
  if (outcome.status == KESTRUM_STATUS_OK) {
    const std::vector<std::uint8_t> bytes(output.data, output.data + output.len);
    outcome.printed = bridge::wire::testing::rebuild(bytes).stream.to_string();
  } else {
    outcome.printed.assign(reinterpret_cast<const char*>(output.data), output.len);
  }
  output.free(output.data, output.len);
  return outcome;
}

std::string printed_tokens(const std::string& text) {
  auto tokens = host::TokenStream::from_str(text);
  return tokens ? tokens->to_string() : text;
}

class DeepNesting : public ::testing::TestWithParam<DeepItem> {};

TEST_P(DeepNesting, DerivesFinishOnASmallStack) {
  const DeepItem& item = GetParam();
  const std::string expected = printed_tokens(item.expected);
  for (kestrum_derive::DeriveKind derive : kestrum_derive::kDeriveKinds) {
    const auto kind = static_cast<KestrumDeriveKind>(derive);
    Outcome outcome;
    const auto abort = run_on_small_stack([&] { outcome = expand_text(kind, item.text); });
    ASSERT_FALSE(abort) << *abort;
    ASSERT_EQ(outcome.status, KESTRUM_STATUS_OK) << outcome.printed;
    EXPECT_EQ(outcome.printed.rfind("compile_error", 0) == 0, item.is_error)
        << "derive " << kind << ": " << outcome.printed.substr(0, 200);
    EXPECT_NE(outcome.printed.find(expected), std::string::npos)
        << "derive " << kind << ": " << outcome.printed.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Items, DeepNesting, ::testing::ValuesIn(deep_items()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
