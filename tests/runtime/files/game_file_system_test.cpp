// The game file system on a real temporary work folder: game paths and the
// roots they map to (and the paths refused because they would leave their
// root), existence, reads and stats of package and disk files, and every
// file operation's success and error codes. Reporting to script callbacks
// is tested with the fs functions of vorel_native.

#include "runtime/files/game_file_system.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/files/folder_walk.h"
#include "runtime/files/fs_operations.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

// Runs the file layer against real folders. Each test gets its own temporary directory with the
// work folder at "work" inside it, so a path from dir.file lies outside the game's roots and one
// from work(...) lies inside. A test puts files or a package in place, runs an operation through
// run, then checks the error code and also what is on disk, since a refused operation must leave
// nothing behind. Operations whose result or error text matters are built by the test itself,
// because run answers only the code.
class GameFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The work folder has to be set first, because the roots are made below it. The tests count on
    // both steps: they call mkdir on paths such as user/in directly, which fails when the user
    // folder is missing.
    files_->setWorkDirectory(dir.file("work"));
    files_->makeFileSystemRoots();
  }

  // Plain joining with no normalising, so work("user/") keeps its trailing slash and can be
  // compared with the disk path expected for a root.
  std::string work(const std::string& relative) const { return dir.file("work/" + relative); }
  // An option set as a start hands it to the game's files.
  void setFileOption(const char* key, const std::string& value) {
    // options_ keeps what earlier calls set, and the rules are built again from the whole set, so
    // a second call changes its own key without dropping the others.
    options_.set(key, value);
    files_->setRules(GameFileRules::of(options_));
  }

  void loadPackage(const std::map<std::string, std::string>& files) {
    // The counter gives each archive a name of its own (game1.zip, game2.zip), so a test that
    // loads a second package does not write over the first one's file.
    const std::string zip = dir.file("game" + std::to_string(++packages_) + ".zip");
    // A failed ASSERT in a helper returns from the helper only. The test body still goes on, so
    // later failures in the same test may just follow from this one.
    ASSERT_TRUE(test::writeZip(zip, files));
    ASSERT_TRUE(files_->loadPackage(zip));
  }
  // access follows symbolic links, so a link whose target is missing counts as not existing here.
  bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

  // Runs an operation without a callback and answers its error code.
  template <class Op, class... Args>
  int run(Args&&... args) {
    // The operation lives only for this call and runs on the calling thread, so its effects on
    // disk are complete when the code is returned.
    Op op(files_, nullptr, std::forward<Args>(args)...);
    op.run();
    return op.error;
  }
  // The length is passed explicitly, so zero bytes inside the text are kept and an empty string
  // gives a buffer of size 0.
  static ByteBuffer bytes(const std::string& text) {
    ByteBuffer b;
    b.assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return b;
  }

  // Members are destroyed in reverse order, so the directory object, declared first, outlives the
  // files_ pointer that works inside it.
  test::TempDir dir;
  std::shared_ptr<GameFiles> files_ = std::make_shared<GameFiles>();
  // The test's options (the rules of its files come from them).
  RuntimeOptions options_;
  int packages_ = 0;
};

TEST_F(GameFileSystemTest, GamePathsMapToTheirRoots) {
  // path is the text the resolved path must carry: a package path loses its leading slash, while a
  // refused path keeps the text exactly as given, as "/../x" does.
  struct Case {
    const char* text;
    GamePathKind kind;
    const char* path;
    const char* disk;  // below the work folder; nullptr: none
  };
  const Case cases[] = {
      {"user://user/save/a.json", kGamePathUser, "user://user/save/a.json", "user/save/a.json"},
      {"user://cache/x.png", kGamePathCache, "user://cache/x.png", "cache/x.png"},
      {"user://tmp/t.bin", kGamePathTmp, "user://tmp/t.bin", "tmp/t.bin"},
      {"user://user", kGamePathUser, "user://user", "user/"},
      {"user://user/a#1?.txt", kGamePathUser, "user://user/a#1?.txt", "user/a#1?.txt"},
      {"img/a.png", kGamePathPackage, "img/a.png", "package/img/a.png"},
      {"/img/a.png", kGamePathPackage, "img/a.png", "package/img/a.png"},
      {"user://other/x", kGamePathInvalid, "user://other/x", nullptr},
      {"http://host/a.png", kGamePathInvalid, "http://host/a.png", nullptr},
      {"./a.png", kGamePathInvalid, "./a.png", nullptr},
      {":a", kGamePathInvalid, ":a", nullptr},
      // Paths that would climb out of their root.
      {"user://user/../cache/x", kGamePathInvalid, "user://user/../cache/x", nullptr},
      {"user://user/a/../../../etc/passwd", kGamePathInvalid, "user://user/a/../../../etc/passwd", nullptr},
      {"img/../../secret", kGamePathInvalid, "img/../../secret", nullptr},
      {"/../x", kGamePathInvalid, "/../x", nullptr},
  };
  for (const Case& c : cases) {
    GamePath g = resolveGamePath(*files_, c.text);
    EXPECT_EQ(g.kind, c.kind) << c.text;
    EXPECT_EQ(g.path, c.path) << c.text;
    // A row without a disk path expects an empty string, so a caller that ignores the kind still
    // gets no usable location from a refused path.
    EXPECT_EQ(g.diskPath, c.disk ? work(c.disk) : "") << c.text;
  }
}

