// The two localStorage back ends on real files: a SQLite database (read
// back by the sqlite3 command-line tool as well) and a user-defaults suite.
// Keys and values of any content are kept as given, across a reopen, and
// the key list names what is really stored.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/settings_suite.h"
#include "runtime/storage/local_storage.h"
#include "runtime/storage/sqlite_storage.h"
#include "runtime/storage/storage_quota.h"
#include "runtime/storage/settings_suite_storage.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Texts that would break or change a statement built by pasting them in.
const std::vector<std::string>& trickyTexts() {
  static const std::vector<std::string> texts = {
      "plain",
      "it's",
      "'",
      "''",
      "\"quoted\"",
      "x'); DROP TABLE data; --",
      "' OR '1'='1",
      "back\\slash",
      "",
      std::string("nul\0inside", 10),
      "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xae",
      "line\nbreak\ttab",
  };
  return texts;
}

// Output of the sqlite3 tool for one query on a database file.
std::string sqliteTool(const std::string& db, const std::string& query) {
  std::string command = "/usr/bin/sqlite3 '" + db + "' \"" + query + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct KeyList {
  bool valid = false;
  int64_t limit = -1;
  int64_t current = -1;
  std::vector<std::string> keys;
};

KeyList parseKeyList(const std::string& text) {
  KeyList list;
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("keys")) return list;
  list.valid = true;
  list.limit = doc["limitSize"].GetInt64();
  list.current = doc["currentSize"].GetInt64();
  for (const auto& k : doc["keys"].GetArray()) list.keys.emplace_back(k.GetString(), k.GetStringLength());
  return list;
}

class SqliteStorageTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string path = dir.file("storage.db");
};

TEST_F(SqliteStorageTest, AnyKeyAndValueAreStoredAsGivenAndSurviveAReopen) {
  {
    SqliteStorage storage(path);
    ASSERT_TRUE(storage.isOpen());
    for (const std::string& text : trickyTexts()) storage.setItem("k:" + text, "v:" + text);
  }
  SqliteStorage reopened(path);
  for (const std::string& text : trickyTexts()) {
    bool missing = true;
    EXPECT_EQ(reopened.getItem("k:" + text, &missing), "v:" + text) << text;
    EXPECT_FALSE(missing) << text;
  }
  // The table is still one table of all pairs: nothing was executed.
  EXPECT_EQ(sqliteTool(path, "select count(*) from data"), std::to_string(trickyTexts().size()) + "\n");
}

TEST_F(SqliteStorageTest, TheCommandLineToolReadsWhatWasStored) {
  {
    SqliteStorage storage(path);
    storage.setItem("score", "42");
    storage.setItem("player's name", "O'Brien");
    storage.setItem("score", "43");  // replaces
  }
  EXPECT_EQ(sqliteTool(path, "select value from data where key='score'"), "43\n");
  EXPECT_EQ(sqliteTool(path, "select value from data where key='player''s name'"), "O'Brien\n");
  EXPECT_EQ(sqliteTool(path, ".schema data"),
            "CREATE TABLE data(key TEXT PRIMARY KEY, value TEXT);\n");
}

TEST_F(SqliteStorageTest, RemoveClearAndMissingKeys) {
  SqliteStorage storage(path);
  storage.setItem("a", "1");
  storage.setItem("b", "2");
  storage.removeItem("a");
  storage.removeItem("never there");
  bool missing = false;
  EXPECT_EQ(storage.getItem("a", &missing), "");
  EXPECT_TRUE(missing);
  EXPECT_EQ(storage.getItem("b", &missing), "2");
  EXPECT_FALSE(missing);
  storage.clear();
  storage.getItem("b", &missing);
  EXPECT_TRUE(missing);
  EXPECT_EQ(sqliteTool(path, "select count(*) from data"), "0\n");
}

TEST_F(SqliteStorageTest, KeyListNamesEveryKeyWithTheFileSize) {
  SqliteStorage storage(path);
  KeyList empty = parseKeyList(storage.getItemKeyList());
  ASSERT_TRUE(empty.valid);
  EXPECT_EQ(empty.limit, 10240);
  EXPECT_TRUE(empty.keys.empty());
  storage.setItem("first", std::string(50000, 'x'));
  storage.setItem("sec\"ond", "y");
  KeyList list = parseKeyList(storage.getItemKeyList());
  ASSERT_TRUE(list.valid);
  EXPECT_EQ(list.keys, (std::vector<std::string>{"first", "sec\"ond"}));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(list.current, st.st_size / 1024);
  EXPECT_GE(list.current, 48);
}

