// The export's file system work, in a fresh directory tree per test.
#include "loomkit/generate/export_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "loomkit/generate/generate_test_support.h"

namespace loomkit::generate {
namespace {

using testing::native;

constexpr char kText[] = "impl Show for Point {}";

class ExportFile : public ::testing::Test {
 protected:
  // Exports kText as Point_Encode.rs from the manifest directory `crate`.
  bool export_point(const std::string& crate = "crate") {
    return export_file(tree_.path(crate), "kestrum", "Point_Encode.rs", kText);
  }
  // What the export left under `dir` ("" for the root).
  std::string exported_under(const std::string& dir) {
    const std::string file = "target/generated/kestrum/Point_Encode.rs";
    return tree_.read_file(dir.empty() ? file : dir + "/" + file);
  }

  testing::TempTree tree_;
};

TEST_F(ExportFile, WritesUnderTheManifestDirsTargetAndReplacesEarlierFiles) {
  tree_.make_dirs("crate/target");
  tree_.make_dirs("target");
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under("crate"), kText);
  EXPECT_FALSE(tree_.exists("target/generated"));

  tree_.make_file("crate/target/generated/kestrum/Point_Encode.rs",
                  "an older and much longer export that must not survive");
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under("crate"), kText);
}

// An earlier file is rewritten in place (or kept when it already holds the
// text), so each case must end holding exactly the new text.
TEST_F(ExportFile, EarlierFileEndsHoldingExactlyTheText) {
  tree_.make_dirs("crate/target/generated/kestrum");
  const std::string text = kText;
  std::string same_length_other = text;
  same_length_other.back() = '#';
  const std::string earlier[] = {"",          text.substr(0, text.size() / 2),
                                 text + text, same_length_other,
                                 text,        std::string(10000, 'x')};
  for (const std::string& before : earlier) {
    tree_.make_file("crate/target/generated/kestrum/Point_Encode.rs", before);
    EXPECT_TRUE(export_point());
    EXPECT_EQ(exported_under("crate"), text) << "earlier: " << before.size() << " bytes";
  }
}

TEST_F(ExportFile, FindsTargetInAParentAndAcceptsAnyEntryKind) {
  tree_.make_dirs("target");
  tree_.make_dirs("crate");
  EXPECT_TRUE(export_point("crate/"));  // a trailing slash names the same directory
  EXPECT_EQ(exported_under(""), kText);

#ifndef _WIN32  // where making a symbolic link needs a privilege
  // A symbolic link to a directory is followed.
  tree_.make_dirs("elsewhere");
  std::filesystem::create_directory_symlink(native(tree_.path("elsewhere")),
                                            native(tree_.path("crate/target")));
  EXPECT_TRUE(export_point());
  EXPECT_EQ(tree_.read_file("elsewhere/generated/kestrum/Point_Encode.rs"), kText);
#endif
}

TEST_F(ExportFile, DirectoryThatCannotBeCreatedStopsTheSearch) {
  tree_.make_dirs("target");
  tree_.make_dirs("crate");
  tree_.make_file("crate/target", "a file, so nothing can be created inside it");
  EXPECT_FALSE(export_point());
  EXPECT_FALSE(tree_.exists("target/generated"));
}

TEST_F(ExportFile, FileThatCannotBeCreatedContinuesUpward) {
  tree_.make_dirs("target");
  tree_.make_dirs("crate/target/generated/kestrum/Point_Encode.rs");  // a directory
  EXPECT_TRUE(export_point());
  EXPECT_EQ(exported_under(""), kText);
}

}  // namespace
}  // namespace loomkit::generate