TEST_F(GameFileSystemTest, SymbolicLinksOutOfARootMakeThePathInvalid) {
  // This file sits beside the work folder, so whatever reaches it has left every root. Its content
  // is compared at the end to show that nothing changed it.
  test::writeFile(dir.file("outside.txt"), "secret");
  ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  // Three kinds of link lead outside: to a folder, to a file, and to a name that does not exist.
  // The last matters because opening a dangling link for writing could create its target.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), work("user/out").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), work("user/file-link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), work("user/dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(work("user/in").c_str(), 0755), 0);
  // The counterpart: a link whose target stays inside the user root. Links as such are not
  // refused, only those that lead out.
  ASSERT_EQ(::symlink(work("user/in").c_str(), work("user/inner-link").c_str()), 0);

  for (const char* text : {"user://user/out", "user://user/out/new.txt", "user://user/file-link",
                           "user://user/dangling"}) {
    EXPECT_EQ(resolveGamePath(*files_, text).kind, kGamePathInvalid) << text;
  }
  EXPECT_EQ(resolveGamePath(*files_, "user://user/inner-link/x").kind, kGamePathUser);

  // Nothing is written, read or removed through them.
  EXPECT_EQ(run<FsWrite>("user://user/out/new.txt", bytes("x")), kFsPermission);
  // Writing reports a permission error for such a path, while reading and unlinking below report
  // that there is no entry. Scripts can see this difference, so the two codes are not
  // interchangeable.
  EXPECT_EQ(run<FsWrite>("user://user/dangling", bytes("x")), kFsPermission);
  EXPECT_FALSE(exists(dir.file("elsewhere/new.txt")));
  EXPECT_FALSE(exists(dir.file("nowhere")));
  EXPECT_EQ(run<FsReadFile>("user://user/file-link", 0), kFsNoEntry);
  // The link itself lies in the user root, but unlink works on the resolved path, which is
  // invalid, so even the link is not removed.
  EXPECT_EQ(run<FsUnlink>("user://user/file-link"), kFsNoEntry);
  EXPECT_EQ(test::readFile(dir.file("outside.txt")), "secret");
}

TEST_F(GameFileSystemTest, ExistenceReadAndStatOfPackageAndDiskFiles) {
  // The length 8 is given because the data holds a zero byte: three letters, the zero, then four
  // letters. Built from the literal alone, the string would stop after "PNG".
  loadPackage({{"img/a.png", std::string("PNG\0data", 8)}, {"main.js", "var x;"}});
  test::writeFile(work("user/notes.txt"), "hello");
  ASSERT_EQ(::mkdir(work("user/folder").c_str(), 0755), 0);

  EXPECT_TRUE(gameFileExists(*files_, resolveGamePath(*files_, "img/a.png")));
  EXPECT_TRUE(gameFileExists(*files_, resolveGamePath(*files_, "/img/a.png")));
  EXPECT_FALSE(gameFileExists(*files_, resolveGamePath(*files_, "img/b.png")));
  EXPECT_TRUE(gameFileExists(*files_, resolveGamePath(*files_, "user://user/notes.txt")));
  // The two existence checks are kept apart: a folder is not a file. In turn "img" is not a
  // directory below, although a package entry's name begins with it.
  EXPECT_FALSE(gameFileExists(*files_, resolveGamePath(*files_, "user://user/folder")));
  EXPECT_TRUE(gameDirectoryExists(resolveGamePath(*files_, "user://user/folder")));
  EXPECT_FALSE(gameDirectoryExists(resolveGamePath(*files_, "img")));

  ByteBuffer raw = readGameFile(*files_, resolveGamePath(*files_, "img/a.png"), true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()), std::string("PNG\0data", 8));

  std::optional<StatInfo> entry = statGamePath(*files_, resolveGamePath(*files_, "img/a.png"));
  ASSERT_TRUE(entry);
  // Octal 0100600 is the regular file type together with read and write for the owner. The package
  // entry has to look like a file to scripts that test the mode bits.
  EXPECT_EQ(entry->mode, 0100600u);
  EXPECT_EQ(entry->size, 8);
  // The time is the archive's own date value passed on unchanged, so it must not be compared with
  // the modification time of a disk file.
  EXPECT_EQ(entry->lastModifiedTime, files_->packageFileInfo("img/a.png").dosDate);
  EXPECT_FALSE(entry->isDirectory);

  std::optional<StatInfo> disk = statGamePath(*files_, resolveGamePath(*files_, "user://user/notes.txt"));
  ASSERT_TRUE(disk);
  EXPECT_TRUE(S_ISREG(disk->mode));
  EXPECT_EQ(disk->size, 5);
  std::optional<StatInfo> folder = statGamePath(*files_, resolveGamePath(*files_, "user://user/folder"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->isDirectory);

  // Scripts have no stat.
  test::writeFile(work("user/main.js"), "x");
  // The ".js" ending alone decides this: the disk file was written just above and main.js is in
  // the loaded package, yet both answer no value.
  EXPECT_FALSE(statGamePath(*files_, resolveGamePath(*files_, "user://user/main.js")));
  EXPECT_FALSE(statGamePath(*files_, resolveGamePath(*files_, "main.js")));
  // The mode is printed in decimal: octal 0100644 is 32768 + 420 = 33188. The isDirectory member
  // is not part of the JSON.
  EXPECT_EQ(statToJson(StatInfo{0100644, 12, 3, 4, false}),
            "{\"mode\":33188,\"size\":12,\"lastAccessedTime\":3,\"lastModifiedTime\":4}");
}

TEST_F(GameFileSystemTest, DiskPathOfAPackageFileIsItsExtractedCopy) {
  loadPackage({{"data/level.json", "{\"n\":1}"}});
  // Asking for the path is what puts the file on disk. The caller gets a real file it can open, at
  // the entry's name below the package folder.
  const std::string path = getDiskPath(*files_, "data/level.json");
  EXPECT_EQ(path, work("package/data/level.json"));
  EXPECT_EQ(test::readFile(path), "{\"n\":1}");
  // A missing file gives an empty string in both kinds of path, not the place where it would have
  // been.
  EXPECT_EQ(getDiskPath(*files_, "data/missing.json"), "");
  test::writeFile(work("user/a.txt"), "a");
  EXPECT_EQ(getDiskPath(*files_, "user://user/a.txt"), work("user/a.txt"));
  EXPECT_EQ(getDiskPath(*files_, "user://user/none.txt"), "");
}

