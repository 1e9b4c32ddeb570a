/*
 * Checks the derives from source text to output tokens. The golden suite compares whole expansions
 * with files in testdata, a table of bad inputs checks the error stream and the warning on
 * standard error, and the Expand tests look at spans, exported files and silence on success. The
 * tests that expand code go through derive, so a failure reaches them as tokens and not as a
 * Result.
 */
#include "kestrum_derive/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/tree_walk_test_support.h"
#include "kestrum_derive/token_match_test_support.h"
#include "loomkit/generate/generate_test_support.h"

namespace kestrum_derive {
namespace {

using testing::find_token;
using testing::read_file;
using testing::token_mismatch;

// An empty name gives the folder itself, which is how the directory listings below use it.
std::string testdata(const std::string& name) {
  return std::string(KESTRUM_SOURCE_DIR) + "/kestrum_derive/testdata/" + name;
}

// The golden cases: each testdata/NAME.rs, beside NAME.<Derive>.expected
// for each derive checked on it, found by listing the folder.
std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(testdata(""))) {
    const std::filesystem::path& path = entry.path();
    // Only the last extension counts: `NAME.Encode.expected` is passed over, and `NAME.rs` is
    // listed as `NAME`.
    if (path.extension() == ".rs") names.push_back(path.stem().string());
  }
  // A directory listing comes in no set order. Sorting keeps the order of the cases stable, and
  // the binary search in EveryExpectedFileHasItsInputAndDerive depends on it.
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

// One case covers the derives of one input. Mismatches are reported with EXPECT, so a wrong Encode
// does not hide a wrong Decode.
TEST_P(Golden, OutputMatchesExpectedTokens) {
  const std::string& name = GetParam();
  auto input = host::TokenStream::from_str(read_file(testdata(name + ".rs")));
  ASSERT_TRUE(input) << name << ".rs does not lex";
  int checked = 0;
  for (DeriveKind kind : kDeriveKinds) {
    const std::string word(derive_name(kind));
    std::string expected = read_file(testdata(name + "." + word + ".expected"));
    // An empty text means there is nothing to compare, so an expected file left empty skips its
    // derive and does not ask for empty output.
    if (expected.empty()) continue;
    ++checked;
    // The input is passed as an lvalue and not moved, because the next derive expands the same
    // tokens.
    EXPECT_EQ(token_mismatch(derive(kind, *input), expected), "") << name << " " << word;
  }
  // Without this count, an input with no expected output at all would pass without a single
  // comparison.
  EXPECT_GT(checked, 0) << "no expected output for " << name;
}

// The folder is listed when gtest registers the tests, so a new `.rs` file becomes a case with no
// change here.
INSTANTIATE_TEST_SUITE_P(Derives, Golden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           // gtest allows only letters, digits and underscores in these names, so
                           // `a-b` becomes `a_b`. Inputs whose names differ only in such
                           // characters would clash. The cast keeps isalnum defined for negative
                           // char values.
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });

// Every expected output belongs to a case and names a derive, so that none
// is left unchecked by a renamed input or a misspelt derive.
TEST(GoldenFolder, EveryExpectedFileHasItsInputAndDerive) {
  const std::vector<std::string> names = golden_names();
  // A floor on the number of cases: an emptied folder would otherwise give the loop below nothing
  // to check, and the test would pass.
  EXPECT_GT(names.size(), 20u);
  for (const auto& entry : std::filesystem::directory_iterator(testdata(""))) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".expected") continue;
    const std::string stem = entry.path().stem().string();  // NAME.Derive
    // Splits at the last dot, so the input's own name may hold dots: `a.b.Decode` gives `a.b` and
    // `Decode`.
    const std::size_t dot = stem.rfind('.');
    // Has to stop the test, since npos + 1 wraps to 0 and the whole stem would be taken for the
    // derive.
    ASSERT_NE(dot, std::string::npos) << file;
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), stem.substr(0, dot)))
        << file << ": no " << stem.substr(0, dot) << ".rs";
    const std::string word = stem.substr(dot + 1);
    EXPECT_TRUE(std::any_of(std::begin(kDeriveKinds), std::end(kDeriveKinds),
                            [&](DeriveKind kind) { return derive_name(kind) == word; }))
        << file << ": no derive " << word;
  }
}

