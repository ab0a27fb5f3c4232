#include "platform/foundation/settings_suite.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/paths.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_support.h"

using namespace vorel;

namespace {

class SettingsSuiteTest : public testing::Test {
 protected:
  std::string prefsFile(const std::string& name) { return tmp.path() + "/Library/Preferences/" + name; }
  test::TempDir tmp;
  const AppFolders folders = AppFolders::atRoot(tmp.path());
};

rapidjson::Document parseFile(const std::string& path) {
  rapidjson::Document doc;
  std::string text = test::readFile(path);
  doc.Parse(text.c_str());
  return doc;
}

TEST_F(SettingsSuiteTest, ValuesOfEveryKindSurviveAReload) {
  PrefValue::Dict inner{{"deep", PrefValue(std::vector<std::string>{"x"})}};
  PrefValue::Dict dict{{"s", "v"}, {"n", 7}, {"b", false}, {"inner", inner}};
  {
    auto d = SettingsSuite::suite(folders, "game");
    EXPECT_TRUE(d->setString("name", "玩家 \"one\"\n"));
    EXPECT_TRUE(d->setInt("big", std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(d->setInt("neg", -5));
    EXPECT_TRUE(d->setBool("flag", true));
    EXPECT_TRUE(d->setDouble("ratio", 0.1));
    EXPECT_TRUE(d->setDouble("whole", 3.0));
    EXPECT_TRUE(d->setStringList("list", {"a", "", "c"}));
    EXPECT_TRUE(d->setDict("dict", dict));
  }
  // A new object reads the file again.
  SettingsSuite reloaded("game", prefsFile("game.json"));
  EXPECT_EQ(reloaded.getString("name").value_or(""), "玩家 \"one\"\n");
  EXPECT_EQ(reloaded.getInt("big").value_or(0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(reloaded.getInt("neg").value_or(0), -5);
  EXPECT_EQ(reloaded.getBool("flag").value_or(false), true);
  EXPECT_EQ(reloaded.getDouble("ratio").value_or(0), 0.1);
  ASSERT_TRUE(reloaded.get("whole").has_value());
  EXPECT_EQ(reloaded.get("whole")->type(), PrefValue::Type::Double);  // 3.0 stays a double
  EXPECT_EQ(reloaded.getStringList("list").value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"a", "", "c"}));
  ASSERT_TRUE(reloaded.getDict("dict").has_value());
  EXPECT_TRUE(*reloaded.getDict("dict") == dict);
  EXPECT_EQ(reloaded.keys(), (std::vector<std::string>{"big", "dict", "flag", "list", "name", "neg", "ratio", "whole"}));
}

TEST_F(SettingsSuiteTest, OneFilePerSuiteWithOwnerOnlyMode) {
  SettingsSuite::suite(folders, "a")->setInt("k", 1);
  SettingsSuite::suite(folders, "b")->setInt("k", 2);
  EXPECT_EQ(parseFile(prefsFile("a.json"))["k"].GetInt(), 1);
  EXPECT_EQ(parseFile(prefsFile("b.json"))["k"].GetInt(), 2);
  struct stat st;
  ASSERT_EQ(stat(prefsFile("a.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Everyone asking for a suite shares one object.
  EXPECT_EQ(SettingsSuite::suite(folders, "a").get(), SettingsSuite::suite(folders, "a").get());
  EXPECT_EQ(SettingsSuite::standard(folders)->suiteName(), folders.appName());
}

TEST_F(SettingsSuiteTest, SuiteNamesCannotLeaveThePreferencesFolder) {
  auto d = SettingsSuite::suite(folders, "../../escape");
  d->setInt("k", 1);
  EXPECT_EQ(d->filePath().rfind(tmp.path() + "/Library/Preferences/", 0), 0u);
  EXPECT_EQ(d->filePath().find('/', (tmp.path() + "/Library/Preferences/").size()), std::string::npos);
  EXPECT_FALSE(test::readFile(tmp.path() + "/escape.json").size() > 0);
  EXPECT_EQ(d->suiteName(), "../../escape");
}

TEST_F(SettingsSuiteTest, TypedReadsConvertLikePreferencesDo) {
  auto d = SettingsSuite::suite(folders, "conv");
  d->setString("num", "12");
  d->setString("real", "1.5");
  d->setString("yes", "YES");
  d->setString("text", "hello");
  d->setInt("i", 3);
  d->setDouble("d", 2.75);
  d->setBool("t", true);
  struct IntCase {
    const char* key;
    std::optional<int64_t> value;
  };
  for (IntCase c : {IntCase{"num", 12}, IntCase{"real", 1}, IntCase{"i", 3}, IntCase{"d", 2}, IntCase{"t", 1},
                    IntCase{"text", std::nullopt}, IntCase{"missing", std::nullopt}}) {
    EXPECT_EQ(d->getInt(c.key), c.value) << c.key;
  }
  struct BoolCase {
    const char* key;
    std::optional<bool> value;
  };
  for (BoolCase c : {BoolCase{"yes", true}, BoolCase{"num", true}, BoolCase{"i", true}, BoolCase{"t", true},
                     BoolCase{"text", std::nullopt}}) {
    EXPECT_EQ(d->getBool(c.key), c.value) << c.key;
  }
  EXPECT_EQ(d->getString("i").value_or(""), "3");
  EXPECT_EQ(d->getString("d").value_or(""), "2.75");
  EXPECT_FALSE(d->getString("t").has_value());
  EXPECT_EQ(d->getDouble("real").value_or(0), 1.5);
  EXPECT_FALSE(d->getStringList("text").has_value());
  EXPECT_FALSE(d->getDict("i").has_value());
}

TEST_F(SettingsSuiteTest, RemoveAndRemoveAll) {
  auto d = SettingsSuite::suite(folders, "rm");
  d->setInt("a", 1);
  d->setInt("b", 2);
  EXPECT_TRUE(d->remove("a"));
  EXPECT_TRUE(d->remove("never there"));
  EXPECT_FALSE(d->contains("a"));
  EXPECT_FALSE(parseFile(prefsFile("rm.json")).HasMember("a"));
  EXPECT_TRUE(d->removeAll());
  EXPECT_TRUE(d->keys().empty());
  EXPECT_EQ(parseFile(prefsFile("rm.json")).MemberCount(), 0u);
}

TEST_F(SettingsSuiteTest, DamagedFileIsReadAsEmptyAndKeptUntilTheNextSet) {
  const std::string damaged = "{\"score\": 10, \"name\": \"tru";
  test::writeFile(prefsFile("broken.json"), damaged);
  auto d = SettingsSuite::suite(folders, "broken");
  EXPECT_TRUE(d->loadedDamagedFile());
  EXPECT_TRUE(d->keys().empty());
  EXPECT_FALSE(d->getInt("score").has_value());
  // Reads and removing a missing key leave the file alone.
  d->remove("score");
  EXPECT_EQ(test::readFile(prefsFile("broken.json")), damaged);
  // The next set writes a good file and keeps the damaged one aside.
  EXPECT_TRUE(d->setInt("score", 11));
  EXPECT_FALSE(d->loadedDamagedFile());
  EXPECT_EQ(parseFile(prefsFile("broken.json"))["score"].GetInt(), 11);
  EXPECT_EQ(test::readFile(prefsFile("broken.json.damaged")), damaged);
}

TEST_F(SettingsSuiteTest, NonObjectAndBinaryFilesAreDamaged) {
  for (const std::string& content : {std::string("[1,2]"), std::string("\x00\xFF\xFE", 3), std::string(""),
                                     std::string("\"text\"")}) {
    test::TempDir other;
    test::writeFile(other.path() + "/Library/Preferences/x.json", content);
    auto d = SettingsSuite::suite(AppFolders::atRoot(other.path()), "x");
    EXPECT_TRUE(d->loadedDamagedFile());
    EXPECT_TRUE(d->keys().empty());
    d.reset();
  }
}

TEST_F(SettingsSuiteTest, OtherJsonValuesAreKeptAsTheyWere) {
  test::writeFile(prefsFile("keep.json"), R"({"nothing": null, "mixed": [1, "a", {"b": true}], "n": 1})");
  auto d = SettingsSuite::suite(folders, "keep");
  EXPECT_FALSE(d->loadedDamagedFile());
  ASSERT_TRUE(d->get("mixed").has_value());
  EXPECT_EQ(d->get("mixed")->type(), PrefValue::Type::Other);
  EXPECT_FALSE(d->getStringList("mixed").has_value());
  d->setInt("n", 2);
  rapidjson::Document doc = parseFile(prefsFile("keep.json"));
  ASSERT_TRUE(doc.IsObject());
  EXPECT_TRUE(doc["nothing"].IsNull());
  ASSERT_TRUE(doc["mixed"].IsArray());
  EXPECT_EQ(doc["mixed"].Size(), 3u);
  EXPECT_TRUE(doc["mixed"][2]["b"].GetBool());
  EXPECT_EQ(doc["n"].GetInt(), 2);
}

TEST_F(SettingsSuiteTest, NonFiniteDoublesAreStoredAsNull) {
  auto d = SettingsSuite::suite(folders, "nan");
  EXPECT_TRUE(d->setDouble("x", std::nan("")));
  EXPECT_TRUE(d->setDouble("y", 1.0));
  rapidjson::Document doc = parseFile(prefsFile("nan.json"));
  ASSERT_TRUE(doc.IsObject());  // still valid JSON
  EXPECT_TRUE(doc["x"].IsNull());
}

TEST_F(SettingsSuiteTest, UnwritableFolderReportsFailureButKeepsTheValue) {
  // A file stands where the preferences folder should be.
  test::writeFile(tmp.path() + "/Library/Preferences", "not a folder");
  SettingsSuite d("w", tmp.path() + "/Library/Preferences/w.json");
  EXPECT_FALSE(d.setInt("k", 5));
  EXPECT_EQ(d.getInt("k").value_or(0), 5);
}

// A journaled suite: changes reach the journal, not the file, and a fresh
// reader sees them all; once the journal outgrows the file it is folded in.
TEST_F(SettingsSuiteTest, JournaledChangesAreReadBackAndFoldedIntoTheFile) {
  std::string path = prefsFile("j.json");
  {
    SettingsSuite d("j", path);
    d.journalChanges();
    ASSERT_TRUE(d.setString("a", "1"));
    ASSERT_TRUE(d.setInt("n", 5));
    ASSERT_TRUE(d.setString("gone", "x"));
    ASSERT_TRUE(d.remove("gone"));
    ASSERT_TRUE(d.setString("line", "with\nbreak"));
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // nothing rewrote the file
    EXPECT_EQ(access(d.journalPath().c_str(), F_OK), 0);
  }
  {
    SettingsSuite d("j", path);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "line", "n"}));
    EXPECT_EQ(d.getString("line"), "with\nbreak");
    EXPECT_EQ(d.getInt("n"), 5);
    d.journalChanges();
    ASSERT_TRUE(d.removeAll());
    ASSERT_TRUE(d.setString("after", "clear"));
  }
  EXPECT_EQ(SettingsSuite("j", path).keys(), std::vector<std::string>{"after"});

  SettingsSuite d("j", path);
  d.journalChanges();
  std::string value(1000, 'v');
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(d.setString("k" + std::to_string(i), value));
  // 200 KB of changes: folded at least once, and the journal never grows
  // past the file's size (plus one change).
  EXPECT_GT(test::readFile(path).size(), 64u * 1024);
  EXPECT_LE(test::readFile(d.journalPath()).size(), test::readFile(path).size() + 2000);
  SettingsSuite reread("j", path);
  EXPECT_EQ(reread.keys().size(), 201u);
  EXPECT_EQ(reread.getString("k199"), value);
}

// Two holders of one suite file (as two processes of one game hold it,
// each with its own descriptors and values), changing it in turns: each
// folds the journal while the other appends to it, and a fresh reader
// finds every change both made, removals and the other's overwrites
// included.
TEST_F(SettingsSuiteTest, TwoHoldersOfOneSuiteKeepEveryChangeOfBoth) {
  std::string path = prefsFile("shared.json");
  SettingsSuite first("shared", path);
  SettingsSuite second("shared", path);
  first.journalChanges();
  second.journalChanges();
  const std::string value(100, 'v');
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(first.setString("a" + std::to_string(i), "a" + value + std::to_string(i)));
    ASSERT_TRUE(second.setString("b" + std::to_string(i), "b" + value + std::to_string(i)));
  }
  ASSERT_TRUE(first.remove("a7"));
  ASSERT_TRUE(second.setString("a8", "changed by the second"));
  // Folded several times on the way (3000 changes of over 100 bytes each
  // side), and the last change of each is in the journal or the file.
  EXPECT_GT(test::readFile(path).size(), 64u * 1024);
  SettingsSuite reread("shared", path);
  EXPECT_EQ(reread.keys().size(), 5999u);
  int missing = 0;
  for (int i = 0; i < 3000; ++i) {
    if (i != 7 && i != 8 && reread.getString("a" + std::to_string(i)) != "a" + value + std::to_string(i)) ++missing;
    if (reread.getString("b" + std::to_string(i)) != "b" + value + std::to_string(i)) ++missing;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_FALSE(reread.contains("a7"));
  EXPECT_EQ(reread.getString("a8"), "changed by the second");
}

// A damaged line and a last line cut short by a kill are skipped; the
// other changes still count, and the next change starts a line of its own.
TEST_F(SettingsSuiteTest, ABadJournalLineLosesOnlyItself) {
  std::string path = prefsFile("t.json");
  ASSERT_TRUE(fileops::ensureDirectory(tmp.path() + "/Library/Preferences"));
  test::writeFile(path, "{\"kept\": \"file\"}\n");
  test::writeFile(path + ".journal",
                  "{\"set\":{\"a\":\"1\"}}\n"
                  "garbage that is no change\n"
                  "{\"set\":{\"b\":\"2\"}}\n"
                  "{\"remove\":\"kept\"}\n"
                  "{\"set\":{\"c\":\"cut sh");
  {
    SettingsSuite d("t", path);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    d.journalChanges();
    ASSERT_TRUE(d.setString("d", "4"));
  }
  EXPECT_EQ(SettingsSuite("t", path).keys(), (std::vector<std::string>{"a", "b", "d"}));
}

// A journaled suite on a full disk (a real 192 KiB file system): a change
// that could not be written answers false and is undone, and a fresh
// reader (as after a kill) finds exactly the changes that answered true.
TEST(SettingsSuiteOnAFullDisk, ChangesThatCouldNotBeWrittenFailAndAreUndone) {
  test::SmallFileSystem disk(192 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.file("store.json");
  const std::string value(1000, 'v');
  std::vector<std::string> stored;
  int refused = 0;
  {
    SettingsSuite d("store", path);
    d.journalChanges();
    for (int i = 0; i < 400; ++i) {
      const std::string key = "k" + std::to_string(i);
      if (d.setString(key, value)) {
        stored.push_back(key);
      } else {
        ++refused;
        EXPECT_FALSE(d.contains(key)) << key;
      }
    }
    // A change of a key already there that fails leaves the old value.
    ASSERT_FALSE(stored.empty());
    EXPECT_FALSE(d.setString(stored[0], std::string(300 * 1024, 'x')));
    EXPECT_EQ(d.getString(stored[0]), value);
    EXPECT_EQ(d.keys().size(), stored.size());
  }
  EXPECT_GT(refused, 0);
  SettingsSuite reread("store", path);
  std::vector<std::string> keys = reread.keys();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(keys, stored);
  for (const std::string& key : stored) EXPECT_EQ(reread.getString(key), value) << key;
}

// Folding the journal into the file takes room for a whole new file:
// where the disk has none, changes still go to the journal, and removing
// keys still works.
TEST(SettingsSuiteOnAFullDisk, ChangesGoOnWhereTheFoldHasNoRoom) {
  test::SmallFileSystem disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.file("store.json");
  const std::string value(1000, 'v');
  {
    // A file of about 100 KB, then a journal as large, which asks for a
    // fold the disk has no room for beside both.
    SettingsSuite d("store", path);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(d.setString("file" + std::to_string(i), value));
  }
  SettingsSuite d("store", path);
  d.journalChanges();
  int journaled = 0;
  for (int i = 0; i < 104; ++i) {
    if (!d.setString("journal" + std::to_string(i), value)) break;
    ++journaled;
  }
  EXPECT_EQ(journaled, 104) << "changes failed although the journal had room";
  ASSERT_TRUE(d.remove("file0"));
  SettingsSuite reread("store", path);
  EXPECT_EQ(reread.keys().size(), size_t(100 + journaled - 1));
  EXPECT_FALSE(reread.contains("file0"));
  EXPECT_EQ(reread.getString("journal" + std::to_string(journaled - 1)), value);
}

}  // namespace