TEST_F(GameFileSystemTest, ExtractionWritesThePackageFileAnewEachTime) {
  loadPackage({{"cfg/a.json", "{\"v\":1}"}});
  std::vector<std::string> errors;
  // The observer holds a reference to the local errors vector, so it has to be removed before that
  // vector goes out of scope.
  const int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  const std::string path = staticUnzipFile(*files_, "/cfg/a.json");
  EXPECT_EQ(path, work("package/cfg/a.json"));
  // A game write of the same size lands on the copy; the next extraction restores it.
  test::writeFile(path, "{\"v\":2}");
  // Both contents are 7 bytes long, so a check that compared only sizes would take the altered
  // copy for current. The old content coming back shows that the entry is written again.
  EXPECT_EQ(getDiskPath(*files_, "cfg/a.json"), path);
  EXPECT_EQ(test::readFile(path), "{\"v\":1}");
  // No partly written file under this name may remain once the extraction has succeeded.
  EXPECT_FALSE(exists(path + ".part"));

  EXPECT_EQ(staticUnzipFile(*files_, "cfg/none.json"), "");
  EXPECT_EQ(staticUnzipFile(*files_, "user://user/x"), "");
  // A folder now stands where the entry "blocked" has to go. The file put inside it below keeps it
  // from being empty, so it cannot simply be replaced by the new file.
  ASSERT_EQ(::mkdir(work("package/blocked").c_str(), 0755), 0);
  loadPackage({{"blocked", "file where a folder is"}, {"blocked/inner.txt", "x"}});
  test::writeFile(work("package/blocked/file"), "");
  EXPECT_EQ(staticUnzipFile(*files_, "blocked"), "");
  removeLogObserver(token);
  // Comparing the whole list also checks the order, and that the successful extractions above
  // logged no error. The name in brackets is the path as the caller gave it.
  EXPECT_EQ(errors, (std::vector<std::string>{"staticUnzipFile fileExist fail: [cfg/none.json]",
                                              "staticUnzipFile fileExist fail: [user://user/x]",
                                              "staticUnzipFile writeFile fail: [blocked]"}));
}

TEST_F(GameFileSystemTest, ParentDirectories) {
  // One trailing slash is dropped before the cut at the last slash: "a/b/" becomes "a/b" and then
  // "a". Only that one slash is cut, so "a//b" keeps the first and gives "a/". Without a parent
  // the answer is empty, also for "/x".
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.txt", "a/b"}, {"a/b/", "a"}, {"/x", ""}, {"name", ""}, {"", ""}, {"a//b", "a/"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(parentDirectory(path), parent) << path;
  // Both missing levels, deep and er, are made in one call. The last part of the path is taken as
  // the file name.
  EXPECT_TRUE(ensureParentDirectory(work("user/deep/er/file.txt")));
  EXPECT_TRUE(exists(work("user/deep/er")));
}

