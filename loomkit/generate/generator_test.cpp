#include "loomkit/generate/generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "loomkit/generate/generate_test_support.h"
#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {
namespace {

using testing::make_generator;
using testing::StderrCapture;

constexpr std::string_view kWarning =
    "WARNING: Generator dropped but the stream is not empty. Please call `.finish()` on the "
    "generator\n";

// One impl block in `generator`, so that its stream is not empty.
void emit_block(Generator& generator) { generator.impl_for("Show"); }

TEST(GeneratorTest, TargetNameKeepsSpan) {
  Generator generator(host::Ident("Point", host::Span{7}), std::nullopt, std::nullopt);
  EXPECT_EQ(generator.target_name().text(), "Point");
  EXPECT_EQ(generator.target_name().span(), host::Span{7});
}

TEST(GeneratorTest, FinishMovesTheBlocksOut) {
  Generator generator = make_generator("Point");
  emit_block(generator);
  emit_block(generator);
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
    StderrCapture capture;
    {
      Generator generator = make_generator("Point");
      if (c.emit) emit_block(generator);
      if (c.finish) (void)std::move(generator).finish();
    }
    EXPECT_EQ(capture.text(), c.expected);
  }
}

TEST(GeneratorTest, MovedFromGeneratorDoesNotWarn) {
  StderrCapture capture;
  {
    Generator first = make_generator("Point");
    emit_block(first);
    Generator second(std::move(first));
    EXPECT_TRUE(first.stream().is_empty());
    (void)std::move(second).finish();
  }
  EXPECT_EQ(capture.text(), "");
}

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
// export_to_file, in a fresh directory tree per test.

std::string read_file(const std::string& path) {
  std::string out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char chunk[256];
  std::size_t read;
  while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.append(chunk, read);
  std::fclose(file);
  return out;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void make_dirs(const std::string& path) {
  ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0) << path;
}

void make_file(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* saved = std::getenv("CARGO_MANIFEST_DIR")) saved_ = saved;
    char pattern[] = "/tmp/kestrum_export_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    make_dirs(root_ + "/crate");
    emit_block(generator_);
  }
  void TearDown() override {
    if (saved_) {
      setenv("CARGO_MANIFEST_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("CARGO_MANIFEST_DIR");
    }
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
    (void)std::move(generator_).finish();
  }

  void set_manifest_dir(const std::string& path) { setenv("CARGO_MANIFEST_DIR", path.c_str(), 1); }
  bool export_point() { return generator_.export_to_file("kestrum", "Encode"); }
  std::string exported_under(const std::string& dir) {
    return read_file(dir + "/target/generated/kestrum/Point_Encode.rs");
  }

  std::optional<std::string> saved_;
  std::string root_;
  Generator generator_ = make_generator("Point");
};

TEST_F(ExportTest, UnsetVariableWritesNothing) {
  make_dirs(root_ + "/crate/target");
  unsetenv("CARGO_MANIFEST_DIR");
  EXPECT_FALSE(export_point());
  EXPECT_FALSE(exists(root_ + "/crate/target/generated"));
}

TEST_F(ExportTest, InvalidUtf8VariableWritesNothing) {
  make_dirs(root_ + "/crate/target");
  set_manifest_dir(root_ + "/crate/\xff");
  EXPECT_FALSE(export_point());
  set_manifest_dir(root_ + "/crate/\xed\xa0\x80");  // an encoded surrogate
  EXPECT_FALSE(export_point());
}

TEST_F(ExportTest, WritesUnderTheManifestDirsTargetAndReplacesEarlierFiles) {
  make_dirs(root_ + "/crate/target");
  make_dirs(root_ + "/target");
  set_manifest_dir(root_ + "/crate");
  EXPECT_TRUE(export_point());
  const std::string text = generator_.stream().to_string();
  EXPECT_EQ(exported_under(root_ + "/crate"), text);
  EXPECT_FALSE(exists(root_ + "/target/generated"));

  make_file(root_ + "/crate/target/generated/kestrum/Point_Encode.rs",
            "an older and much longer export that must not survive");
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under(root_ + "/crate"), text);
  EXPECT_EQ(std::move(generator_).finish().to_string(), text);
}

// An earlier file is rewritten in place (or kept when it already holds the
// text), so each case must end holding exactly the new text.
TEST_F(ExportTest, EarlierFileEndsHoldingExactlyTheText) {
  make_dirs(root_ + "/crate/target/generated/kestrum");
  set_manifest_dir(root_ + "/crate");
  const std::string text = generator_.stream().to_string();
  std::string same_length_other = text;
  same_length_other.back() = '#';
  const std::string earlier[] = {"",          text.substr(0, text.size() / 2),
                                 text + text, same_length_other,
                                 text,        std::string(10000, 'x')};
  for (const std::string& before : earlier) {
    make_file(root_ + "/crate/target/generated/kestrum/Point_Encode.rs", before);
    EXPECT_TRUE(export_point());
    EXPECT_EQ(exported_under(root_ + "/crate"), text) << "earlier: " << before.size() << " bytes";
  }
}

TEST_F(ExportTest, FindsTargetInAParentAndAcceptsAnyEntryKind) {
  make_dirs(root_ + "/target");
  set_manifest_dir(root_ + "/crate/");  // a trailing slash names the same directory
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under(root_), generator_.stream().to_string());

  // A symbolic link to a directory is followed.
  make_dirs(root_ + "/elsewhere");
  ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/crate/target").c_str()), 0);
  EXPECT_TRUE(export_point());
  EXPECT_EQ(read_file(root_ + "/elsewhere/generated/kestrum/Point_Encode.rs"),
            generator_.stream().to_string());
}

TEST_F(ExportTest, DirectoryThatCannotBeCreatedStopsTheSearch) {
  make_dirs(root_ + "/target");
  make_file(root_ + "/crate/target", "a file, so nothing can be created inside it");
  set_manifest_dir(root_ + "/crate");
  EXPECT_FALSE(export_point());
  EXPECT_FALSE(exists(root_ + "/target/generated"));
}

TEST_F(ExportTest, FileThatCannotBeCreatedContinuesUpward) {
  make_dirs(root_ + "/target");
  make_dirs(root_ + "/crate/target/generated/kestrum/Point_Encode.rs");  // a directory
  set_manifest_dir(root_ + "/crate");
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under(root_), generator_.stream().to_string());
}

}  // namespace
}  // namespace loomkit::generate
