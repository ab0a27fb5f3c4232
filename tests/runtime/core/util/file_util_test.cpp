/*
 * Checks the file helpers against real files in a temporary folder: reading, writing, appending,
 * creating folders, looking inside the bundle, renaming and removing. The fixture supplies the
 * folder, and the test_support functions prepare or read back files independently of the helpers
 * under test. Tests of relative paths move the working folder of the whole process for a while,
 * and one changes the umask, so they cannot run beside other threads that depend on either.
 */
#include "runtime/core/util/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/foundation/paths.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::TempDir;

namespace {

// An empty buffer may have a null data pointer, which must not reach the string constructor.
std::string asString(const ByteBuffer& b) {
  return b.data() ? std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size())) : "";
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. A path that
// cannot be read gives 0, which no expected mode equals.
mode_t modeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Runs a block with the working folder moved, for relative paths.
class WorkingDir {
 public:
  // Notes the current folder first, so that the destructor can go back to it. The object must
  // therefore live as long as relative paths are in use.
  explicit WorkingDir(const std::string& dir) {
    char buffer[PATH_MAX];
    old_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~WorkingDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

class FileUtilTest : public testing::Test {
 protected:
  // Must stay above the folders member: members are initialised in order of declaration, and
  // folders is built from paths inside this one.
  TempDir tmp;
  // The folders a caller hands in.
  const AppFolders folders = AppFolders::atRoot(tmp.file("root"), tmp.file("bundle"));
};

TEST_F(FileUtilTest, ReadWholeFileGivesBytesAndATrailingNul) {
  // The explicit length keeps the NUL in the middle; built from the bare literal, the string would
  // end after "hi".
  test::writeFile(tmp.file("a.txt"), std::string("hi\0there", 8));
  ByteBuffer b = readWholeFile(tmp.file("a.txt"));
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(asString(b), std::string("hi\0there", 8));
  EXPECT_EQ(b.data()[8], 0);  // the NUL after the bytes, not counted
}

// An empty file, a missing one, a folder and an empty path all give an empty buffer, so a caller
// cannot tell them apart by the result.
TEST_F(FileUtilTest, ReadWholeFileOfNothingReadable) {
  test::writeFile(tmp.file("empty"), "");
  ByteBuffer empty = readWholeFile(tmp.file("empty"));
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(readWholeFile(tmp.file("missing")).empty());
  EXPECT_TRUE(readWholeFile(tmp.path()).empty());  // a folder
  EXPECT_TRUE(readWholeFile("").empty());
}

TEST_F(FileUtilTest, WriteWholeFileReplacesTheContent) {
  std::string path = tmp.file("w.bin");
  EXPECT_TRUE(writeWholeFile(path, "first, longer", 13));
  // The second text is shorter than the first, so leftover bytes would show if the file were not
  // cut.
  EXPECT_TRUE(writeWholeFile(path, "second", 6));
  EXPECT_EQ(test::readFile(path), "second");
  // Null data is accepted when the count is 0, and the file is then emptied, not removed.
  EXPECT_TRUE(writeWholeFile(path, nullptr, 0));
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(test::readFile(path), "");
}

TEST_F(FileUtilTest, WriteWholeFileReportsFailures) {
  // Null data with a count is refused before the file is created, as the next check shows.
  EXPECT_FALSE(writeWholeFile(tmp.file("x"), nullptr, 3));
  EXPECT_FALSE(fileExists(tmp.file("x")));
  EXPECT_FALSE(writeWholeFile(tmp.file("no/such/folder/x"), "a", 1));
  EXPECT_FALSE(writeWholeFile(tmp.path(), "a", 1));
  // A device that is always full: the write must not be reported as done.
  if (access("/dev/full", W_OK) == 0) {
    // A full device may take the open and report the error only when data is written or flushed,
    // so a helper has to check these steps too.
    std::string block(64 * 1024, 'x');
    EXPECT_FALSE(writeWholeFile("/dev/full", block.data(), block.size()));
  }
}

TEST_F(FileUtilTest, AppendToFileNeedsAnAbsolutePath) {
  std::string path = tmp.file("log.txt");
  EXPECT_TRUE(appendToFile(path, "ab", 2));
  EXPECT_TRUE(appendToFile(path, "cd", 2));
  EXPECT_TRUE(appendToFile(path, nullptr, 0));
  EXPECT_EQ(test::readFile(path), "abcd");

  // From here a relative write would land in the temporary folder, where the next check would find
  // it.
  WorkingDir here(tmp.path());
  EXPECT_FALSE(appendToFile("relative.txt", "x", 1));
  EXPECT_FALSE(fileExists(tmp.file("relative.txt")));
  EXPECT_FALSE(appendToFile("", "x", 1));
  // Null data passes with a count of 0, as above, but not with a count of 1, and the file keeps
  // its content.
  EXPECT_FALSE(appendToFile(path, nullptr, 1));
  EXPECT_EQ(test::readFile(path), "abcd");
}

TEST_F(FileUtilTest, ExistenceTests) {
  test::writeFile(tmp.file("f"), "x");
  struct Case {
    std::string path;
    bool file;
    bool dir;
  };
  for (const Case& c : {Case{tmp.file("f"), true, false}, Case{tmp.path(), false, true},
                        Case{tmp.file("none"), false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileExists(c.path), c.file);
    EXPECT_EQ(directoryExists(c.path), c.dir);
  }
}

TEST_F(FileUtilTest, MakeDirectoriesCreatesMissingLevelsWithMode0755) {
  // The umask belongs to the process, so it is put back before the ASSERT, which leaves the test
  // when it fails.
  mode_t old = umask(0);  // so the mode asked for is the mode we get
  std::string deep = tmp.file("one/two/three");
  bool made = makeDirectories(deep);
  umask(old);
  ASSERT_TRUE(made);
  for (const char* level : {"one", "one/two", "one/two/three"}) {
    SCOPED_TRACE(level);
    EXPECT_TRUE(directoryExists(tmp.file(level)));
    EXPECT_EQ(modeOf(tmp.file(level)), 0755u);
  }
  EXPECT_TRUE(makeDirectories(deep));        // already there
  EXPECT_TRUE(makeDirectories(deep + "/"));  // a trailing '/'
  EXPECT_TRUE(makeDirectories(tmp.file("one/x/")));
  EXPECT_TRUE(directoryExists(tmp.file("one/x")));
}

TEST_F(FileUtilTest, MakeDirectoriesFailures) {
  WorkingDir here(tmp.path());
  // The first level of a relative path must already exist: "a/b" fails because "a" is missing,
  // while "rel/x/y" further down works once "rel" is there.
  EXPECT_FALSE(makeDirectories("a/b"));  // relative, and a is missing
  EXPECT_FALSE(directoryExists(tmp.file("a")));
  EXPECT_FALSE(makeDirectories(""));
  // A file stands where a folder should go.
  test::writeFile(tmp.file("file"), "x");
  EXPECT_FALSE(makeDirectories(tmp.file("file/sub")));
  // A relative path below an existing folder is fine.
  ASSERT_TRUE(makeDirectories(tmp.file("rel")));
  EXPECT_TRUE(makeDirectories("rel/x/y"));
  EXPECT_TRUE(directoryExists(tmp.file("rel/x/y")));
}

TEST_F(FileUtilTest, MakeParentDirectories) {
  WorkingDir here(tmp.path());
  EXPECT_FALSE(makeParentDirectories(""));
  EXPECT_TRUE(makeParentDirectories("name.txt"));  // no folder part: nothing to do
  // The parent is "/", which exists, so success needs no write access to it.
  EXPECT_TRUE(makeParentDirectories("/rootfile"));
  EXPECT_TRUE(makeParentDirectories(tmp.file("p/q/file.txt")));
  EXPECT_TRUE(directoryExists(tmp.file("p/q")));
  EXPECT_FALSE(fileExists(tmp.file("p/q/file.txt")));
  // A folder path: its parent is made, not the folder itself.
  EXPECT_TRUE(makeParentDirectories(tmp.file("m/n/")));
  EXPECT_TRUE(directoryExists(tmp.file("m")));
  EXPECT_FALSE(directoryExists(tmp.file("m/n")));
}

TEST_F(FileUtilTest, BundleResources) {
  test::writeFile(tmp.file("bundle/res/a.txt"), "bundled");
  test::writeFile(tmp.file("secret.txt"), "outside");
  const std::string bundle = folders.bundle();
  EXPECT_EQ(bundle, tmp.file("bundle"));
  EXPECT_EQ(asString(readBundleFile(bundle, "res/a.txt")), "bundled");
  EXPECT_TRUE(bundleFileExists(bundle, "res/a.txt"));
  // The file test rejects a folder and the folder test rejects a file, although both paths exist.
  EXPECT_FALSE(bundleFileExists(bundle, "res"));
  EXPECT_TRUE(bundleDirectoryExists(bundle, "res"));
  EXPECT_FALSE(bundleDirectoryExists(bundle, "res/a.txt"));
  EXPECT_TRUE(readBundleFile(bundle, "res/missing").empty());
  // Paths that leave the bundle find nothing.
  for (const char* escape : {"../secret.txt", "res/../../secret.txt", "/etc/hostname", ".."}) {
    SCOPED_TRACE(escape);
    // The file secret.txt does exist one level above the bundle, so an empty result shows that the
    // path was refused and not merely missing.
    EXPECT_TRUE(readBundleFile(bundle, escape).empty());
    EXPECT_FALSE(bundleFileExists(bundle, escape));
    EXPECT_FALSE(bundleDirectoryExists(bundle, escape));
  }
  // A name that only begins with dots stays inside.
  test::writeFile(tmp.file("bundle/..dots"), "d");
  // The check for ".." has to compare whole components; a test of the first two characters would
  // lose this file.
  EXPECT_EQ(asString(readBundleFile(bundle, "..dots")), "d");
}

TEST_F(FileUtilTest, IsAbsolutePath) {
  EXPECT_TRUE(isAbsolutePath(std::string("/a")));
  EXPECT_TRUE(isAbsolutePath("/"));
  EXPECT_FALSE(isAbsolutePath(std::string("a/b")));
  EXPECT_FALSE(isAbsolutePath(std::string("")));
  // The cast picks the overload for C strings, where null counts as not absolute.
  EXPECT_FALSE(isAbsolutePath(static_cast<const char*>(nullptr)));
}

TEST_F(FileUtilTest, RemoveRenameAndModifiedTime) {
  std::string a = tmp.file("a"), b = tmp.file("b");
  test::writeFile(a, "x");
  // The two entries are the access time and the modification time, set to a whole second so that
  // the result compares exactly.
  struct timeval times[2] = {{1500000000, 0}, {1500000000, 0}};
  ASSERT_EQ(utimes(a.c_str(), times), 0);
  EXPECT_EQ(getFileModifiedTime(a), 1500000000);
  // A missing file gives 0, the same value as a file dated at the epoch.
  EXPECT_EQ(getFileModifiedTime(tmp.file("none")), 0);
  EXPECT_TRUE(renamePath(a, b));
  EXPECT_FALSE(fileExists(a));
  EXPECT_EQ(test::readFile(b), "x");
  // The source is gone after the first rename, so the same call now fails and leaves b in place
  // for the removal below.
  EXPECT_FALSE(renamePath(a, b));
  EXPECT_TRUE(removePath(b));
  EXPECT_FALSE(removePath(b));
}

TEST_F(FileUtilTest, DocumentsPathIsUnderTheDataRoot) {
  EXPECT_EQ(folders.documents(), tmp.file("root/Documents"));
  // The folder itself must exist on disk by now, not only its path.
  EXPECT_TRUE(directoryExists(tmp.file("root/Documents")));
}

}  // namespace