TEST_F(GameFileSystemTest, AccessAppendAndWrite) {
  loadPackage({{"pkg.txt", "packaged"}});
  test::writeFile(work("user/a.txt"), "ab");
  ASSERT_EQ(::mkdir(work("user/dir").c_str(), 0755), 0);

  EXPECT_EQ(run<FsAccess>("user://user/a.txt"), kFsOk);
  EXPECT_EQ(run<FsAccess>("user://user/dir"), kFsOk);
  EXPECT_EQ(run<FsAccess>("pkg.txt"), kFsOk);
  EXPECT_EQ(run<FsAccess>("user://user/none"), kFsNoEntry);
  // An unknown root is reported as a missing entry here, whereas writes to an invalid path are
  // refused with a permission error.
  EXPECT_EQ(run<FsAccess>("user://nowhere/a"), kFsNoEntry);

  EXPECT_EQ(run<FsAppend>("user://user/a.txt", bytes("cd")), kFsOk);
  EXPECT_EQ(test::readFile(work("user/a.txt")), "abcd");
  EXPECT_EQ(run<FsAppend>("user://user/dir", bytes("x")), kFsIsADirectory);
  // Append needs an existing file and does not create one. Write below does create a missing file,
  // even for empty content.
  EXPECT_EQ(run<FsAppend>("user://user/none.txt", bytes("x")), kFsNoEntry);
  EXPECT_FALSE(exists(work("user/none.txt")));

  // The four bytes "abcd" are replaced as a whole. Had the write only covered the start of the
  // file, "newd" would remain.
  EXPECT_EQ(run<FsWrite>("user://user/a.txt", bytes("new")), kFsOk);
  EXPECT_EQ(test::readFile(work("user/a.txt")), "new");
  EXPECT_EQ(run<FsWrite>("user://user/empty.txt", bytes("")), kFsOk);
  EXPECT_TRUE(exists(work("user/empty.txt")));
  EXPECT_EQ(run<FsWrite>("user://cache/c.txt", bytes("c")), kFsOk);
  // Package space is read-only: a write or an append there is refused and
  // nothing lands under the package root.
  EXPECT_EQ(run<FsWrite>("pkg.txt", bytes("over")), kFsPermission);
  EXPECT_EQ(run<FsWrite>("new.txt", bytes("new")), kFsPermission);
  EXPECT_EQ(run<FsAppend>("pkg.txt", bytes("more")), kFsPermission);
  EXPECT_FALSE(exists(work("package/pkg.txt")));
  EXPECT_FALSE(exists(work("package/new.txt")));
  // Read from the package itself, not from a copy on disk, to show that the refused write and
  // append left the entry alone.
  ByteBuffer stored = files_->readPackageFile("pkg.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data()), stored.size()), "packaged");

  // Write does not make missing folders. A script has to call mkdir first, and the failure is
  // reported as a permission error, not as a missing entry.
  EXPECT_EQ(run<FsWrite>("user://user/no/such/dir/a.txt", bytes("x")), kFsPermission);
  EXPECT_EQ(run<FsWrite>("user://user/dir", bytes("x")), kFsPermission);
  EXPECT_TRUE(gameDirectoryExists(resolveGamePath(*files_, "user://user/dir")));
  // An invalid path is never taken as a file name of its own.
  EXPECT_EQ(run<FsWrite>("http://host/x.txt", bytes("x")), kFsPermission);
  EXPECT_EQ(run<FsWrite>("../escape.txt", bytes("x")), kFsPermission);
  EXPECT_FALSE(exists(dir.file("escape.txt")));
  // No temporary file is left behind by any of these.
  std::vector<std::string> leftovers;
  // A leftover is recognised by more text after the extension, as in "a.txt.something". The
  // finished files end in ".txt" and therefore do not match.
  for (const char* folder : {"user/", "user/dir/"}) {
    if (DIR* d = opendir(work(folder).c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::string(e->d_name).find(".txt.") != std::string::npos) leftovers.push_back(e->d_name);
      }
      closedir(d);
    }
  }
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

TEST_F(GameFileSystemTest, MkdirAndRmdir) {
  // Without the recursive flag the parent has to exist, so "a" is not made on the way to "a/b".
  EXPECT_EQ(run<FsMkdir>("user://user/a/b", false), kFsNoEntry);
  EXPECT_EQ(run<FsMkdir>("user://user/a/b", true), kFsOk);
  EXPECT_TRUE(gameDirectoryExists(resolveGamePath(*files_, "user://user/a/b")));
  // The recursive form also reports a folder that already exists as an error, unlike the shell's
  // mkdir -p. Scripts that make a folder on every start have to expect this code.
  EXPECT_EQ(run<FsMkdir>("user://user/a/b", true), kFsExists);
  EXPECT_EQ(run<FsMkdir>("user://user/a", false), kFsExists);
  test::writeFile(work("user/file"), "f");
  EXPECT_EQ(run<FsMkdir>("user://user/file", false), kFsExists);
  // Folders can be made only in the user root. The cache, the package and a path that climbs out
  // are all refused with the same code.
  EXPECT_EQ(run<FsMkdir>("user://cache/x", true), kFsPermission);
  EXPECT_EQ(run<FsMkdir>("dir", true), kFsPermission);
  EXPECT_EQ(run<FsMkdir>("user://user/../x", true), kFsPermission);

  test::writeFile(work("user/a/b/c.txt"), "c");
  EXPECT_EQ(run<FsRmdir>("user://user/a", false), kFsRmdirFailed);
  EXPECT_TRUE(exists(work("user/a/b/c.txt")));
  // A file is reported as no entry by rmdir, and even the recursive form does not accept a missing
  // folder.
  EXPECT_EQ(run<FsRmdir>("user://user/file", false), kFsNoEntry);
  EXPECT_EQ(run<FsRmdir>("user://user/none", true), kFsNoEntry);
  ASSERT_EQ(::mkdir(work("cache/sub").c_str(), 0755), 0);
  EXPECT_EQ(run<FsRmdir>("user://cache/sub", true), kFsPermission);
  // A link inside the tree is removed, not followed.
  test::writeFile(dir.file("keep.txt"), "keep");
  // The target lies outside the roots, so a removal that followed links would delete a file that
  // does not belong to the game.
  ASSERT_EQ(::symlink(dir.file("keep.txt").c_str(), work("user/a/b/link").c_str()), 0);
  EXPECT_EQ(run<FsRmdir>("user://user/a", true), kFsOk);
  EXPECT_FALSE(exists(work("user/a")));
  EXPECT_EQ(test::readFile(dir.file("keep.txt")), "keep");
  ASSERT_EQ(::mkdir(work("user/empty").c_str(), 0755), 0);
  EXPECT_EQ(run<FsRmdir>("user://user/empty", false), kFsOk);

  // The user root itself is never removed, however it is written.
  test::writeFile(work("user/kept.txt"), "k");
  // Four spellings of the same folder. A comparison with one fixed text would miss some of them,
  // and the recursive form would then delete all the user's files.
  for (const char* root : {"user://user/", "user://user", "user://user//", "user://user/./"}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(run<FsRmdir>(root, true), kFsPermission);
    EXPECT_EQ(run<FsRmdir>(root, false), kFsPermission);
  }
  EXPECT_EQ(test::readFile(work("user/kept.txt")), "k");
  // The root must still be usable after eight refused attempts, not merely present.
  EXPECT_EQ(run<FsMkdir>("user://user/after", false), kFsOk);
}

TEST_F(GameFileSystemTest, ReadDirListsTheUserRootWithEscapedNames) {
  test::writeFile(work("user/list/plain.txt"), "1");
  // The name on disk holds a real quote and a real backslash. Put into the JSON array unescaped,
  // they would break the parse or change the name.
  test::writeFile(work("user/list/quo\"te\\.txt"), "2");
  FsReadDir list(files_, nullptr, "user://user/list");
  list.run();
  ASSERT_EQ(list.error, kFsOk);
  rapidjson::Document doc;
  doc.Parse(list.result.c_str());
  ASSERT_TRUE(doc.IsArray()) << list.result;
  std::set<std::string> names;
  // Names are collected in a set because the order of a directory listing is not fixed.
  for (const auto& v : doc.GetArray()) names.insert(v.GetString());
  EXPECT_EQ(names, (std::set<std::string>{"plain.txt", "quo\"te\\.txt"}));

  ASSERT_EQ(::mkdir(work("user/none-inside").c_str(), 0755), 0);
  FsReadDir empty(files_, nullptr, "user://user/none-inside");
  empty.run();
  EXPECT_EQ(empty.result, "[]");

  EXPECT_EQ(run<FsReadDir>("user://user/list/plain.txt"), kFsNotADirectory);
  EXPECT_EQ(run<FsReadDir>("user://user/missing"), kFsNoEntry);
  EXPECT_EQ(run<FsReadDir>("user://cache/"), kFsPermission);
  // A path that climbs out answers no entry, while the valid but foreign cache root answers a
  // permission error.
  EXPECT_EQ(run<FsReadDir>("user://user/../"), kFsNoEntry);
}

TEST_F(GameFileSystemTest, ReadFileAsTextOrBytes) {
  loadPackage({{"bin.dat", std::string("ab\0cd", 5)}});
  // The first three bytes are the UTF-8 byte order mark. The text read further down is expected to
  // begin after it, with "text".
  test::writeFile(work("user/t.txt"), "\xEF\xBB\xBFtext");
  test::writeFile(work("user/empty.txt"), "");

  // The last argument selects the form: 1 takes the raw bytes, so the zero in the middle and all 5
  // bytes must survive; 0 reads text.
  FsReadFile raw(files_, nullptr, "bin.dat", 1);
  raw.run();
  ASSERT_EQ(raw.error, kFsOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.bytes.data()), raw.bytes.size()), std::string("ab\0cd", 5));
  FsReadFile text(files_, nullptr, "user://user/t.txt", 0);
  text.run();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()), "text");
  FsReadFile empty(files_, nullptr, "user://user/empty.txt", 0);
  empty.run();
  // An empty file is a success with no bytes, so callers have to tell it from a failure by the
  // error code and not by the size.
  EXPECT_EQ(empty.error, kFsOk);
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_EQ(run<FsReadFile>("user://user/missing.txt", 0), kFsNoEntry);
  EXPECT_EQ(run<FsReadFile>("missing.dat", 1), kFsNoEntry);
}