TEST_F(SqliteStorageTest, UnopenableFileStoresNothingAndSaysSo) {
  test::LogRecorder log;
  std::string folder = dir.file("a-folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  SqliteStorage storage(folder);
  EXPECT_FALSE(storage.isOpen());
  EXPECT_TRUE(log.has(LOG_ERROR, "sqlite3_open fail,dbName:" + folder));
  storage.setItem("k", "v");
  bool missing = false;
  EXPECT_EQ(storage.getItem("k", &missing), "");
  EXPECT_TRUE(missing);
  EXPECT_EQ(storage.getItemKeyList(), "");
}

TEST_F(SqliteStorageTest, DamagedFileIsLoggedAndLeftAsItWas) {
  test::writeFile(path, "this is no database, but someone's data");
  test::LogRecorder log;
  {
    SqliteStorage storage(path);
    storage.setItem("k", "v");
    bool missing = false;
    storage.getItem("k", &missing);
    EXPECT_TRUE(missing);
  }
  EXPECT_TRUE(log.has(LOG_ERROR, "SqliteStorage::execSql fail"));
  EXPECT_EQ(test::readFile(path), "this is no database, but someone's data");
}

class SettingsSuiteStorageTest : public ::testing::Test {
 protected:
  test::TempDir root;
  const AppFolders folders = AppFolders::atRoot(root.path());
};

TEST_F(SettingsSuiteStorageTest, ValuesSurviveANewObjectAndTheKeyListIsReal) {
  {
    SettingsSuiteStorage storage(folders, "127.0.0.1");
    for (const std::string& text : trickyTexts()) storage.setItem("k:" + text, "v:" + text);
    KeyList list = parseKeyList(storage.getItemKeyList());
    ASSERT_TRUE(list.valid);
    EXPECT_EQ(list.keys.size(), trickyTexts().size());
    EXPECT_EQ(list.limit, 10240);
  }
  SettingsSuiteStorage again(folders, "127.0.0.1");
  for (const std::string& text : trickyTexts()) {
    bool missing = true;
    EXPECT_EQ(again.getItem("k:" + text, &missing), "v:" + text) << text;
    EXPECT_FALSE(missing);
  }
  // Another identity is another suite.
  SettingsSuiteStorage other(folders, "example.org");
  bool missing = false;
  other.getItem("k:plain", &missing);
  EXPECT_TRUE(missing);
}

TEST_F(SettingsSuiteStorageTest, RemoveAndClearReachTheFile) {
  SettingsSuiteStorage storage(folders, "host");
  storage.setItem("a", "1");
  storage.setItem("b", "2");
  storage.removeItem("a");
  storage.removeItem("missing");
  EXPECT_EQ(parseKeyList(storage.getItemKeyList()).keys, std::vector<std::string>{"b"});
  // What the disk holds (the file and its journal), read by a reader of
  // its own.
  auto onDisk = [&storage] { return SettingsSuite("reader", storage.filePath()).keys(); };
  EXPECT_EQ(onDisk(), std::vector<std::string>{"b"});
  storage.clear();
  EXPECT_TRUE(parseKeyList(storage.getItemKeyList()).keys.empty());
  bool missing = false;
  storage.getItem("b", &missing);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(onDisk().empty());
}

// Each set appends to the journal: the suite's file is not rewritten for
// it, and the key list's size counts what the journal holds.
TEST_F(SettingsSuiteStorageTest, ASetDoesNotRewriteTheWholeStore) {
  SettingsSuiteStorage storage(folders, "host");
  std::string big(40 * 1024, 'x');
  storage.setItem("big", big);
  storage.clear();  // a whole write: the file exists from here on
  storage.setItem("big", big);
  for (int i = 0; i < 200; ++i) storage.setItem("k" + std::to_string(i), "v");
  struct stat before{};
  ASSERT_EQ(stat(storage.filePath().c_str(), &before), 0);
  storage.setItem("one more", "value");
  struct stat after{};
  ASSERT_EQ(stat(storage.filePath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // an atomic rewrite makes a new file
  EXPECT_EQ(after.st_size, before.st_size);
  KeyList list = parseKeyList(storage.getItemKeyList());
  EXPECT_GE(list.current, 40);
  EXPECT_EQ(SettingsSuite("reader", storage.filePath()).getString("one more"), "value");
}

// A writer killed at any moment keeps every value whose set returned. The
// writer is this test program started again in writer mode; it reports
// each set that returned on its output, and is killed mid-stream.
const char* const kWriterRootVariable = "VOREL_STORAGE_KILL_WRITER_ROOT";

std::string killValue(int i) { return "value " + std::to_string(i) + std::string(static_cast<size_t>(i % 700), 'v'); }
// Every seventh key is removed again three keys later.
bool killRemoved(int i, int last) { return i % 7 == 0 && i + 3 <= last; }

[[noreturn]] void writeUntilKilled(const char* root) {
  SettingsSuiteStorage storage(AppFolders::atRoot(root), "killed.example");
  for (int i = 0;; ++i) {
    storage.setItem("k" + std::to_string(i), killValue(i));
    if (i >= 3 && (i - 3) % 7 == 0) storage.removeItem("k" + std::to_string(i - 3));
    printf("%d\n", i);
    fflush(stdout);
  }
}

// Started with the variable set, the program is only the writer.
[[maybe_unused]] const bool kWriterMode = [] {
  if (const char* root = getenv(kWriterRootVariable)) writeUntilKilled(root);
  return false;
}();

TEST_F(SettingsSuiteStorageTest, StorageSurvivesAKill) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv(kWriterRootVariable, root.path().c_str(), 1);
    execl("/proc/self/exe", "writer", nullptr);
    _exit(127);
  }
  close(out[1]);
  // Enough sets for the journal to be folded into the file a few times.
  const int wanted = 2500;
  int last = -1;
  std::string pending;
  char buffer[4096];
  while (last < wanted) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) last = std::stoi(line);
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  ASSERT_GE(last, wanted) << "the writer stopped early";
  ASSERT_TRUE(WIFSIGNALED(status));

  SettingsSuiteStorage reopened(folders, "killed.example");
  for (int i = 0; i <= last; ++i) {
    if (i % 7 == 0 && i + 3 > last) continue;  // its removal may or may not have run
    bool missing = false;
    std::string value = reopened.getItem("k" + std::to_string(i), &missing);
    if (killRemoved(i, last)) {
      EXPECT_TRUE(missing) << i;
    } else {
      ASSERT_FALSE(missing) << i;
      EXPECT_EQ(value, killValue(i)) << i;
    }
  }
}

