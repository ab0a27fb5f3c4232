/*
 * Checks the file helpers against a real file system: whole-file replacement, reading, folder
 * creation and the escaping of names. Tests that touch the disk work in a TempDir of their own and
 * look at the result through stat, readFile or a count of folder entries. The count is how a
 * failed or finished write is shown to leave no temporary file behind.
 */
#include "platform/foundation/file_ops.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::TempDir;

namespace {

// Every entry, hidden ones too (a temporary file's name starts with a dot).
int entriesIn(const std::string& dir) {
  // A folder that cannot be opened counts as 0 entries, the same as an empty one, so the tests
  // compare with 1 and not with 0.
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ++n;
    }
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(FileOps, AtomicWriteReplacesWholeAndSetsTheMode) {
  TempDir tmp;
  std::string path = tmp.file("f.json");
  ASSERT_TRUE(fileops::writeFileAtomically(path, "first", 0600));
  ASSERT_TRUE(fileops::writeFileAtomically(path, "second", 0600));
  EXPECT_EQ(fileops::readFile(path).value_or("<none>"), "second");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that stat puts in the same field.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entriesIn(tmp.path()), 1);  // no temporary file left behind
}

TEST(FileOps, FailedAtomicWriteLeavesTheTargetAndNoTemporary) {
  TempDir tmp;
  // The parent folder does not exist, and the write must fail rather than create it.
  EXPECT_FALSE(fileops::writeFileAtomically(tmp.file("missing/f"), "x", 0600));
  // The target is a folder: the rename fails, the folder stays.
  ASSERT_TRUE(fileops::ensureDirectory(tmp.file("dir")));
  EXPECT_FALSE(fileops::writeFileAtomically(tmp.file("dir"), "x", 0600));
  // The one entry is the folder "dir" itself, so neither failed write left a file and "missing"
  // was not made.
  EXPECT_EQ(entriesIn(tmp.path()), 1);
  EXPECT_FALSE(fileops::readFile(tmp.file("dir")).has_value());
}

// A name may take 255 bytes; the temporary name of the write must not
// depend on it. One byte more is the system's own error, and nothing stays.
TEST(FileOps, AtomicWriteOfANameOfTheLongestLength) {
  TempDir tmp;
  // 251 letters and the 4 bytes of ".dat" make exactly 255.
  const std::string longest = tmp.file(std::string(251, 'n') + ".dat");
  ASSERT_TRUE(fileops::writeFileAtomically(longest, "whole", 0644));
  EXPECT_EQ(fileops::readFile(longest).value_or("<none>"), "whole");
  ASSERT_TRUE(fileops::writeFileAtomically(longest, "again", 0644));
  EXPECT_EQ(fileops::readFile(longest).value_or("<none>"), "again");
  const std::string tooLong = tmp.file(std::string(256, 'n'));
  // This form returns the errno value itself, where writeFileAtomically gives a bool.
  EXPECT_EQ(fileops::replaceFileAtomically(tooLong, "x", 1, 0644), ENAMETOOLONG);
  EXPECT_EQ(entriesIn(tmp.path()), 1);
}

TEST(FileOps, AtomicWriteLeftoversAreKnownByName) {
  EXPECT_TRUE(fileops::isAtomicWriteLeftover(".write-a1B2c3"));
  // The rule is the prefix at the very start and then exactly six characters: five, seven or none
  // fail, and so does a missing dot or text before it.
  for (const char* name : {"f", ".write-", ".write-a1B2c", ".write-a1B2c3d", "x.write-a1B2c3", "write-a1B2c3"}) {
    EXPECT_FALSE(fileops::isAtomicWriteLeftover(name)) << name;
  }
}

TEST(FileOps, EnsureDirectory) {
  TempDir tmp;
  EXPECT_TRUE(fileops::ensureDirectory(tmp.file("a/b/c"), 0700));
  struct stat st;
  ASSERT_EQ(stat(tmp.file("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A folder that already exists counts as success.
  EXPECT_TRUE(fileops::ensureDirectory(tmp.file("a/b/c")));
  fileops::writeFileAtomically(tmp.file("file"), "x", 0644);
  // A regular file stands where a parent folder is needed.
  EXPECT_FALSE(fileops::ensureDirectory(tmp.file("file/sub")));
  EXPECT_FALSE(fileops::ensureDirectory(""));
}

TEST(FileOps, ReadFile) {
  TempDir tmp;
  // The length is given because a string built from the bare literal would end at the zero byte.
  test::writeFile(tmp.file("bin"), std::string("a\0b", 3));
  EXPECT_EQ(fileops::readFile(tmp.file("bin")).value_or(""), std::string("a\0b", 3));
  EXPECT_FALSE(fileops::readFile(tmp.file("none")).has_value());
  EXPECT_FALSE(fileops::readFile(tmp.path()).has_value());
}

TEST(FileOps, SafeFileNameNeverNamesAnotherFolder) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Dots are escaped when they are the whole name, as in ".."; in "../x" the escaped slash already
  // makes it one harmless name. An empty name becomes "%00", so it still names a file, and "%"
  // itself is escaped to keep results distinct: "a%2Fb" turns into "a%252Fb".
  for (Case c : {Case{"plain-Name_1.x", "plain-Name_1.x"}, Case{"a/b", "a%2Fb"}, Case{"..", "%2E%2E"},
                 Case{".", "%2E"}, Case{"", "%00"}, Case{"../x", "..%2Fx"}, Case{"sp ace", "sp%20ace"},
                 Case{"\xE4\xB8\xAD", "%E4%B8%AD"}, Case{"%", "%25"}}) {
    EXPECT_EQ(fileops::safeFileName(c.name), c.expected) << c.name;
  }
  // Different names stay different.
  EXPECT_NE(fileops::safeFileName("a/b"), fileops::safeFileName("a%2Fb"));
}