// A file the script cannot take whole fails instead of answering with
// nothing: past the bound (a sparse file: nothing is read or written), or
// a package entry its bound refuses.
TEST_F(GameFileSystemTest, ReadFileRefusesWhatItCannotReadWhole) {
  test::writeFile(work("user/huge.bin"), "");
  // One byte past the bound is the smallest size that has to fail, and the refusal must hold for
  // both the raw and the text form.
  ASSERT_EQ(::truncate(work("user/huge.bin").c_str(), static_cast<off_t>(kMaxWholeFileRead + 1)), 0);
  EXPECT_EQ(run<FsReadFile>("user://user/huge.bin", 1), kFsTooLarge);
  EXPECT_EQ(run<FsReadFile>("user://user/huge.bin", 0), kFsTooLarge);
  // The bound is set before the package is loaded. It is inclusive: the entry of 4 bytes is read
  // and the one of 5 is refused with its own code, not as missing.
  setFileOption(kMaxPackageEntrySizeOption, "4");
  loadPackage({{"five.txt", "12345"}, {"four.txt", "1234"}});
  EXPECT_EQ(run<FsReadFile>("five.txt", 1), kFsTooLarge);
  EXPECT_EQ(run<FsReadFile>("four.txt", 1), kFsOk);
}

// The user, cache and tmp folders together hold at most the quota: writes,
// appends, copies and unzips past it fail and write nothing; a write that
// does not grow the files always goes on.
TEST_F(GameFileSystemTest, WritesStayWithinTheFileSystemQuota) {
  setFileOption(kFileSystemQuotaOption, "1000");
  test::writeFile(work("cache/c.bin"), std::string(300, 'c'));
  // The 300 bytes in the cache count as well: 300 + 600 = 900 fits into 1000, and the 200 of the
  // next write would make 1100.
  EXPECT_EQ(run<FsWrite>("user://user/a.bin", bytes(std::string(600, 'a'))), kFsOk);
  EXPECT_EQ(run<FsWrite>("user://user/b.bin", bytes(std::string(200, 'b'))), kFsQuotaExceeded);
  EXPECT_FALSE(exists(work("user/b.bin")));
  // With 900 bytes in use, 101 more make 1001 and fail, while 100 more make exactly 1000 and pass,
  // so the quota is inclusive. The refused append leaves the file at 600, which is why it ends at
  // 700.
  EXPECT_EQ(run<FsAppend>("user://user/a.bin", bytes(std::string(101, 'a'))), kFsQuotaExceeded);
  EXPECT_EQ(run<FsAppend>("user://user/a.bin", bytes(std::string(100, 'a'))), kFsOk);
  EXPECT_EQ(test::readFile(work("user/a.bin")).size(), 700u);
  EXPECT_EQ(run<FsCopy>("user://user/a.bin", "user://user/copy.bin"), kFsQuotaExceeded);
  EXPECT_FALSE(exists(work("user/copy.bin")));
  // Replacing a file by a smaller one, and writing past the quota of
  // folders already over it when nothing grows.
  EXPECT_EQ(run<FsWrite>("user://user/a.bin", bytes(std::string(50, 'a'))), kFsOk);
  // The cache holds 300 bytes and a.bin 50. The two entries add 800, which makes 1150 before the
  // archive's own size is counted. The unzip is refused and not even the first entry is left in
  // the folder.
  ASSERT_TRUE(test::writeZip(work("user/p.zip"), {{"x.bin", std::string(400, 'x')}, {"y.bin", std::string(400, 'y')}}));
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0700), 0);
  EXPECT_EQ(run<FsUnzip>("user://user/p.zip", "user://user/out"), kFsQuotaExceeded);
  EXPECT_FALSE(exists(work("user/out/x.bin")));
  // The folders are now over the quota through the cache alone, with 300 bytes against 100.
  // Shrinking a.bin from 50 to 40 still has to work, or a game over its quota could no longer
  // reduce its files.
  setFileOption(kFileSystemQuotaOption, "100");
  EXPECT_EQ(run<FsWrite>("user://user/a.bin", bytes(std::string(40, 'a'))), kFsOk);
}

TEST_F(GameFileSystemTest, RenameSaveFileAndRemoveSavedFile) {
  test::writeFile(work("user/old.txt"), "o");
  EXPECT_EQ(run<FsRename>("user://user/old.txt", "user://user/new.txt"), kFsOk);
  EXPECT_EQ(test::readFile(work("user/new.txt")), "o");
  EXPECT_EQ(run<FsRename>("user://user/old.txt", "user://user/x.txt"), kFsNoEntry);
  // Rename stays inside the user root. Another root, a missing target folder and a path that
  // climbs out all give the same code, and the source must remain in place after each of them.
  EXPECT_EQ(run<FsRename>("user://user/new.txt", "user://cache/x.txt"), kFsPermission);
  EXPECT_EQ(run<FsRename>("user://user/new.txt", "user://user/no/dir/x.txt"), kFsPermission);
  EXPECT_EQ(run<FsRename>("user://user/new.txt", "user://user/../../x.txt"), kFsPermission);
  EXPECT_TRUE(exists(work("user/new.txt")));

  // No target: the same name under the cache root.
  test::writeFile(work("tmp/tmp_1.png"), "png");
  FsSaveFile toCache(files_, nullptr, "user://tmp/tmp_1.png", "");
  toCache.run();
  EXPECT_EQ(toCache.error, kFsOk);
  // The result is a game path and not a disk path, so the script can hand it straight to the other
  // operations.
  EXPECT_EQ(toCache.result, "user://cache/tmp_1.png");
  EXPECT_EQ(test::readFile(work("cache/tmp_1.png")), "png");
  // Saving moves the file: the temporary one is gone afterwards.
  EXPECT_FALSE(exists(work("tmp/tmp_1.png")));

  test::writeFile(work("tmp/tmp_2.png"), "two");
  FsSaveFile toUser(files_, nullptr, "user://tmp/tmp_2.png", "user://user/kept.png");
  toUser.run();
  EXPECT_EQ(toUser.error, kFsOk);
  EXPECT_EQ(toUser.result, "user://user/kept.png");
  EXPECT_EQ(test::readFile(work("user/kept.png")), "two");

  test::writeFile(work("tmp/tmp_3.png"), "3");
  // The source has to be an existing file in the tmp root. A missing one has its own code, whereas
  // a source or a target in the wrong root is a permission error.
  EXPECT_EQ(run<FsSaveFile>("user://tmp/missing.png", ""), kFsNoTempFile);
  EXPECT_EQ(run<FsSaveFile>("user://user/kept.png", ""), kFsPermission);
  EXPECT_EQ(run<FsSaveFile>("user://tmp/tmp_3.png", "img/x.png"), kFsPermission);
  EXPECT_TRUE(exists(work("tmp/tmp_3.png")));

  EXPECT_EQ(run<FsRemoveSavedFile>("user://cache/tmp_1.png"), kFsOk);
  EXPECT_FALSE(exists(work("cache/tmp_1.png")));
  EXPECT_EQ(run<FsRemoveSavedFile>("user://cache/tmp_1.png"), kFsNoTempFile);
  // The file exists, but outside the cache root it does not count as a saved file. It is reported
  // as missing and left alone.
  EXPECT_EQ(run<FsRemoveSavedFile>("user://user/kept.png"), kFsNoTempFile);
  EXPECT_TRUE(exists(work("user/kept.png")));
}

