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
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(DataRoot, ChosenFromTheEnvironment) {
  setDataRootOverride("");
  setAppName("testapp");
  struct Case {
    const char* name;
    const char* vorelHome;
    const char* xdg;
    const char* home;
    const char* expected;
  };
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
    EXPECT_EQ(dataRootDir(), c.expected);
  }
  setAppName("");
  EXPECT_EQ(appName(), "vorel");
}

TEST(DataRoot, AppNameIsOneFolderLevel) {
  setAppName("../evil/name");
  EXPECT_EQ(appName().find('/'), std::string::npos);
  EXPECT_NE(appName(), "..");
  setAppName("");
}

TEST(DataRoot, OverrideWinsAndFoldersAreMadeOnDemand) {
  TempDir tmp;
  std::string root = tmp.file("data");
  setDataRootOverride(root + "/");
  mode_t old = umask(0);
  std::string docs = documentsDir();
  std::string lib = libraryDir();
  std::string caches = cachesDir();
  std::string prefs = preferencesDir();
  umask(old);
  EXPECT_EQ(dataRootDir(), root);
  EXPECT_EQ(docs, root + "/Documents");
  EXPECT_EQ(lib, root + "/Library");
  EXPECT_EQ(caches, root + "/Library/Caches");
  EXPECT_EQ(prefs, root + "/Library/Preferences");
  for (const std::string& dir : {root, docs, lib, caches, prefs}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(modeOf(dir), 040755u & 07777);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  setDataRootOverride("");
}

TEST(DataRoot, UnwritableRootIsLoggedNotFatal) {
  TempDir tmp;
  fileops::writeFileAtomically(tmp.file("file"), "x", 0644);
  setDataRootOverride(tmp.file("file"));  // a file where the root should be
  EXPECT_EQ(documentsDir(), tmp.file("file") + "/Documents");
  setDataRootOverride("");
}

TEST(Bundle, NextToTheExecutableUnlessSet) {
  setBundleDir("");
  EXPECT_EQ(bundleDir(), executableDir() + "/bundle");
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(std::string(exe).rfind(executableDir() + "/", 0), 0u);
  setBundleDir("/opt/game/bundle/");
  EXPECT_EQ(bundleDir(), "/opt/game/bundle");
  setBundleDir("");
  EXPECT_EQ(bundleDir(), executableDir() + "/bundle");
}