// Searched for inside the captured text. If the generator's wording changes, the cases that expect
// the warning fail, but those that expect none would go on passing.
constexpr char kWarning[] = "WARNING: Generator dropped but the stream is not empty";

// One bad input with the report it must give. `at` is looked up as the first token with that text,
// so the offending token must be the first of its kind in the input. A literal is written as in
// the source, with its prefix and quotes.
struct ErrorCase {
  const char* input;
  DeriveKind derive;
  const char* message;
  const char* at;  // text of the token the error is reported at
  bool warns;      // an impl block was emitted before the error
};

// The message for a text that does not lex.
#define LEX_ERROR(code)                                                                     \
  "Invalid code passed to `StreamBuilder::push_parsed`: PushParseError { error: LexError, " \
  "code: \"" code "\" }"

// Bad `decode_context` values are expected to fail under Encode too, although its field lines take
// no context: the container attribute is parsed in full before the kind of derive matters. Where
// an input has two faults, the row fixes which one is reported, such as `skip` ahead of `bogus`.
const ErrorCase kErrorCases[] = {
    // Container attributes, reported before anything is generated.
    {"#[kestrum(crate)] struct S;", DeriveKind::Encode, "Unknown field attribute", "crate", false},
    {"#[kestrum(Crate = \"x\")] struct S;", DeriveKind::Encode, "Unknown field attribute", "Crate",
     false},
    {"#[kestrum(decode_context)] struct S;", DeriveKind::Decode, "Unknown field attribute",
     "decode_context", false},
    {"#[kestrum(bounds = r\"T: Clone\")] struct S;", DeriveKind::Encode, "Should be a literal str",
     "r\"T: Clone\"", false},
    {"#[kestrum(crate = 5)] struct S;", DeriveKind::Decode, "Should be a literal str", "5", false},
    {"#[kestrum(encode_bounds = b\"x\")] enum E {}", DeriveKind::Encode, "Should be a literal str",
     "b\"x\"", false},
    {"#[kestrum(crate = \"a {\")] struct S;", DeriveKind::Encode, LEX_ERROR("a {"), "\"a {\"",
     false},
    {"#[kestrum(decode_context = \"(Ctx\")] enum E { A }", DeriveKind::Encode, LEX_ERROR("(Ctx"),
     "\"(Ctx\"", false},
    {"#[kestrum(crate = \"\")] struct S;", DeriveKind::Encode,
     "`crate` should be a path, such as \"::kestrum\"", "\"\"", false},
    {"#[kestrum(decode_context = \" /* */ \")] struct S;", DeriveKind::Decode,
     "`decode_context` should be a type, such as \"()\"", "\" /* */ \"", false},
    // Values that lex but are no path or no type, at their literal too.
    {"#[kestrum(crate = \"a b c\")] struct S;", DeriveKind::Encode,
     "`crate` should be a path, such as \"::kestrum\"", "\"a b c\"", false},
    {"#[kestrum(decode_context = \"not a type!!\")] enum E { A }", DeriveKind::BorrowDecode,
     "`decode_context` should be a type, such as \"()\"", "\"not a type!!\"", false},
    {"#[kestrum(decode_context = \"not a type!!\")] enum E { A }", DeriveKind::Encode,
     "`decode_context` should be a type, such as \"()\"", "\"not a type!!\"", false},
    {"#[kestrum(b = \"x\" c)] struct S;", DeriveKind::Encode, "Expected `,`", "c", false},
    {"#[kestrum(a)] #[kestrum(crate = \"ok\")] struct S;", DeriveKind::Encode,
     "Unknown field attribute", "a", false},
    // Bound texts that do not lex, at their literal, after the impl was opened.
    {"#[kestrum(bounds = \"T: (\")] struct S<T>(T);", DeriveKind::Encode, LEX_ERROR("T: ("),
     "\"T: (\"", true},
    {"#[kestrum(decode_bounds = \"T: [\")] enum E<T> { A(T) }", DeriveKind::Decode,
     LEX_ERROR("T: ["), "\"T: [\"", true},
    {"#[kestrum(bounds = \"T: X\", borrow_decode_bounds = \"}\")] struct S<T>(T);",
     DeriveKind::Decode, LEX_ERROR("}"), "\"}\"", true},
    // Field attributes: the first bad one in declaration order.
    {"struct S { #[kestrum(skip)] a: u8, #[kestrum(bogus)] b: u8 }", DeriveKind::Encode,
     "Unknown field attribute", "skip", true},
    {"struct S(u8, #[kestrum(with_serde = \"yes\")] u8);", DeriveKind::Decode,
     "Unknown field attribute", "with_serde", true},
    {"enum E { A, B { #[kestrum(foo)] x: u8 } }", DeriveKind::Encode, "Unknown field attribute",
     "foo", true},
    {"enum E { A(#[kestrum(with_serde, foo)] u8) }", DeriveKind::BorrowDecode,
     "Unknown field attribute", "foo", true},
    // The parser's own errors pass through.
    {"union U { a: u8 }", DeriveKind::Encode,
     "Unknown data type, only enum and struct are supported", "union", false},
};