TEST_F(GameFileSystemTest, StatOfFilesAndWholeFolders) {
  test::writeFile(work("user/s/a.txt"), "aaa");
  test::writeFile(work("user/s/sub/b.txt"), "b");
  test::writeFile(work("user/s/skip.js"), "js");

  FsStat one(files_, nullptr, "user://user/s/a.txt", false);
  one.run();
  ASSERT_EQ(one.error, kFsOk);
  EXPECT_FALSE(one.isList);
  rapidjson::Document doc;
  doc.Parse(one.result.c_str());
  ASSERT_TRUE(doc.IsObject()) << one.result;
  EXPECT_EQ(doc["size"].GetInt64(), 3);

  // A recursive stat of a folder answers one flat array in which path and stat alternate, with
  // paths relative to that folder. isList tells the caller which of the two result forms it got.
  FsStat tree(files_, nullptr, "user://user/s", true);
  tree.run();
  ASSERT_EQ(tree.error, kFsOk);
  EXPECT_TRUE(tree.isList);
  doc.Parse(tree.result.c_str());
  ASSERT_TRUE(doc.IsArray()) << tree.result;
  std::map<std::string, int64_t> sizes;
  ASSERT_EQ(doc.Size() % 2, 0u);
  // Steps of two follow that layout: element i is the path and element i + 1 its stat. The even
  // size checked before keeps i + 1 in range.
  for (rapidjson::SizeType i = 0; i < doc.Size(); i += 2) sizes[doc[i].GetString()] = doc[i + 1]["size"].GetInt64();
  EXPECT_EQ(sizes.count("a.txt"), 1u);
  EXPECT_EQ(sizes["a.txt"], 3);
  EXPECT_EQ(sizes["sub/b.txt"], 1);
  EXPECT_EQ(sizes.count("sub"), 1u);
  EXPECT_EQ(sizes.count("skip.js"), 0u);
  // The last pair describes the folder itself, under the name "/", after everything it contains.
  EXPECT_EQ(std::string(doc[doc.Size() - 2].GetString()), "/");

  // A link back up the tree is listed once, not walked.
  ASSERT_EQ(::symlink(work("user/s").c_str(), work("user/s/sub/loop").c_str()), 0);
  FsStat looped(files_, nullptr, "user://user/s", true);
  looped.run();
  ASSERT_EQ(looped.error, kFsOk);
  doc.Parse(looped.result.c_str());
  ASSERT_TRUE(doc.IsArray()) << looped.result;
  std::set<std::string> names;
  for (rapidjson::SizeType i = 0; i < doc.Size(); i += 2) names.insert(doc[i].GetString());
  // "sub/loop" appears, but nothing below it such as "sub/loop/a.txt". Following the link would
  // lead back to the start and list the same files again.
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "sub", "sub/b.txt", "sub/loop", "/"}));

  EXPECT_EQ(run<FsStat>("user://user/s/missing", false), kFsNoEntry);
  // The file exists, but the rule that scripts have no stat also holds for the operation, which
  // reports it as missing.
  EXPECT_EQ(run<FsStat>("user://user/s/skip.js", false), kFsNoEntry);
  // Recursive on a file or another root: the plain stat.
  FsStat file(files_, nullptr, "user://user/s/a.txt", true);
  file.run();
  EXPECT_EQ(file.error, kFsOk);
  EXPECT_FALSE(file.isList);
}

TEST_F(GameFileSystemTest, UnlinkAndCopy) {
  loadPackage({{"p/data.bin", "packaged"}});
  test::writeFile(work("user/u.txt"), "u");
  test::writeFile(work("cache/c.txt"), "c");
  ASSERT_EQ(::mkdir(work("user/d").c_str(), 0755), 0);

  EXPECT_EQ(run<FsUnlink>("user://user/u.txt"), kFsOk);
  EXPECT_FALSE(exists(work("user/u.txt")));
  EXPECT_EQ(run<FsUnlink>("user://cache/c.txt"), kFsOk);
  EXPECT_EQ(run<FsUnlink>("user://user/u.txt"), kFsNoEntry);
  // A folder has a code of its own, so a script can tell that it needs rmdir instead.
  EXPECT_EQ(run<FsUnlink>("user://user/d"), kFsUnlinkDirectory);
  EXPECT_EQ(run<FsUnlink>("p/data.bin"), kFsPermission);

  // Copy is the way to get a package file into writable space: its source may be in the package or
  // on disk, but the target has to be in the user root.
  EXPECT_EQ(run<FsCopy>("p/data.bin", "user://user/d/copy.bin"), kFsOk);
  EXPECT_EQ(test::readFile(work("user/d/copy.bin")), "packaged");
  EXPECT_EQ(run<FsCopy>("user://user/d/copy.bin", "user://user/again.bin"), kFsOk);
  EXPECT_EQ(test::readFile(work("user/again.bin")), "packaged");
  EXPECT_EQ(run<FsCopy>("missing.bin", "user://user/x.bin"), kFsNoEntry);
  EXPECT_EQ(run<FsCopy>("p/data.bin", "user://cache/x.bin"), kFsPermission);
  // A missing target folder is no entry here, while write and rename answer a permission error for
  // the same situation.
  EXPECT_EQ(run<FsCopy>("p/data.bin", "user://user/no/dir/x.bin"), kFsNoEntry);
}