// sessionStorage lives in memory under localStorage's quota, counted as
// UTF-16: a change past it is refused and not kept, a change that does
// not grow the store always goes on, and removals make room.
TEST(SessionStorageQuota, RefusesWhatPassesTheQuotaAndKeepsTheRest) {
  SessionStorage session;
  const int64_t half = kLocalStorageQuotaBytes / 2;  // bytes
  const std::string big(static_cast<size_t>(half / 2 - 1), 'x');  // a key of one unit: just under half
  EXPECT_TRUE(session.set("a", big));
  EXPECT_TRUE(session.set("b", big));
  EXPECT_FALSE(session.set("c", "more than the room left"));
  bool missing = false;
  EXPECT_EQ(session.get("c", &missing), "");
  EXPECT_TRUE(missing);
  EXPECT_FALSE(session.set("a", big + "y"));  // grows past it
  EXPECT_EQ(session.get("a", &missing).size(), big.size());
  EXPECT_TRUE(session.set("a", std::string(big.size(), 'z')));  // the same size
  // Characters beyond the first plane count two units, as a browser counts.
  session.remove("b");
  const std::string emoji = "\xf0\x9f\x8e\xae";  // four UTF-8 bytes, two UTF-16 units
  std::string wide;
  for (int64_t i = 0; i < half / 4 - 1; ++i) wide += emoji;  // just under half
  EXPECT_TRUE(session.set("w", wide));
  EXPECT_FALSE(session.set("x", std::string(8, 'x')));
  session.clear();
  EXPECT_EQ(session.size(), 0u);
  EXPECT_TRUE(session.set("b", big));
  EXPECT_TRUE(session.set("c", big));
  rapidjson::Document list;
  list.Parse(session.keyList().c_str());
  ASSERT_TRUE(list.IsObject());
  ASSERT_TRUE(list["keys"].IsArray());
  std::vector<std::string> keys;
  for (const auto& key : list["keys"].GetArray()) keys.emplace_back(key.GetString());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace vorel