// gtest finds this overload through the type's namespace and prints the input for a failing case;
// without it the struct would appear as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.input; }

class DeriveError : public ::testing::TestWithParam<ErrorCase> {};

// Exactly one compile error, at the offending token, with the exact message;
// the drop warning only when an impl block had been emitted.
TEST_P(DeriveError, ReportsOneCompileErrorAtTheToken) {
  const ErrorCase& c = GetParam();
  std::vector<host::SourcePosition> positions;
  // Lexed with positions because the test compares spans to tell which token the error points at.
  auto input = host::TokenStream::from_str_with_positions(c.input, 1, positions);
  ASSERT_TRUE(input);
  const host::TokenTree* offending = find_token(*input, c.at);
  // Stops on a row whose `at` does not occur in its input, before the pointer is read below.
  ASSERT_NE(offending, nullptr);

  ::testing::internal::CaptureStderr();
  host::TokenStream output = derive(c.derive, *input);
  // Capture ends before the next assertion: an ASSERT that returned with it still on would make
  // the next case's capture abort the run.
  std::string stderr_text = ::testing::internal::GetCapturedStderr();

  // The three trees are `compile_error`, `!` and the group holding the message. An impl left in
  // front of the error would raise the count.
  ASSERT_EQ(output.size(), 3u) << output.to_string();
  EXPECT_TRUE(output[0].is_ident("compile_error"));
  EXPECT_EQ(output[0].span(), offending->span());
  const host::Group* group = output[2].as_group();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->stream().size(), 1u);
  const std::string literal = group->stream()[0].to_string();
  // Compared as source text. Building the expected literal the same way gives both sides the same
  // escapes, which matters for messages with quotes in them, such as those of LEX_ERROR.
  EXPECT_EQ(literal, host::Literal::string(c.message).text());
  // Compares two booleans, so a warning that should not be there fails the case just as a lost one
  // does.
  EXPECT_EQ(stderr_text.find(kWarning) != std::string::npos, c.warns) << stderr_text;
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeriveError, ::testing::ValuesIn(kErrorCases));

