// Runs the kestrum-expand binary as a person or a script would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tools/tool_test_support.h"

namespace {

using kestrum_derive::testing::token_mismatch;
using kestrum_expand::testing::Outcome;
using kestrum_expand::testing::read_file;
using kestrum_expand::testing::run_command;
using kestrum_expand::testing::scratch;
using kestrum_expand::testing::write_file;

// `kestrum-expand ARGS`, with CARGO_MANIFEST_DIR unset unless `environment`
// sets it.
Outcome expand(const std::string& args, const std::string& environment = "") {
  // `env` takes its words in order, so the variable is unset first and an assignment in
  // `environment` can set it again. A value inherited from the caller's shell would make the tool
  // export files, as the last test shows. ARGS go in unquoted: callers quote their own paths and
  // may add a redirection such as `< 'file'`.
  return run_command("env -u CARGO_MANIFEST_DIR " + environment + " '" + KESTRUM_EXPAND_PATH +
                     "' " + args);
}

// A stem and not a file: `.rs` gives the source, `.Decode.expected` the golden output.
const std::string kShape = std::string(KESTRUM_SOURCE_DIR) + "/kestrum_derive/testdata/shape";

TEST(KestrumExpand, PrintsBothImplsOfDecode) {
  Outcome run = expand("--derive Decode '" + kShape + ".rs'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The golden file is compared token by token, so its spacing and line breaks do not matter.
  // token_mismatch gives "" when the two agree.
  auto printed = host::TokenStream::from_str(run.out);
  ASSERT_TRUE(printed) << run.out;
  EXPECT_EQ(token_mismatch(*printed, read_file(kShape + ".Decode.expected")), "");
}

TEST(KestrumExpand, FormatKeepsEveryTokenAndBreaksLines) {
  const std::string testdata = std::string(KESTRUM_SOURCE_DIR) + "/kestrum_derive/testdata/";
  for (const char* name : {"shape", "crate_path", "encoder_field", "lifetimes_only", "point",
                           "deprecated", "packed_header"}) {
    for (const char* derive : {"Encode", "Decode"}) {
      const std::string args = std::string("--derive ") + derive + " '" + testdata + name + ".rs'";
      Outcome plain = expand(args);
      Outcome formatted = expand("--format " + args);
      ASSERT_EQ(formatted.status, 0) << formatted.err;
      auto tokens = host::TokenStream::from_str(formatted.out);
      ASSERT_TRUE(tokens) << formatted.out;
      // Formatting may change the whitespace and nothing else. The plain run serves as the
      // reference, so these sources need no formatted golden files.
      EXPECT_EQ(token_mismatch(*tokens, plain.out), "") << formatted.out;
    }
  }
  // Each impl and each arm starts a line; bodies are indented.
  Outcome shape = expand("--format --derive Decode '" + kShape + ".rs'");
  // rfind with a start of 0 can match nowhere but at the front of the text, so comparing its
  // result with 0 tests a prefix without searching the rest.
  EXPECT_EQ(shape.out.rfind("impl<T, __Context> ::kestrum::Decode<__Context> for Shape<T>", 0), 0u)
      << shape.out;
  EXPECT_NE(shape.out.find("}\nimpl<'__de"), std::string::npos) << shape.out;
  // An outer attribute has its own line above the impl.
  Outcome deprecated = expand("--format --derive Encode '" + testdata + "deprecated.rs'");
  EXPECT_EQ(deprecated.out.rfind("#[allow(deprecated)]\nimpl ::kestrum::Encode for Kind {\n", 0),
            0u)
      << deprecated.out;
  // The newline and the twelve spaces pin the arm's depth as well as its place at the start of a
  // line.
  EXPECT_NE(shape.out.find("\n            0u32 => core::result::Result::Ok(Self::Empty {}),\n"),
            std::string::npos)
      << shape.out;
}

// The layout as rustfmt's: a where clause on lines of its own; a line wider
// than 100 columns broken inside its first parenthesised group, an item a
// line, or in generic arguments where that group starts past the width; an
// impl header before `for`, then a generic parameter a line.
TEST(KestrumExpand, FormatBreaksLinesAsRustfmt) {
  const std::string source_dir = KESTRUM_SOURCE_DIR;
  const std::pair<std::string, const char*> kGoldens[] = {
      {kShape + ".rs", "shape.Decode.formatted"},
      {source_dir + "/kestrum_derive/testdata/mixed_generics.rs",
       "mixed_generics.Decode.formatted"},
      {source_dir + "/tools/testdata/long_header.rs", "long_header.Decode.formatted"},
      {source_dir + "/tools/testdata/long_crate_path.rs", "long_crate_path.Decode.formatted"},
  };
  for (const auto& [source, golden] : kGoldens) {
    Outcome run = expand("--format --derive Decode '" + source + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // The layout itself is under test here, so text is compared with text, down to the last space.
    // A change to the formatter's width or indentation calls for new golden files.
    EXPECT_EQ(run.out, read_file(source_dir + "/tools/testdata/" + golden)) << golden;
  }

  // A bound nested thousands deep, broken at each level within a limit: no
  // exhausted stack, an output of the input's order of size, the same tokens.
  std::string nested = "u8";
  // The tuple grows outwards from `u8`: the first pass gives `(u8, u16)`, the second `((u8, u16),
  // u16)`. Each adds seven characters, so 3,000 passes make a type of 21,002.
  for (int i = 0; i < 3000; ++i) nested = "(" + nested + ", u16)";
  const std::string file = scratch("nested_bound.rs");
  write_file(file, "#[kestrum(bounds = \"" + nested + ": Sized\")]\nstruct S<T> { a: T }\n");
  Outcome plain = expand("--derive Encode '" + file + "'");
  Outcome formatted = expand("--format --derive Encode '" + file + "'");
  ASSERT_EQ(formatted.status, 0) << formatted.err;
  // Indentation is what could outgrow the input. Four more spaces at each of 3,000 levels, one
  // line a level, would come to some 18 million characters, against the 21,000 or so of the type.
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
  // The error below is placed at 4:24, which is the word `skip` itself, not the `#` of its
  // attribute at column 14 nor the field after it.
  Outcome run = expand("--derive Encode '" + file + "'");
  EXPECT_EQ(run.status, 1);
  // The impl begun before the failure must not reach standard output, where it could be taken for
  // a whole one.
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
  // With no file named, the input comes from the redirection and errors carry `<stdin>` in place
  // of a path.
  Outcome run = expand("--derive Encode < '" + empty + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "<stdin>:1:1: error: the input is empty: a derive takes the definition of a struct, an "
            "enum or a union\n");

  // The file itself lexes, as `a {` stands inside a string, so the derive does run and fails when
  // it parses the string's content. Column 19 is the opening quote: the error is placed at the
  // string as a whole, not at the brace within it.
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
  // The errors start at the colon because the scratch path is put in front when they are compared.
  // An unclosed delimiter is placed where it opens: for `enum Shape {` that is the `{` at 2:12,
  // not the end of the file where the `}` is missed.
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
      // The whole of standard error is compared, for both derives alike. That also shows that no
      // derive had begun an impl, since the generator's drop warning would then stand in front of
      // the error.
      EXPECT_EQ(run.err, file + error + "\n") << text;
    }
  }
}

TEST(KestrumExpand, RejectsBadArguments) {
  // The files named here need not exist, because arguments are checked before any input is read.
  // In `a.rs b.rs --derive Encode` parsing ends at `b.rs` and does not get to the option.
  const std::pair<const char*, const char*> kCases[] = {
      {"--derive Serialize x.rs",
       "unknown derive Serialize: expected Encode, Decode or BorrowDecode"},
      {"--derive encode x.rs", "unknown derive encode: expected Encode, Decode or BorrowDecode"},
      {"--derive", "--derive takes Encode, Decode or BorrowDecode"},
      {"x.rs --item", "--item takes the name of an item"},
      {"a.rs b.rs --derive Encode", "one file at most, not also b.rs"},
      {"--verbose a.rs", "unknown option --verbose"},
  };
  for (const auto& [args, message] : kCases) {
    Outcome run = expand(args);
    EXPECT_EQ(run.status, 64) << args;
    // Only the message and the start of the usage text are compared, so options can be added to
    // the usage line without a change here.
    EXPECT_EQ(run.err.rfind(std::string("kestrum-expand: ") + message + "\nusage:", 0), 0u)
        << args << ": " << run.err;
  }
  // A file that cannot be read is a failed run and not a usage error: the status is 1, not 64.
  Outcome run = expand("--derive Encode /nonexistent/x.rs");
  EXPECT_EQ(run.status, 1);
}

TEST(KestrumExpand, HelpNamesEveryOptionAndExitsZero) {
  Outcome run = expand("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("usage: kestrum-expand ", 0), 0u) << run.out;
  for (const char* option : {"--derive", "--item", "--format", "--help", "--version"}) {
    // The newline and two spaces find the option's own line in the help's list; the bracketed
    // mention in the usage line does not match.
    EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
  run = expand("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("kestrum-expand ", 0), 0u) << run.out;
  // The fallback version `unknown` has no dot, so this fails when the build passes no version to
  // the tool.
  EXPECT_NE(run.out.find('.'), std::string::npos) << run.out;  // `0.1.0`
}

// A source file as users have them: the derived items' impls come out in
// file order, each under its comment line, the same as a run on the item
// alone; the rest is passed over.
TEST(KestrumExpand, ExpandsEveryDerivedItemOfAFile) {
  const std::string file = scratch("model.rs");
  // Shape's source is read in below a derive line, so its impls can be checked against those of
  // shape.rs alone. Its two derives are named by path and Point's by its bare name. Around them
  // stand things to pass over: a type with other derives, an impl, a macro and a constant with
  // braces of their own.
  write_file(file,
             "//! The model.\n"
             "use kestrum::{Decode, Encode};\n"
             "use std::collections::BTreeMap;\n"
             "\n"
             "/// A shape.\n"
             "#[derive(Debug, Clone, kestrum::Encode, ::kestrum::Decode)]\n" +
                 read_file(kShape + ".rs") +
                 "\n"
                 "#[derive(Debug)]\n"
                 "pub struct Plain(u8);\n"
                 "\n"
                 "impl<T> Shape<T> {\n"
                 "    pub fn empty() -> Self { Shape::Empty }\n"
                 "}\n"
                 "\n"
                 "macro_rules! id { ($x:expr) => { $x }; }\n"
                 "const LIMIT: Limit = Limit { n: 3 };\n"
                 "\n"
                 "#[derive(Encode)]\n"
                 "pub struct Point { x: i32, y: i32 }\n");
  Outcome run = expand("'" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string comments[] = {"// Shape: derive(Encode)\n", "\n// Shape: derive(Decode)\n",
                                  "\n// Point: derive(Encode)\n"};
  const std::string point = scratch("point.rs");
  write_file(point, "pub struct Point { x: i32, y: i32 }\n");
  const std::string alone[] = {expand("--derive Encode '" + kShape + ".rs'").out,
                               read_file(kShape + ".Decode.expected"),
                               expand("--derive Encode '" + point + "'").out};
  std::size_t at = 0;
  // The output is walked from front to back: a comment line, then one line with that derive's
  // impls, as unformatted output has no breaks within it. Afterwards `at` is just past the
  // newline, at the blank line with which the second and third of `comments` begin.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(run.out.compare(at, comments[i].size(), comments[i]), 0) << run.out;
    at += comments[i].size();
    const std::size_t end = run.out.find("\n", at);
    const auto impls = host::TokenStream::from_str(run.out.substr(at, end - at));
    ASSERT_TRUE(impls);
    EXPECT_EQ(token_mismatch(*impls, alone[i]), "") << i;
    at = end + 1;
  }
  // Nothing may be left over, such as output for `Plain`.
  EXPECT_EQ(at, run.out.size());

  // --item picks one; with --derive, whatever the item derives.
  run = expand("--item Point --derive Decode '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("// Point: derive(Decode)\nimpl < __Context > :: kestrum :: Decode", 0),
            0u)
      << run.out;
  // Standard input, named `-` or not.
  for (const char* args : {"- < ", "--format < "}) {
    run = expand(args + ("'" + file + "'"));
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out.rfind("// Shape: derive(Encode)\n", 0), 0u) << args;
  }
}

// An error in one item leaves the others' impls printed: each error at its
// place in the file, the exit status 1.
TEST(KestrumExpand, ReportsEachItemsErrorAndGoesOn) {
  const std::string file = scratch("errors.rs");
  write_file(file,
             "use kestrum::Encode;\n"
             "#[derive(Encode)]\n"
             "pub struct A<T { a: T }\n"
             "#[derive(Encode)]\n"
             "enum B { X(#[kestrum(nope)] u8) }\n"
             "#[derive(Encode)]\n"
             "fn c() {}\n"
             "#[derive(kestrum::Encode)]\n"
             "struct D;\n");
  Outcome run = expand("'" + file + "'");
  // D comes last and succeeds, yet the status stays that of the earlier failures.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("// D: derive(Encode)\nimpl :: kestrum :: Encode for D ", 0), 0u)
      << run.out;
  // The three errors must stand together and in file order, while the search leaves room for other
  // text around them. Places are counted in the file and not in the item: the unclosed generics of
  // `A` are at 3:16, though the item has one line.
  EXPECT_NE(run.err.find(file +
                         ":3:16: error: expected `,`, `:`, `=` or `>`, found `{`: the `<` at 3:13 "
                         "is never closed\n" +
                         file + ":5:22: error: Unknown field attribute\n" + file +
                         ":7:1: error: `derive` may only be applied to a struct, an enum or a "
                         "union, not to `fn`\n"),
            std::string::npos)
      << run.err;

  // The cases a file used to be refused for, and items in modules.
  const std::pair<const char*, const char*> kFiles[] = {
      {"use kestrum::Encode;\n#[derive(Encode)] pub struct A { x: u8 }\n", "A: derive(Encode) "},
      {"#[derive(Encode)] struct A;\n#[derive(Encode)] struct B;\n",
       "A: derive(Encode) B: derive(Encode) "},
      {"mod a { #[derive(Decode)] struct A; mod b { #[derive(Encode)] enum B {} } }\n"
       "#[derive(BorrowDecode)] struct C;\n",
       "a::A: derive(Decode) a::b::B: derive(Encode) C: derive(BorrowDecode) "},
  };
  for (const auto& [text, comments] : kFiles) {
    write_file(file, text);
    run = expand("'" + file + "'");
    EXPECT_EQ(run.status, 0) << text << run.err;
    std::string shown;
    // Goes from line start to line start and stops when the last newline brings `at` to the size
    // of the output, so it needs an output that ends in a newline.
    for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
      if (run.out.compare(at, 3, "// ") == 0) {
        shown += run.out.substr(at + 3, run.out.find('\n', at) - at - 3) + " ";
      }
    }
    EXPECT_EQ(shown, comments) << run.out;
  }
  // `--item` can fail in two ways, with a message for each: the item is there but derives nothing
  // of kestrum's, so a derive has to be named, or the file has no such item.
  write_file(file, "struct A;\n");
  run = expand("--item A '" + file + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            file +
                ":1:1: error: `A` derives none of Encode, Decode or BorrowDecode: name one "
                "with --derive\n");
  run = expand("--item B '" + file + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, file + ":1:1: error: the file defines no item named `B`\n");
}

TEST(KestrumExpand, ExportsOnlyWhereTheManifestDirectoryIsSet) {
  const std::string crate = scratch("export_crate");
  // A directory left by an earlier run could still hold the exported file, and the first run below
  // must find none. `target` is made beforehand; the directories under it are left to the tool.
  ASSERT_EQ(std::system(("rm -rf '" + crate + "' && mkdir -p '" + crate + "/target'").c_str()), 0);
  const std::string exported = crate + "/target/generated/kestrum/Shape_Decode.rs";

  Outcome run = expand("--derive Decode '" + kShape + ".rs'");
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(access(exported.c_str(), F_OK), 0);

  run = expand("--derive Decode '" + kShape + ".rs'", "CARGO_MANIFEST_DIR='" + crate + "'");
  ASSERT_EQ(run.status, 0);
  // The exported file holds the same text as the output, less the newline that ends the printed
  // impls.
  EXPECT_EQ(read_file(exported) + "\n", run.out);
}

}  // namespace