TEST_F(GameFileSystemTest, UnzipWritesEveryEntryBelowTheTarget) {
  // The archive has no separate entries for its folders, so deep and deep/er have to be made from
  // the file's name.
  ASSERT_TRUE(test::writeZip(work("user/pack.zip"), {{"a.txt", "A"}, {"deep/er/b.txt", "B"}}));
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0755), 0);
  EXPECT_EQ(run<FsUnzip>("user://user/pack.zip", "user://user/out"), kFsOk);
  EXPECT_EQ(test::readFile(work("user/out/a.txt")), "A");
  EXPECT_EQ(test::readFile(work("user/out/deep/er/b.txt")), "B");

  EXPECT_EQ(run<FsUnzip>("user://user/none.zip", "user://user/out"), kFsNoEntry);
  EXPECT_EQ(run<FsUnzip>("user://user/pack.zip", "user://cache/"), kFsPermission);
  // The target folder itself is not created and has to exist beforehand. A file that is not an
  // archive gives the same code as a missing one.
  EXPECT_EQ(run<FsUnzip>("user://user/pack.zip", "user://user/missing"), kFsNoEntry);
  test::writeFile(work("user/not.zip"), "this is no zip");
  EXPECT_EQ(run<FsUnzip>("user://user/not.zip", "user://user/out"), kFsNoEntry);

  // Entries that name places outside the target are never written.
  ASSERT_TRUE(test::writeZip(work("user/evil.zip"), {{"../../escaped.txt", "x"}, {"/abs.txt", "y"}, {"ok.txt", "z"}}));
  EXPECT_EQ(run<FsUnzip>("user://user/evil.zip", "user://user/out"), kFsOk);
  EXPECT_FALSE(exists(work("escaped.txt")));
  EXPECT_FALSE(exists(dir.file("escaped.txt")));
  EXPECT_FALSE(exists("/abs.txt"));
  EXPECT_EQ(test::readFile(work("user/out/ok.txt")), "z");
}

TEST_F(GameFileSystemTest, UnzipReportsFilesItCouldNotWrite) {
  // big.bin has 65536 bytes, well past the 4096 allowed later on, while the two others hold a
  // single byte and stay below that limit.
  ASSERT_TRUE(test::writeZip(work("user/pack.zip"), {{"a.txt", "A"}, {"big.bin", std::string(64 * 1024, 'b')},
                                                    {"c.txt", "C"}}));
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0755), 0);
  // A folder where a file is to go.
  ASSERT_EQ(::mkdir(work("user/out/a.txt").c_str(), 0755), 0);
  EXPECT_EQ(run<FsUnzip>("user://user/pack.zip", "user://user/out"), kFsPermission);
  EXPECT_EQ(test::readFile(work("user/out/c.txt")), "C");  // the others are still written

  // A disk that fills up: writes past 4 KB fail, and no cut file stays.
  ASSERT_EQ(::rmdir(work("user/out/a.txt").c_str()), 0);
  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error that the unzip can report.
  void (*previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. A process may raise it again up to its hard limit without
  // extra rights, so the old value can be restored.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The code is kept in a variable and checked only after the limit and the signal handler are
  // restored, so that test output written to a file is not cut by the same limit.
  const int error = run<FsUnzip>("user://user/pack.zip", "user://user/out");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, kFsPermission);
  EXPECT_FALSE(exists(work("user/out/big.bin")));
  EXPECT_EQ(test::readFile(work("user/out/a.txt")), "A");
}

// A chain of folders "d/d/..." of the given depth below the user root,
// made level by level (as an earlier version's mkdir left them); answers
// its game path.
std::string makeChain(const std::string& userRoot, const std::string& below, int depth) {
  // The folder named by below is not counted in depth: "/ok" with depth 2 gives /ok/d/d, which is
  // three folders. An empty answer means that a level could not be made.
  std::string relative = below;
  if (::mkdir((userRoot + relative).c_str(), 0755) != 0) return std::string();
  for (int i = 0; i < depth; ++i) {
    relative += "/d";
    if (::mkdir((userRoot + relative).c_str(), 0755) != 0) return std::string();
  }
  return "user://user" + relative;
}

int openDescriptors() {
  // The count includes "." and ".." and the descriptor that opendir itself uses. These are the
  // same in every call, so only the difference between two counts has a meaning.
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count;
}

// Walks of a folder tree (recursive stat and rmdir) go at most 256 levels
// deep: a deeper tree answers an error naming the bound at once, holds no
// descriptors and is left whole; one of 256 levels is walked.
TEST_F(GameFileSystemTest, FolderWalksStopAtTheirDepthBound) {
  const std::string user = work("user");
  ASSERT_FALSE(makeChain(user, "/ok", 256).empty());
  ASSERT_FALSE(makeChain(user, "/deep", 300).empty());
  // Counted after the chains are built and before the walks. The equal count at the end shows that
  // the refused walks closed every folder they had opened.
  const int descriptorsBefore = openDescriptors();

  FsStat fits(files_, nullptr, "user://user/ok", true);
  fits.run();
  ASSERT_EQ(fits.error, kFsOk) << fits.errorText;
  rapidjson::Document doc;
  doc.Parse(fits.result.c_str());
  ASSERT_TRUE(doc.IsArray());
  // Each folder takes two elements: 256 levels below "ok" and "ok" itself make 257 pairs, which is
  // 514 elements.
  EXPECT_EQ(doc.Size(), 2u * (256 + 1)) << "every level and the folder itself";

  FsStat deep(files_, nullptr, "user://user/deep", true);
  deep.run();
  EXPECT_EQ(deep.error, kFsTreeTooLarge);
  EXPECT_EQ(deep.errorText, "the folder is more than 256 levels deep, stat \"user://user/deep\"");
  FsRmdir remove(files_, nullptr, "user://user/deep", true);
  remove.run();
  EXPECT_EQ(remove.error, kFsTreeTooLarge);
  EXPECT_EQ(remove.errorText, "the folder is more than 256 levels deep, rmdir \"user://user/deep\"");
  // rmdir has to find the tree too deep before it deletes anything, otherwise the lower levels
  // would already be gone when the error is answered.
  EXPECT_TRUE(exists(work("user/deep/d/d")));
  EXPECT_EQ(openDescriptors(), descriptorsBefore);

  EXPECT_EQ(run<FsRmdir>("user://user/ok", true), kFsOk);
  EXPECT_FALSE(exists(work("user/ok")));
}