// The code written for each field is shown at the first token of its type,
// in every derive and shape of field; nothing else the derive makes is.
TEST(Expand, FieldCodeIsLocatedAtTheFieldType) {
  // In each input the first field's type starts with `u8` and the second's with `Vec`. The lookup
  // below takes the first `u8`, which is therefore the field's type and not the argument of
  // `Vec<u8>`.
  const char* inputs[] = {
      "struct S { a: u8, #[kestrum(with_serde)] b: Vec<u8> }",
      "struct S(u8, Vec<u8>);",
      "enum E { A(u8), B { b: Vec<u8> }, C }",
  };
  for (const char* text : inputs) {
    std::vector<host::SourcePosition> positions;
    auto input = host::TokenStream::from_str_with_positions(text, 1, positions);
    ASSERT_TRUE(input);
    const std::vector<host::Span> fields = {
        host::Span::call_site_located_at(find_token(*input, "u8")->span()),
        host::Span::call_site_located_at(find_token(*input, "Vec")->span())};
    for (DeriveKind kind : kDeriveKinds) {
      SCOPED_TRACE(std::string(text) + " " + std::string(derive_name(kind)));
      const host::TokenStream output = derive(kind, *input);
      ASSERT_TRUE(output[0].is_ident("impl")) << output.to_string();
      std::vector<int> located(fields.size(), 0);
      host::testing::for_each_tree(output, [&](const host::TokenTree& tree) {
        // Tokens with other kinds of span, such as names carried over from the input, are outside
        // this check.
        if (!tree.span().is_location_only()) return;
        const auto field = std::find(fields.begin(), fields.end(), tree.span());
        // Returns from the lambda only: the walk goes on to the next tree, and the end iterator is
        // never used to compute an index.
        ASSERT_NE(field, fields.end()) << "located elsewhere: " << tree.to_string();
        ++located[field - fields.begin()];
      });
      // Asks that both fields have located code without fixing how many tokens, which varies with
      // derive and shape.
      EXPECT_GT(located[0], 0);
      EXPECT_GT(located[1], 0);
    }
  }
}

// Each derive exports what it generated when the compiler runs it, and
// writes nothing inside rust-analyzer's proc-macro server, whose expansions
// follow an editor's unsaved text; the output is the same either way.
TEST(Expand, ExportsUnlessInsideRustAnalyzer) {
  using loomkit::generate::testing::ScopedVariable;
  auto input = host::TokenStream::from_str("struct Point { x: u8 }");
  ASSERT_TRUE(input);
  struct Case {
    const char* name;
    std::optional<std::string> analyzer;  // RUST_ANALYZER_INTERNALS_DO_NOT_USE
    bool exported;
  };
  const Case cases[] = {{"compiler", std::nullopt, true}, {"rust-analyzer", "1", false}};
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree per case, so files exported in the first cannot be mistaken for output of the
    // second. It is declared before the variables and so outlives them.
    loomkit::generate::testing::TempTree tree;
    // `generated` is not made here, so its presence after the loop shows that something was
    // exported.
    tree.make_dirs("crate/target");
    ScopedVariable manifest_dir("CARGO_MANIFEST_DIR", tree.path("crate"));
    ScopedVariable analyzer("RUST_ANALYZER_INTERNALS_DO_NOT_USE", c.analyzer);
    std::string output;
    for (DeriveKind kind : kDeriveKinds) {
      output += derive(kind, *input).to_string();
      const std::string file =
          "crate/target/generated/kestrum/Point_" + std::string(derive_name(kind)) + ".rs";
      EXPECT_EQ(tree.exists(file), c.exported) << file;
    }
    // Also catches an export under an unexpected file name, which the check of each file would
    // miss.
    EXPECT_EQ(tree.exists("crate/target/generated"), c.exported);
    outputs.push_back(output);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Expand, SuccessIsSilentAndWritesNoCompileError) {
  auto input = host::TokenStream::from_str("struct S<T> { t: T }");
  ASSERT_TRUE(input);
  for (DeriveKind kind : kDeriveKinds) {
    ::testing::internal::CaptureStderr();
    host::TokenStream output = derive(kind, *input);
    // Compares the whole captured text, so any output on standard error fails, not just the drop
    // warning.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << derive_name(kind);
    // Stops here on an empty stream, because the next line reads its first token.
    ASSERT_FALSE(output.is_empty());
    EXPECT_TRUE(output[0].is_ident("impl")) << derive_name(kind);
  }
}

}  // namespace
}  // namespace kestrum_derive
