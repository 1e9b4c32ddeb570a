/*
 * Tests the generator's life cycle and its export to disk. The first group builds generators,
 * moves or finishes them, and compares the resulting tokens and whatever reached standard error.
 * The ExportTest fixture then points CARGO_MANIFEST_DIR at directories in a scratch tree and reads
 * back the written file. That variable belongs to the whole process, so the fixture saves it
 * before each test and puts it back afterwards.
 */
#include "loomkit/generate/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/token_test_support.h"
#include "loomkit/generate/generate_test_support.h"
#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {
namespace {

using testing::make_generator;
using testing::native;
using testing::StderrCapture;

// Compared with the whole captured text, so it must match the message byte for byte, including the
// newline that the destructor's format string adds.
constexpr std::string_view kWarning =
    "WARNING: Generator dropped but the stream is not empty. Please call `.finish()` on the "
    "generator\n";

// One impl block in `generator`, so that its stream is not empty.
void emit_block(Generator& generator) { generator.impl_for("Show").finish(); }

TEST(GeneratorTest, TargetNameKeepsSpan) {
  Generator generator(host::Ident("Point", host::Span{7}), std::nullopt, std::nullopt);
  EXPECT_EQ(generator.target_name().text(), "Point");
  EXPECT_EQ(generator.target_name().span(), host::Span{7});
}

// One item exercises every part of the split: an attribute, a lifetime, a bounded type parameter,
// a where-clause and two fields.
TEST(GeneratorTest, IntoGeneratorSplitsAParsedItem) {
  Result<parse::Parse> parse = parse::Parse::create(host::testing::lex(
      "#[kestrum(crate = \"my_crate\")]\n"
      "pub struct Wrapper<'a, T: Clone> where T: Default { pub inner: &'a T, count: u32 }"));
  // Stops the test here on a parse error, before `*parse` is dereferenced.
  ASSERT_TRUE(parse);
  Split split = into_generator(std::move(*parse));
  EXPECT_EQ(split.generator.target_name().text(), "Wrapper");
  ASSERT_TRUE(split.generator.generics());
  // The type's generics are the names alone: the `Clone` bound of `T: Clone` is not among them.
  EXPECT_EQ(split.generator.generics()->type_generics().to_string(), "< 'a , T >");
  ASSERT_TRUE(split.generator.generic_constraints());
  EXPECT_EQ(split.generator.generic_constraints()->constraints.to_string(), "T : Default");
  // Splitting an item generates nothing, so a new generator can be dropped without a warning.
  EXPECT_TRUE(split.generator.stream().is_empty());
  EXPECT_EQ(split.attributes.size(), 1u);
  EXPECT_EQ(split.body.kind, parse::DataType::Struct);
  EXPECT_EQ(split.body.struct_body.fields->struct_fields.size(), 2u);
}

TEST(GeneratorTest, FinishMovesTheBlocksOut) {
  Generator generator = make_generator("Point");
  emit_block(generator);
  emit_block(generator);
  // finish is callable only on an rvalue, hence the std::move. Blocks come out in the order their
  // builders were finished, with no separator token between them.
  EXPECT_EQ(std::move(generator).finish().to_string(),
            "impl Show for Point {} impl Show for Point {}");
}

TEST(GeneratorTest, WarnsOnlyWhenReleasedWithOutput) {
  struct Case {
    const char* name;
    bool emit;
    bool finish;
    std::string_view expected;
  };
  const Case cases[] = {
      {"empty stream", false, false, ""},
      {"finished", true, true, ""},
      {"unfinished", true, false, kWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block so that it is still capturing when the generator is
    // destroyed at that block's closing brace, which is where the warning is printed.
    StderrCapture capture;
    {
      Generator generator = make_generator("Point");
      if (c.emit) emit_block(generator);
      if (c.finish) (void)std::move(generator).finish();
    }
    EXPECT_EQ(capture.text(), c.expected);
  }
}

// Both generators are destroyed inside the capture, so a warning from either one would show up in
// the text.
TEST(GeneratorTest, MovedFromGeneratorDoesNotWarn) {
  StderrCapture capture;
  {
    Generator first = make_generator("Point");
    emit_block(first);
    Generator second(std::move(first));
    // Reading `first` after the move is deliberate: the move constructor puts a fresh
    // StreamBuilder in its place, so its stream is empty rather than unspecified.
    EXPECT_TRUE(first.stream().is_empty());
    (void)std::move(second).finish();
  }
  EXPECT_EQ(capture.text(), "");
}

// The generator records 0 uncaught exceptions when made. The abort then destroys it during
// unwinding, when the count is 1, so the destructor returns early although a block is still in the
// stream. The handler runs after that, and the capture is read last.
TEST(GeneratorTest, NoWarningWhileAnAbortUnwinds) {
  StderrCapture capture;
  try {
    Generator generator = make_generator("Point");
    emit_block(generator);
    host::abort_expansion("boom");
  } catch (const host::Abort& abort) {
    EXPECT_EQ(abort.message(), "boom");
  }
  EXPECT_EQ(capture.text(), "");
}

// ---------------------------------------------------------------------------
// export_to_file: where it takes the directory from and what it writes; the
// file system work has its own tests beside export_file.

#ifdef _WIN32
void set_manifest_dir_variable(const std::wstring& value) {
  _wputenv_s(L"CARGO_MANIFEST_DIR", value.c_str());
}
void set_manifest_dir_variable(const std::string& utf8) {
  // Converts to the wide form and calls the overload above, so non-ASCII paths do not pass through
  // the process's narrow code page.
  set_manifest_dir_variable(native(utf8).wstring());
}
// On Windows, setting an empty value removes the variable.
void unset_manifest_dir_variable() { _wputenv_s(L"CARGO_MANIFEST_DIR", L""); }
#else
void set_manifest_dir_variable(const std::string& value) {
  // The last argument, 1, replaces a value that is already set.
  setenv("CARGO_MANIFEST_DIR", value.c_str(), 1);
}
void unset_manifest_dir_variable() { unsetenv("CARGO_MANIFEST_DIR"); }
#endif

// Gives each test a scratch tree with a `crate` directory and a generator for `Point` that already
// holds one block. SetUp makes no `target` directory, so a test that wants one adds it.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the pointer from getenv may not survive a later change
    // to the environment. A null result leaves `saved_` empty, which TearDown takes as a variable
    // that was not set.
    if (const char* saved = std::getenv("CARGO_MANIFEST_DIR")) saved_ = saved;
    tree_.make_dirs("crate");
    emit_block(generator_);
  }
  void TearDown() override {
    if (saved_) {
      set_manifest_dir_variable(*saved_);
    } else {
      unset_manifest_dir_variable();
    }
    (void)std::move(generator_).finish();
  }