// mkdir makes folders at most 256 levels below the root, and one that
// fails part way leaves nothing it made; rename and unzip keep the bound.
TEST_F(GameFileSystemTest, FoldersStayWithinTheDepthBound) {
  std::string levels256;
  for (int i = 0; i < 256; ++i) levels256 += i ? "/d" : "d";
  FsMkdir tooDeep(files_, nullptr, "user://user/" + levels256 + "/d", true);
  tooDeep.run();
  EXPECT_EQ(tooDeep.error, kFsPermission);
  EXPECT_EQ(tooDeep.errorText, "a folder may be at most 256 levels deep, mkdir \"user://user/" + levels256 + "/d\"");
  // The depth is refused before the first level is made, so not even the topmost folder appears.
  EXPECT_FALSE(exists(work("user/d")));
  EXPECT_EQ(run<FsMkdir>("user://user/" + levels256, true), kFsOk);
  EXPECT_TRUE(exists(work("user/" + levels256)));
  EXPECT_EQ(run<FsRmdir>("user://user/d", true), kFsOk);

  // A name the system refuses (longer than 255 bytes) three levels down.
  EXPECT_EQ(run<FsMkdir>("user://user/a/b/" + std::string(256, 'n') + "/c", true), kFsPermission);
  EXPECT_FALSE(exists(work("user/a"))) << "the levels made before the failure are removed";
  ASSERT_EQ(::mkdir(work("user/kept").c_str(), 0755), 0);
  // "kept" was there before the call and "x" was made by it. The cleanup may remove only what the
  // call itself made, even where an older folder is empty.
  EXPECT_EQ(run<FsMkdir>("user://user/kept/x/" + std::string(256, 'n'), true), kFsPermission);
  EXPECT_TRUE(exists(work("user/kept")));
  EXPECT_FALSE(exists(work("user/kept/x")));

  // A folder 10 levels deep moved 250 levels down would pass the bound.
  ASSERT_FALSE(makeChain(work("user"), "/tall", 10).empty());
  // "low" and 249 times "/d" make 250 levels.
  std::string levels250 = "low";
  for (int i = 1; i < 250; ++i) levels250 += "/d";
  ASSERT_EQ(run<FsMkdir>("user://user/" + levels250, true), kFsOk);
  // Moved there, "tall" would be at level 251 and its lowest folder at 261, past 256. Rename
  // therefore has to measure the tree it moves and not only the target path.
  EXPECT_EQ(run<FsRename>("user://user/tall", "user://user/" + levels250 + "/tall"), kFsPermission);
  EXPECT_TRUE(exists(work("user/tall/d/d")));
  // Here "tall" lands on level 2 and its lowest folder on level 12, so the same tree may be moved.
  EXPECT_EQ(run<FsRename>("user://user/tall", "user://user/low/tall"), kFsOk);

  // An archive entry 257 levels below the user root is not written.
  ASSERT_TRUE(test::writeZip(work("user/deep.zip"), {{levels256 + "/f.txt", "deep"}, {"ok.txt", "ok"}}));
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0755), 0);
  EXPECT_EQ(run<FsUnzip>("user://user/deep.zip", "user://user/out"), kFsOk);
  EXPECT_EQ(test::readFile(work("user/out/ok.txt")), "ok");
  EXPECT_FALSE(exists(work("user/out/d")));
}

// A folder of more entries than a walk visits answers an error to readDir,
// a recursive stat and rmdir, and is left whole.
TEST_F(GameFileSystemTest, FolderWalksStopAtTheirEntryBound) {
  ASSERT_EQ(::mkdir(work("user/many").c_str(), 0755), 0);
  // The loop includes the bound itself, so it makes one file more than allowed: the names 0 to
  // 100000 are 100001 entries.
  for (size_t i = 0; i <= kMaxWalkEntries; ++i) {
    const int fd = ::open(work("user/many/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    // Each descriptor is closed before the next file is made. Keeping them all open would run into
    // the usual limit on open files of a process.
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  FsReadDir list(files_, nullptr, "user://user/many");
  list.run();
  EXPECT_EQ(list.error, kFsTreeTooLarge);
  EXPECT_EQ(list.errorText, "the folder holds more than 100000 entries, scandir \"user://user/many\"");
  EXPECT_EQ(run<FsStat>("user://user/many", true), kFsTreeTooLarge);
  EXPECT_EQ(run<FsRmdir>("user://user/many", true), kFsTreeTooLarge);
  // The first and the last file made are both still there: rmdir counts before it deletes and does
  // not remove a part of the folder.
  EXPECT_TRUE(exists(work("user/many/0")));
  EXPECT_TRUE(exists(work("user/many/100000")));
  // One entry fewer is within the bound.
  ASSERT_EQ(::unlink(work("user/many/0").c_str()), 0);
  // Exactly 100000 entries remain, and the same folder can now be listed and removed, so this
  // bound is inclusive too.
  EXPECT_EQ(run<FsReadDir>("user://user/many"), kFsOk);
  EXPECT_EQ(run<FsRmdir>("user://user/many", true), kFsOk);
  EXPECT_FALSE(exists(work("user/many")));
}

TEST_F(GameFileSystemTest, SavedFileListNamesTheCacheRoot) {
  test::writeFile(work("cache/one.png"), "12345");
  test::writeFile(work("cache/q\"uote.bin"), "1");
  FsSavedFileList list(files_, nullptr);
  list.run();
  // An unreadable root has a flag of its own, apart from the list, so callers can tell it from a
  // cache that merely holds no files.
  ASSERT_FALSE(list.rootUnreadable);
  rapidjson::Document doc;
  doc.Parse(list.result.c_str());
  ASSERT_TRUE(doc.IsArray()) << list.result;
  std::map<std::string, int64_t> files;
  for (const auto& v : doc.GetArray()) {
    ASSERT_TRUE(v.HasMember("createTime"));
    files[v["filePath"].GetString()] = v["size"].GetInt64();
  }
  // The paths are full game paths with the cache root in front, as remove and read take them, and
  // the quote in the second name survives the JSON.
  EXPECT_EQ(files, (std::map<std::string, int64_t>{{"user://cache/one.png", 5}, {"user://cache/q\"uote.bin", 1}}));

  // The failed rmdir shows why a second work folder follows: this cache still holds files, while a
  // freshly made one is empty and can be removed.
  ASSERT_EQ(::rmdir(work("cache").c_str()), -1);  // not empty
  test::TempDir other;
  files_->setWorkDirectory(other.file("w"));
  files_->makeFileSystemRoots();
  // The cache root is taken away after the roots were made, so the listing meets a folder that is
  // missing, not one that is empty.
  ASSERT_EQ(::rmdir(other.file("w/cache").c_str()), 0);
  FsSavedFileList none(files_, nullptr);
  none.run();
  EXPECT_TRUE(none.rootUnreadable);
}

}  // namespace
}  // namespace vorel
