/*
 * Checks where an application keeps its data and how those folders come to exist. The root is
 * taken from the environment or given directly, then made absolute and canonical; Documents,
 * Library and the folders below it hang from that root and are made when asked for. The bundle
 * folder is separate and lies next to the executable unless one is given. EnvVar changes the
 * environment of the whole process, so these tests must not share it with other threads.
 */
#include "platform/foundation/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/file_ops.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::TempDir;

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv may invalidate the text getenv points to.
    if (const char* old = getenv(name)) old_ = old;
    // A null value unsets the variable while "" sets it to empty text; the cases below need both.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts the old value back, or unsets the variable if it had none.
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Permission bits of a path, or 0 if stat fails, which no expected mode equals.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(DataRoot, ChosenFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* vorelHome;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // VOREL_HOME is the root itself, with no application name added, while the other two get the
  // name as a last folder. A trailing slash is dropped.
  const Case cases[] = {
      {"VOREL_HOME wins", "/data/vorel/", "/xdg", "/home/u", "/data/vorel"},
      {"XDG_DATA_HOME next", nullptr, "/xdg/share", "/home/u", "/xdg/share/testapp"},
      {"empty VOREL_HOME is unset", "", "/xdg", "/home/u", "/xdg/testapp"},
      {"relative XDG_DATA_HOME is ignored", nullptr, "rel/share", "/home/u", "/home/u/.local/share/testapp"},
      {"home last", nullptr, nullptr, "/home/u", "/home/u/.local/share/testapp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar a("VOREL_HOME", c.vorelHome), b("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(AppFolders::fromEnvironment("testapp").root(), c.expected);
    EXPECT_EQ(dataRootFromEnvironment("testapp"), c.expected);
  }
  EnvVar a("VOREL_HOME", nullptr), b("XDG_DATA_HOME", nullptr), h("HOME", "/home/u");
  EXPECT_EQ(AppFolders::fromEnvironment().root(), "/home/u/.local/share/vorel");
  EXPECT_EQ(AppFolders::fromEnvironment().appName(), "vorel");
  // An empty name falls back to "vorel", as leaving it out does.
  EXPECT_EQ(AppFolders::fromEnvironment("").appName(), "vorel");
}

// A root given relative or with "." and ".." is made absolute and
// canonical: the folders below it have one name, whatever the working
// folder later is.
TEST(DataRoot, IsAbsoluteAndCanonical) {
  TempDir tmp;
  ASSERT_EQ(mkdir(tmp.file("tools").c_str(), 0755), 0);
  // The link tests that canonical means following links: "link/save" must come out as
  // "tools/save".
  ASSERT_EQ(symlink(tmp.file("tools").c_str(), tmp.file("link").c_str()), 0);
  // With a null buffer getcwd allocates one itself, which is freed at the end of the test.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  // The relative cases are resolved from here. "missing" and "runs" do not exist, so the root has
  // to be worked out for folders that are not there yet.
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  struct Case {
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"tools/../runs/home", tmp.file("runs/home")},
      {"missing/../runs/home/", tmp.file("runs/home")},
      {"./runs//home/.", tmp.file("runs/home")},
      {tmp.file("tools/./../runs/home"), tmp.file("runs/home")},
      {"link/save", tmp.file("tools/save")},
      {"/data/./x/../vorel/", "/data/vorel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EnvVar a("VOREL_HOME", c.given.c_str());
    EXPECT_EQ(dataRootFromEnvironment("testapp"), c.expected);
    EXPECT_EQ(AppFolders::fromEnvironment("testapp").root(), c.expected);
    EXPECT_EQ(AppFolders::atRoot(c.given).root(), c.expected);
  }
  // The path is cleaned before or after the name is added with the same result: "/xdg/../share"
  // leads to "/share/testapp".
  EnvVar a("VOREL_HOME", nullptr), b("XDG_DATA_HOME", "/xdg/../share"), h("HOME", "/home/u");
  EXPECT_EQ(dataRootFromEnvironment("testapp"), "/share/testapp");
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
}

TEST(DataRoot, AppNameIsOneFolderLevel) {
  EnvVar a("VOREL_HOME", nullptr), b("XDG_DATA_HOME", "/xdg"), h("HOME", "/home/u");
  AppFolders folders = AppFolders::fromEnvironment("../evil/name");
  // Without a slash the name cannot add levels or climb out of the root; how the slashes are
  // replaced is left open here.
  EXPECT_EQ(folders.appName().find('/'), std::string::npos);
  EXPECT_NE(folders.appName(), "..");
  EXPECT_EQ(folders.root(), "/xdg/" + folders.appName());
}

TEST(DataRoot, GivenRootAndFoldersAreMadeOnDemand) {
  TempDir tmp;
  std::string root = tmp.file("data");
  AppFolders folders = AppFolders::atRoot(root + "/");
  // With no umask the folders get exactly the mode they are created with, whatever the machine's
  // setting. The calls that make them must stay between the two umask calls.
  mode_t old = umask(0);
  std::string docs = folders.documents();
  std::string lib = folders.library();
  std::string caches = folders.caches();
  std::string prefs = folders.preferences();
  umask(old);
  EXPECT_EQ(folders.root(), root);
  EXPECT_EQ(docs, root + "/Documents");
  EXPECT_EQ(lib, root + "/Library");
  EXPECT_EQ(caches, root + "/Library/Caches");
  EXPECT_EQ(prefs, root + "/Library/Preferences");
  for (const std::string& dir : {root, docs, lib, caches, prefs}) {
    SCOPED_TRACE(dir);
    // The mask removes the folder type bit, so 040755 is compared as 0755.
    EXPECT_EQ(modeOf(dir), 040755u & 07777);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
}

TEST(DataRoot, UnwritableRootIsLoggedNotFatal) {
  TempDir tmp;
  fileops::writeFileAtomically(tmp.file("file"), "x", 0644);
  // A file where the root should be.
  EXPECT_EQ(AppFolders::atRoot(tmp.file("file")).documents(), tmp.file("file") + "/Documents");
}

TEST(Bundle, NextToTheExecutableUnlessGiven) {
  TempDir tmp;
  AppFolders folders = AppFolders::atRoot(tmp.path());
  EXPECT_EQ(folders.bundle(), executableDir() + "/bundle");
  EXPECT_EQ(AppFolders::fromEnvironment().bundle(), executableDir() + "/bundle");
  char exe[4096];
  // readlink adds no terminating zero, so one byte is kept free for it and written below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  // rfind from position 0 asks whether the path starts with the folder.
  EXPECT_EQ(std::string(exe).rfind(executableDir() + "/", 0), 0u);
  // Returns a changed copy: the root is carried over, and the trailing slash is dropped.
  AppFolders given = folders.withBundle("/opt/game/bundle/");
  EXPECT_EQ(given.bundle(), "/opt/game/bundle");
  EXPECT_EQ(given.root(), folders.root());
  EXPECT_EQ(AppFolders::atRoot(tmp.path(), "/opt/b/").bundle(), "/opt/b");
  // An empty bundle goes back to the default place.
  EXPECT_EQ(given.withBundle("").bundle(), executableDir() + "/bundle");
}
