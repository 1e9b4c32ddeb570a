#include "loomkit/generate/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Paths are UTF-8, as the export takes them; on Windows they reach the file
// system as UTF-16.
std::filesystem::path native(const std::string& path) { return std::filesystem::u8path(path); }

std::string read_file(const std::string& path) {
  std::ifstream in(native(path), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(native(path), error);
}

void make_dirs(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(native(path), error);
  ASSERT_TRUE(std::filesystem::is_directory(native(path))) << path;
}

void make_file(const std::string& path, std::string_view text) {
  std::ofstream out(native(path), std::ios::binary);
  ASSERT_TRUE(out) << path;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

#ifdef _WIN32
void set_manifest_dir_variable(const std::wstring& value) {
  _wputenv_s(L"CARGO_MANIFEST_DIR", value.c_str());
}
void set_manifest_dir_variable(const std::string& utf8) {
  set_manifest_dir_variable(native(utf8).wstring());
}
void unset_manifest_dir_variable() { _wputenv_s(L"CARGO_MANIFEST_DIR", L""); }
#else
void set_manifest_dir_variable(const std::string& value) {
  setenv("CARGO_MANIFEST_DIR", value.c_str(), 1);
}
void unset_manifest_dir_variable() { unsetenv("CARGO_MANIFEST_DIR"); }
#endif

// A new directory of its own under the system's temporary directory.
std::string make_scratch_root() {
  const auto base = std::filesystem::temp_directory_path();
  for (auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();; ++stamp) {
    const auto dir = base / ("kestrum_export_" + std::to_string(stamp));
    if (std::filesystem::create_directory(dir)) return dir.u8string();
  }
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* saved = std::getenv("CARGO_MANIFEST_DIR")) saved_ = saved;
    root_ = make_scratch_root();
    make_dirs(root_ + "/crate");
    emit_block(generator_);
  }
  void TearDown() override {
    if (saved_) {
      set_manifest_dir_variable(*saved_);
    } else {
      unset_manifest_dir_variable();
    }
    std::error_code error;
    std::filesystem::remove_all(native(root_), error);
    (void)std::move(generator_).finish();
  }

  void set_manifest_dir(const std::string& path) { set_manifest_dir_variable(path); }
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
  unset_manifest_dir_variable();
  EXPECT_FALSE(export_point());
  EXPECT_FALSE(exists(root_ + "/crate/target/generated"));
}

TEST_F(ExportTest, InvalidUtf8VariableWritesNothing) {
  make_dirs(root_ + "/crate/target");
#ifdef _WIN32
  // Windows keeps the environment as UTF-16: a lone surrogate is what no
  // UTF-8 can hold.
  set_manifest_dir_variable(native(root_ + "/crate/").wstring() + L"\xD800");
  EXPECT_FALSE(export_point());
#else
  set_manifest_dir(root_ + "/crate/\xff");
  EXPECT_FALSE(export_point());
  set_manifest_dir(root_ + "/crate/\xed\xa0\x80");  // an encoded surrogate
  EXPECT_FALSE(export_point());
#endif
}

// A manifest directory outside ASCII, and on Windows the forms its paths
// take: backslashes, forward slashes and both mixed after the drive letter
// (the scratch directory has one).
TEST_F(ExportTest, WritesUnderAnyFormOfTheManifestPath) {
  const std::string crate = root_ + "/cr\xc3\xa4te \xe2\x98\x83";
  make_dirs(crate + "/target");
  std::vector<std::string> forms = {crate, crate + "/"};
#ifdef _WIN32
  ASSERT_EQ(root_[1], ':') << root_;
  std::string backslashes = crate;
  std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
  std::string slashes = crate;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  forms.insert(forms.end(), {backslashes, backslashes + "\\", slashes});
#endif
  for (const std::string& form : forms) {
    std::error_code error;
    std::filesystem::remove_all(native(crate + "/target/generated"), error);
    set_manifest_dir(form);
    EXPECT_TRUE(export_point()) << form;
    EXPECT_EQ(exported_under(crate), generator_.stream().to_string()) << form;
  }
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

#ifndef _WIN32  // where making a symbolic link needs a privilege
  // A symbolic link to a directory is followed.
  make_dirs(root_ + "/elsewhere");
  std::filesystem::create_directory_symlink(native(root_ + "/elsewhere"),
                                            native(root_ + "/crate/target"));
  EXPECT_TRUE(export_point());
  EXPECT_EQ(read_file(root_ + "/elsewhere/generated/kestrum/Point_Encode.rs"),
            generator_.stream().to_string());
#endif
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
