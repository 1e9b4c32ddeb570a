// Runs the kestrum-expand binary as a person or a script would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrum_derive/token_match_test_support.h"

namespace {

using kestrum_derive::testing::read_file;
using kestrum_derive::testing::token_mismatch;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A file of this process's own: ctest runs tests side by side, and other
// checkouts' tests may share the temporary directory.
std::string scratch(const std::string& name) {
  return ::testing::TempDir() + "kestrum_expand." + std::to_string(getpid()) + "." + name;
}

void write_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// `kestrum-expand ARGS`, with CARGO_MANIFEST_DIR unset unless `environment`
// sets it.
Outcome expand(const std::string& args, const std::string& environment = "") {
  const std::string out = scratch("out");
  const std::string err = scratch("err");
  const std::string command = "env -u CARGO_MANIFEST_DIR " + environment + " '" +
                              KESTRUM_EXPAND_PATH + "' " + args + " > '" + out + "' 2> '" + err +
                              "'";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

const std::string kShape = std::string(KESTRUM_SOURCE_DIR) + "/kestrum_derive/testdata/shape";

TEST(KestrumExpand, PrintsBothImplsOfDecode) {
  Outcome run = expand("--derive Decode '" + kShape + ".rs'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto printed = host::TokenStream::from_str(run.out);
  ASSERT_TRUE(printed) << run.out;
  EXPECT_EQ(token_mismatch(*printed, read_file(kShape + ".Decode.expected")), "");
}

TEST(KestrumExpand, FormatKeepsEveryTokenAndBreaksLines) {
  const std::string testdata = std::string(KESTRUM_SOURCE_DIR) + "/kestrum_derive/testdata/";
  for (const char* name : {"shape", "crate_path", "encoder_field", "lifetimes_only", "point"}) {
    for (const char* derive : {"Encode", "Decode"}) {
      const std::string args = std::string("--derive ") + derive + " '" + testdata + name + ".rs'";
      Outcome plain = expand(args);
      Outcome formatted = expand("--format " + args);
      ASSERT_EQ(formatted.status, 0) << formatted.err;
      auto tokens = host::TokenStream::from_str(formatted.out);
      ASSERT_TRUE(tokens) << formatted.out;
      EXPECT_EQ(token_mismatch(*tokens, plain.out), "") << formatted.out;
    }
  }
  // Each impl and each arm starts a line; bodies are indented.
  Outcome shape = expand("--format --derive Decode '" + kShape + ".rs'");
  EXPECT_EQ(shape.out.rfind("impl<T, __Context> ::kestrum::Decode<__Context> for Shape<T>", 0), 0u)
      << shape.out;
  EXPECT_NE(shape.out.find("}\nimpl<'__de"), std::string::npos) << shape.out;
  EXPECT_NE(shape.out.find("\n            0u32 => core::result::Result::Ok(Self::Empty {}),\n"),
            std::string::npos)
      << shape.out;
}

// The layout as rustfmt's: a where clause on lines of its own, a line wider
// than 100 columns broken inside its first parenthesised group, an item a
// line.
TEST(KestrumExpand, FormatBreaksLinesAsRustfmt) {
  Outcome shape = expand("--format --derive Decode '" + kShape + ".rs'");
  ASSERT_EQ(shape.status, 0) << shape.err;
  EXPECT_EQ(shape.out,
            read_file(std::string(KESTRUM_SOURCE_DIR) + "/tools/testdata/shape.Decode.formatted"));

  // A bound nested thousands deep, broken at each level within a limit: no
  // exhausted stack, an output of the input's order of size, the same tokens.
  std::string nested = "u8";
  for (int i = 0; i < 3000; ++i) nested = "(" + nested + ", u16)";
  const std::string file = scratch("nested_bound.rs");
  write_file(file, "#[kestrum(bounds = \"" + nested + ": Sized\")]\nstruct S<T> { a: T }\n");
  Outcome plain = expand("--derive Encode '" + file + "'");
  Outcome formatted = expand("--format --derive Encode '" + file + "'");
  ASSERT_EQ(formatted.status, 0) << formatted.err;
  EXPECT_LT(formatted.out.size(), 2 * plain.out.size());
  auto tokens = host::TokenStream::from_str(formatted.out);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(token_mismatch(*tokens, plain.out), "");
}

TEST(KestrumExpand, ReportsErrorsAtTheirLineAndColumn) {
  const std::string file = scratch("bad_field.rs");
  write_file(file,
             "/// A shape.\n"
             "enum Shape {\n"
             "    Empty,\n"
             "    Circle { #[kestrum(skip)] r: f32 },\n"
             "}\n");
  Outcome run = expand("--derive Encode '" + file + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The derive had opened its impl when the field failed: the generator's
  // drop warning comes first, as it does in the compiler.
  EXPECT_EQ(run.err,
            "WARNING: Generator dropped but the stream is not empty. Please call `.finish()` on "
            "the generator\n" +
                file + ":4:24: error: Unknown field attribute\n");
}

TEST(KestrumExpand, ReadsStandardInput) {
  const std::string empty = scratch("empty.rs");
  write_file(empty, "");
  Outcome run = expand("--derive Encode < '" + empty + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "<stdin>:1:1: error: the input is empty: a derive takes the definition of a struct, an "
            "enum or a union\n");

  const std::string file = scratch("crate.rs");
  write_file(file, "#[kestrum(crate = \"a {\")]\nstruct S;\n");
  run = expand("--derive BorrowDecode < '" + file + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "<stdin>:1:19: error: Invalid code passed to `StreamBuilder::push_parsed`: "
            "PushParseError { error: LexError, code: \"a {\" }\n");
}

// Text that the compiler refuses before it calls a derive is refused so, at
// the token where it stops: the derive never runs, and its messages are for
// what it is handed.
TEST(KestrumExpand, PlacesWhatTheCompilerRefusesBeforeTheDerive) {
  const std::string file = scratch("refused.rs");
  const std::pair<const char*, const char*> kCases[] = {
      {"/// A shape.\nenum Shape {\n    Empty,\n    Circle { r: f32 },\n",
       ":2:12: error: unclosed delimiter: this `{` is never closed"},
      {"struct S {\n    a: (u8, u16,\n}\n",
       ":2:8: error: unclosed delimiter: this `(` is not closed before the `}` at 3:1"},
      {"struct S { a: u8 ) }\n",
       ":1:18: error: unexpected closing delimiter: no `(` is open for this `)`"},
      {"#[kestrum(crate = \"::k)]\nstruct S;\n",
       ":1:19: error: unterminated string: no `\"` closes it"},
      {"pub struct A<T { a: T }\n",
       ":1:16: error: expected `,`, `:`, `=` or `>`, found `{`: the `<` at 1:13 is never closed"},
      {"   \n",
       ":1:1: error: the input is empty: a derive takes the definition of a struct, an enum or a "
       "union"},
  };
  for (const auto& [text, error] : kCases) {
    write_file(file, text);
    for (const char* derive : {"Encode", "Decode"}) {
      Outcome run = expand(std::string("--format --derive ") + derive + " '" + file + "'");
      EXPECT_EQ(run.status, 1) << text;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, file + error + "\n") << text;
    }
  }
}

TEST(KestrumExpand, RejectsBadArguments) {
  for (const char* args :
       {"", "--derive Serialize x.rs", "--derive", "a.rs b.rs --derive Encode"}) {
    Outcome run = expand(args);
    EXPECT_EQ(run.status, 64) << args;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << args;
  }
  Outcome run = expand("--derive Encode /nonexistent/x.rs");
  EXPECT_EQ(run.status, 1);
}

TEST(KestrumExpand, ExportsOnlyWhereTheManifestDirectoryIsSet) {
  const std::string crate = scratch("export_crate");
  ASSERT_EQ(std::system(("rm -rf '" + crate + "' && mkdir -p '" + crate + "/target'").c_str()), 0);
  const std::string exported = crate + "/target/generated/kestrum/Shape_Decode.rs";

  Outcome run = expand("--derive Decode '" + kShape + ".rs'");
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(access(exported.c_str(), F_OK), 0);

  run = expand("--derive Decode '" + kShape + ".rs'", "CARGO_MANIFEST_DIR='" + crate + "'");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(read_file(exported) + "\n", run.out);
}

}  // namespace
