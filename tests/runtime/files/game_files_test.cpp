// The game files: where relative and absolute paths read from, text
// decoding (byte-order marks, charsets) and the file operations.

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/file_util.h"
#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::fixture;

// Checks how a GameFiles object finds files and what bytes it hands back. Each test puts known
// content into temporary folders, reads it through the object and compares the result as a string.
// The fixture gives the object a bundle folder of its own for relative names, while files in dir_
// are reached by absolute path. Text reads go through mark and charset handling, whereas raw reads
// and package entries come back unchanged. The last tests call the free functions that write,
// rename and remove files or create folders.
std::string text(const ByteBuffer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class GameFilesTest : public ::testing::Test {
 protected:
  // Replaces the default bundle folder before each test, so relative names resolve in an empty
  // temporary folder.
  void SetUp() override { files_.setBundleFolder(bundle_.path()); }
  // Returns the absolute path, ready for readFile(). A second call with the same name replaces the
  // content, which the decoding table relies on.
  std::string write(const std::string& name, const std::string& bytes) {
    test::writeFile(dir_.file(name), bytes);
    return dir_.file(name);
  }
  test::TempDir dir_;
  test::TempDir bundle_;
  GameFiles files_;
};

TEST_F(GameFilesTest, EachFilesReadTheirOwnBundle) {
  test::writeFile(bundle_.file("res/a.txt"), "mine");
  test::TempDir otherBundle;
  test::writeFile(otherBundle.file("res/a.txt"), "theirs");
  GameFiles other;
  // A new object starts from the default folder, which shows that setBundleFolder() on files_
  // touched that object alone.
  EXPECT_EQ(other.bundleFolder(), defaultBundleFolder());
  other.setBundleFolder(otherBundle.path());
  EXPECT_EQ(text(files_.readFile("res/a.txt")), "mine");
  EXPECT_EQ(text(other.readFile("res/a.txt")), "theirs");
  EXPECT_TRUE(other.isDirectory("res"));
  test::writeFile(bundle_.file("only-mine.txt"), "x");
  EXPECT_TRUE(files_.exists("only-mine.txt"));
  EXPECT_FALSE(other.exists("only-mine.txt"));
  // A reset of the run keeps the folders.
  files_.reset();
  EXPECT_EQ(files_.bundleFolder(), bundle_.path());
}

// A missing slash is added and an existing one is not doubled. After reset() the folder is "" and
// not "/", and the package key is gone too, unlike the bundle folder, which a reset keeps.
TEST_F(GameFilesTest, WorkDirectoryAlwaysEndsWithSlash) {
  files_.setWorkDirectory("/tmp/work");
  EXPECT_EQ(files_.workDirectory(), "/tmp/work/");
  files_.setWorkDirectory("/tmp/other/");
  EXPECT_EQ(files_.workDirectory(), "/tmp/other/");
  files_.setPackageKey("k");
  files_.reset();
  EXPECT_EQ(files_.workDirectory(), "");
  EXPECT_EQ(files_.packageKey(), "");
}

// The byte fields are std::string so that rows with embedded NULs can give an explicit length. A
// null charset means that none was named.
struct DecodeCase {
  const char* name;
  std::string bytes;
  const char* charset;
  std::string expected;
};

// A byte-order mark decides first, then the charset, and otherwise the bytes stay as they are. For
// the surrogate pair, 3D D8 00 DE gives the units D83D and DE00, which join to U+1F600, or F0 9F
// 98 80 in UTF-8. In the odd-length row the lone last byte 41 is dropped.
TEST_F(GameFilesTest, TextDecoding) {
  const DecodeCase cases[] = {
      {"plain utf-8", "h\xC3\xA9llo", nullptr, "h\xC3\xA9llo"},
      {"utf-8 BOM dropped", "\xEF\xBB\xBFhi", nullptr, "hi"},
      {"only a BOM", "\xEF\xBB\xBF", nullptr, ""},
      {"two-byte FF FE", "\xFF\xFE", nullptr, ""},
      {"two-byte FE FF", "\xFE\xFF", nullptr, ""},
      {"utf-16 LE", std::string("\xFF\xFEh\0\xE9\0", 6), nullptr, "h\xC3\xA9"},
      {"utf-16 BE odd length", std::string("\xFE\xFF\0h\0\xE9\x41", 7), nullptr, "h\xC3\xA9"},
      {"utf-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), nullptr, "\xF0\x9F\x98\x80"},
      {"BOM wins over the charset", "\xEF\xBB\xBF\xC3\xA9", "GBK", "\xC3\xA9"},
      {"GBK converted", "\xC4\xE3\xBA\xC3", "GBK", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"charset name without case", "\xE9", "iso-8859-1", "\xC3\xA9"},
      {"utf8 spelling needs no conversion", "\xE9", "UTF8", "\xE9"},
      {"empty charset means utf-8", "\xE9", "", "\xE9"},
      {"failed conversion keeps the bytes", "\xC4", "GBK", "\xC4"},
      {"unknown charset keeps the bytes", "abc", "no-such-charset", "abc"},
      {"short plain text", "a", nullptr, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write("decode.txt", c.bytes);
    ByteBuffer decoded = files_.readFile(path, false, c.charset);
    EXPECT_EQ(text(decoded), c.expected);
    if (!decoded.empty()) {
      // The terminator lies one past the counted size, so callers may use the text as a C string.
      // An empty result is left out of this check.
      EXPECT_EQ(decoded.data()[decoded.size()], 0) << "NUL after the text";
    }
    // Raw reads never decode.
    EXPECT_EQ(text(files_.readFile(path, true, c.charset)), c.bytes);
  }
}

// C4 opens a two-byte GBK character whose second byte is missing, so the conversion has to fail.
TEST_F(GameFilesTest, FailedConversionIsLogged) {
  std::string logged;
  // The observer writes into a local string by reference, so it must be removed before that string
  // goes out of scope.
  int token = addLogObserver([&](int32_t level, std::string_view line) {
    if (level == LOG_ERROR) logged += std::string(line);
  });
  std::string path = write("bad.txt", "\xC4");
  files_.readFile(path, false, "GBK");
  removeLogObserver(token);
  EXPECT_NE(logged.find("Covert to charset \"GBK\" failed"), std::string::npos) << logged;
}

TEST_F(GameFilesTest, RelativePathsReadPackagesBeforeTheBundle) {
  test::writeFile(bundle_.file("both.txt"), "from the bundle");
  test::writeFile(bundle_.file("bundle-only.txt"), "\xEF\xBB\xBFwith BOM");
  EXPECT_EQ(text(files_.readFile("both.txt")), "from the bundle");
  // From here the same name both.txt is answered by the package, while names the package lacks
  // still reach the bundle and are decoded there.
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  EXPECT_EQ(text(files_.readFile("both.txt")), "from plain.zip");
  EXPECT_EQ(text(files_.readFile("bundle-only.txt", false)), "with BOM");
  EXPECT_TRUE(files_.readFile("nowhere.txt").empty());
  EXPECT_TRUE(files_.readFile("").empty());
  EXPECT_TRUE(files_.readFile(dir_.file("missing")).empty());
}

TEST_F(GameFilesTest, PackageFilesAreNeverDecoded) {
  test::TempDir zipDir;
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  // Read as text in GBK, the package bytes still come back untouched.
  ByteBuffer png = files_.readFile("img/a.png", false, "GBK");
  ASSERT_EQ(png.size(), 1024u);
  // Byte i of this entry is i % 256, so a GBK conversion would have altered the upper half of each
  // run.
  EXPECT_EQ(png.data()[0xC4], 0xC4);
  EXPECT_EQ(text(files_.readPackageFile("index.html")), "<html>package one</html>");
  EXPECT_TRUE(files_.readPackageFile("missing").empty());
}

TEST_F(GameFilesTest, ExistsAndIsDirectory) {
  std::string file = write("f.txt", "x");
  test::writeFile(bundle_.file("res/b.txt"), "b");
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  // No row sets both flags: exists() answers for files alone and isDirectory() for folders alone.
  struct Case {
    std::string path;
    bool exists;
    bool isDirectory;
  };
  const Case cases[] = {
      {"", false, false},
      {file, true, false},
      {dir_.path(), false, true},  // a folder is no file
      {dir_.file("missing"), false, false},
      {"index.html", true, false},  // in a package
      {"res/b.txt", true, false},   // in the bundle
      {"res", false, true},         // a bundle folder
      {"img", false, false},        // package folders are not indexed
      {"nowhere.txt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(files_.exists(c.path), c.exists);
    EXPECT_EQ(files_.isDirectory(c.path), c.isDirectory);
  }
}

TEST_F(GameFilesTest, WriteAppendRemoveRename) {
  std::string path = dir_.file("w.txt");
  ASSERT_TRUE(writeWholeFile(path, "abc", 3));
  ASSERT_TRUE(appendToFile(path, "de", 2));
  EXPECT_EQ(test::readFile(path), "abcde");
  ASSERT_TRUE(writeWholeFile(path, "z", 1));
  EXPECT_EQ(test::readFile(path), "z");
  // Null data with a length is refused before the file is opened for writing, so the old content
  // survives.
  EXPECT_FALSE(writeWholeFile(path, nullptr, 4));
  EXPECT_EQ(test::readFile(path), "z") << "a refused write leaves the file";
  // Appending needs an absolute path; relative and empty ones are refused.
  EXPECT_FALSE(appendToFile("relative.txt", "x", 1));
  EXPECT_FALSE(appendToFile("", "x", 1));
  EXPECT_FALSE(appendToFile(path, nullptr, 1));
  // Writing does not create missing parent folders; makeParentDirectories() has to run first.
  EXPECT_FALSE(writeWholeFile(dir_.file("no/such/folder/f"), "x", 1));

  ASSERT_TRUE(renamePath(path, dir_.file("r.txt")));
  EXPECT_FALSE(files_.exists(path));
  EXPECT_TRUE(removePath(dir_.file("r.txt")));
  // Removing a path that is already gone reports failure.
  EXPECT_FALSE(removePath(dir_.file("r.txt")));
}

TEST_F(GameFilesTest, MakeDirectories) {
  std::string deep = dir_.file("a/b/c");
  ASSERT_TRUE(makeDirectories(deep));
  EXPECT_TRUE(files_.isDirectory(deep));
  EXPECT_TRUE(makeDirectories(deep)) << "an existing folder is fine";

  EXPECT_TRUE(makeParentDirectories(dir_.file("x/y/file.bin")));
  EXPECT_TRUE(files_.isDirectory(dir_.file("x/y")));
  EXPECT_TRUE(makeParentDirectories("no-slash")) << "a file name alone needs no folder";
  EXPECT_TRUE(makeParentDirectories(dir_.file("x/y/other.bin")));
  // A file standing where a folder should be.
  write("blocker", "x");
  // A regular file cannot hold folders, so creating blocker/inner fails.
  EXPECT_FALSE(makeParentDirectories(dir_.file("blocker/inner/file")));
}

}  // namespace
}  // namespace vorel