  void set_manifest_dir(const std::string& path) { set_manifest_dir_variable(path); }
  bool export_point() { return generator_.export_to_file("kestrum", "Encode"); }

  std::optional<std::string> saved_;
  testing::TempTree tree_;
  Generator generator_ = make_generator("Point");
};

TEST_F(ExportTest, UnsetVariableWritesNothing) {
  // The target directory exists here, so the missing variable is what makes the export return
  // false.
  tree_.make_dirs("crate/target");
  unset_manifest_dir_variable();
  EXPECT_FALSE(export_point());
  EXPECT_FALSE(tree_.exists("crate/target/generated"));
}

TEST_F(ExportTest, InvalidUtf8VariableWritesNothing) {
  tree_.make_dirs("crate/target");
#ifdef _WIN32
  // Windows keeps the environment as UTF-16: a lone surrogate is what no
  // UTF-8 can hold.
  set_manifest_dir_variable(native(tree_.path("crate/")).wstring() + L"\xD800");
  EXPECT_FALSE(export_point());
#else
  // The byte 0xFF occurs in no valid UTF-8 text.
  set_manifest_dir(tree_.path("crate/\xff"));
  EXPECT_FALSE(export_point());
  set_manifest_dir(tree_.path("crate/\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(export_point());
#endif
}

// A manifest directory outside ASCII, and on Windows the forms its paths
// take: backslashes, forward slashes and both mixed after the drive letter
// (the scratch directory has one).
TEST_F(ExportTest, WritesUnderAnyFormOfTheManifestPath) {
  const std::string name = "cr\xc3\xa4te \xe2\x98\x83";
  const std::string crate = tree_.path(name);
  tree_.make_dirs(name + "/target");
  // The trailing separator is a case of its own: both forms have to lead to the same output file.
  std::vector<std::string> forms = {crate, crate + "/"};
#ifdef _WIN32
  // The backslash and slash forms below are only meaningful for a path with a drive letter.
  ASSERT_EQ(crate[1], ':') << crate;
  std::string backslashes = crate;
  std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
  std::string slashes = crate;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  forms.insert(forms.end(), {backslashes, backslashes + "\\", slashes});
#endif
  for (const std::string& form : forms) {
    std::error_code error;
    // Removes the previous form's output, so that a file left by an earlier pass cannot satisfy
    // the check. The error_code overload keeps the first pass, where there is nothing to remove,
    // from throwing.
    std::filesystem::remove_all(native(crate + "/target/generated"), error);
    set_manifest_dir(form);
    EXPECT_TRUE(export_point()) << form;
    EXPECT_EQ(tree_.read_file(name + "/target/generated/kestrum/Point_Encode.rs"),
              generator_.stream().to_string())
        << form;
  }
}

TEST_F(ExportTest, WritesTheStreamAsTypeUnderscorePostfix) {
  tree_.make_dirs("crate/target");
  set_manifest_dir(tree_.path("crate"));
  EXPECT_TRUE(export_point());
  // Taken before finish, which empties the stream. The last check then shows that exporting left
  // the output in place for finish to return.
  const std::string text = generator_.stream().to_string();
  EXPECT_EQ(tree_.read_file("crate/target/generated/kestrum/Point_Encode.rs"), text);
  EXPECT_EQ(std::move(generator_).finish().to_string(), text);
}

}  // namespace
}  // namespace loomkit::generate
