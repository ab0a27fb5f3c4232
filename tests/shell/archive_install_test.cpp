#include "shell/archive_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

// What a folder holds: relative file name -> content.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = test::readFile(entry.path().string());
    }
  }
  return files;
}

const std::map<std::string, std::string> kLive = {{"index.html", "v1"}, {"js/main.js", "main v1"}};

class ArchiveInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, body] : kLive) {
      fs::create_directories(fs::path(live()).append(name).parent_path());
      test::writeFile(live() + "/" + name, body);
    }
  }
  std::string live() const { return root.file("game"); }
  std::string archive() const { return root.file("update.zip"); }
  test::TempDir root;
};

// A package adds and replaces files; the folder keeps what it does not name.
TEST_F(ArchiveInstallTest, AGoodPackageIsSwappedInOverTheFolder) {
  ASSERT_TRUE(test::writeZip(archive(), {{"index.html", "v2"}, {"img/new.png", "png"}}));
  ASSERT_TRUE(installArchiveOverFolder(archive(), live()));
  EXPECT_EQ(contents(live()), (std::map<std::string, std::string>{
                                  {"index.html", "v2"}, {"js/main.js", "main v1"}, {"img/new.png", "png"}}));
  EXPECT_FALSE(fs::exists(live() + ".staging"));
  EXPECT_FALSE(fs::exists(live() + ".old"));
}

// Whatever is wrong with the package, the live folder is exactly as it was
// (also the entries that came before the bad one) and no staging is left.
TEST_F(ArchiveInstallTest, ABadPackageLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char* damaged;  // entry whose CRC is spoiled, or null
  } cases[] = {
      {"damaged last entry", {{"a.html", "new a"}, {"index.html", "v2"}, {"z.js", "last"}}, "z.js"},
      {"damaged first entry", {{"a.html", "new a"}, {"index.html", "v2"}}, "a.html"},
      {"entry outside the folder", {{"index.html", "v2"}, {"../escape.txt", "x"}}, nullptr},
      {"not a zip", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.files.empty()) {
      test::writeFile(archive(), "this is not a zip archive");
    } else {
      ASSERT_TRUE(test::writeZip(archive(), c.files));
    }
    if (c.damaged) {
      ASSERT_TRUE(test::damageZipEntry(archive(), c.damaged));
    }
    EXPECT_FALSE(installArchiveOverFolder(archive(), live()));
    EXPECT_EQ(contents(live()), kLive);
    EXPECT_FALSE(fs::exists(live() + ".staging"));
    EXPECT_FALSE(fs::exists(root.file("escape.txt")));
  }
  // A missing archive as well.
  EXPECT_FALSE(installArchiveOverFolder(root.file("missing.zip"), live()));
  EXPECT_EQ(contents(live()), kLive);
}

// A staging folder left by an install that was cut short is not taken for
// part of the next one.
TEST_F(ArchiveInstallTest, AStaleStagingFolderIsDiscarded) {
  fs::create_directories(live() + ".staging");
  test::writeFile(live() + ".staging/stale.js", "half an old install");
  ASSERT_TRUE(test::writeZip(archive(), {{"index.html", "v2"}}));
  ASSERT_TRUE(installArchiveOverFolder(archive(), live()));
  EXPECT_EQ(contents(live()), (std::map<std::string, std::string>{{"index.html", "v2"}, {"js/main.js", "main v1"}}));
}

// The shipped archive names its folder; its entries move into the
// destination whole, and a damaged one leaves no half folder behind.
TEST_F(ArchiveInstallTest, AShippedArchiveArrivesWholeOrNotAtAll) {
  std::string caches = root.file("caches");
  fs::create_directories(caches);
  test::writeFile(caches + "/keep.txt", "kept");
  ASSERT_TRUE(test::writeZip(archive(), {{"game/index.html", "shipped"}, {"game/js/main.js", "main"}}));
  ASSERT_TRUE(test::damageZipEntry(archive(), "game/js/main.js"));
  EXPECT_FALSE(installArchiveIntoFolder(archive(), caches));
  EXPECT_EQ(contents(caches), (std::map<std::string, std::string>{{"keep.txt", "kept"}}));

  ASSERT_TRUE(test::writeZip(archive(), {{"game/index.html", "shipped"}, {"game/js/main.js", "main"}}));
  ASSERT_TRUE(installArchiveIntoFolder(archive(), caches));
  EXPECT_EQ(contents(caches), (std::map<std::string, std::string>{
                                  {"keep.txt", "kept"}, {"game/index.html", "shipped"}, {"game/js/main.js", "main"}}));
}

}  // namespace
}  // namespace vorel
