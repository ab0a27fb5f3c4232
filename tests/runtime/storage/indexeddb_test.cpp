// The indexedDB database on real SQLite files, without a script engine:
// whole values kept under their keys, texts and numbers as different keys,
// key numbering that goes on after the file is closed and opened again,
// rows written in the older form reading back unchanged, and a put that a
// unique index refuses leaving the stored rows as they were.

#include "runtime/storage/indexeddb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/storage/open_databases.h"
#include "runtime/storage/sqlite_helper.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class IndexedDBFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }
  void TearDown() override {
    database.reset();
    databases->closeAll();
  }
  // A new connection on the same file, as a new run of the game makes.
  void reopen() {
    if (database) database->close();
    sqlite3* handle = nullptr;
    ASSERT_TRUE(databases->open(dir.file("game.db"), &handle));
    database = ObjectRef<IndexedDB>::adopt(new IndexedDB(databases, handle));
  }
  void sql(const std::string& statement) { ASSERT_TRUE(SqliteHelper::exec(database->handle(), statement)) << statement; }
  std::string get(const std::string& store, const StoredValue& key) {
    std::string row;
    EXPECT_TRUE(database->get(store, database->keyPath(store), key, &row));
    return row;
  }
  int64_t count(const std::string& store, const StoredValue* key = nullptr) {
    int64_t n = -1;
    EXPECT_TRUE(database->count(store, key, &n));
    return n;
  }
  std::string cursor(const std::string& store) {
    std::string rows;
    EXPECT_TRUE(database->openCursor(store, &rows));
    return rows;
  }
  // Adds a whole value under a generated key; the key as JSON, "" when refused.
  std::string addGenerated(const std::string& store, const std::string& value) {
    std::string key;
    return database->putValue(store, nullptr, StoredValue::fromEncoded("[\"v\"," + value + "]"), false, &key) ? key
                                                                                                              : "";
  }

  test::TempDir dir;
  std::shared_ptr<OpenDatabases> databases = std::make_shared<OpenDatabases>();
  ObjectRef<IndexedDB> database;
};

StoredValue number(double x) { return StoredValue::fromNumber(x); }
StoredValue text(const char* s) { return StoredValue::fromString(s); }

TEST_F(IndexedDBFileTest, WholeValuesReadBackUnderTheirKeys) {
  ASSERT_TRUE(database->createObjectStore("kv", "id"));
  struct Case {
    StoredValue key;
    const char* value;  // the value's stored JSON form
    const char* row;    // the row read back
  };
  const Case cases[] = {
      {text("k"), "42", R"({"id":"k","vorel:value":["v",42]})"},
      {number(7), "\"text\"", R"({"id":7,"vorel:value":["v","text"]})"},
      {text("arr"), R"(["a",1,"a",["a"]])", R"({"id":"arr","vorel:value":["v",["a",1,"a",["a"]]]})"},
      {text("nul"), "null", R"({"id":"nul","vorel:value":["v",null]})"},
      {number(-2.5), "true", R"({"id":-2.5,"vorel:value":["v",true]})"},
      {text(""), "{}", R"({"id":"","vorel:value":["v",{}]})"},
      {text("obj"), R"({"id":9,"b":"x"})", R"({"id":"obj","vorel:value":["v",{"id":9,"b":"x"}]})"},
  };
  for (const Case& c : cases) {
    const StoredValue whole = StoredValue::fromEncoded(std::string("[\"v\",") + c.value + "]");
    std::string key;
    ASSERT_TRUE(database->putValue("kv", &c.key, whole, false, &key)) << c.value;
    EXPECT_EQ(key, c.key.json());
    EXPECT_FALSE(database->putValue("kv", &c.key, whole, false)) << "an add of a stored key fails: " << c.value;
  }
  reopen();
  for (const Case& c : cases) EXPECT_EQ(get("kv", c.key), c.row) << c.value;
  // A put replaces the value of its key whole.
  const StoredValue k = text("k");
  ASSERT_TRUE(database->putValue("kv", &k, StoredValue::fromEncoded(R"(["v","new"])"), true));
  EXPECT_EQ(get("kv", k), R"({"id":"k","vorel:value":["v","new"]})");
  EXPECT_EQ(count("kv"), 7);
  // Without a key of its own a value needs a store that makes keys.
  EXPECT_EQ(addGenerated("kv", "1"), "");
  EXPECT_EQ(count("kv"), 7);
}

TEST_F(IndexedDBFileTest, TextsAndNumbersAreDifferentKeys) {
  ASSERT_TRUE(database->createObjectStore("plain", "id"));
  ASSERT_TRUE(database->createObjectStore("made", "n", true));
  const std::pair<StoredValue, StoredValue> pairs[] = {
      {text("7"), number(7)}, {text("0"), number(0)}, {text("1.5"), number(1.5)}, {text("-3"), number(-3)}};
  for (const auto& [asText, asNumber] : pairs) {
    const StoredValue textValue = StoredValue::fromEncoded(R"(["v","text"])");
    const StoredValue numberValue = StoredValue::fromEncoded(R"(["v","number"])");
    ASSERT_TRUE(database->putValue("plain", &asText, textValue, false)) << asText.text;
    ASSERT_TRUE(database->putValue("plain", &asNumber, numberValue, false)) << asText.text;
    EXPECT_EQ(count("plain", &asText), 1) << asText.text;
    EXPECT_EQ(count("plain", &asNumber), 1) << asText.text;
    EXPECT_EQ(get("plain", asText), R"({"id":)" + asText.json() + R"(,"vorel:value":["v","text"]})");
    EXPECT_EQ(get("plain", asNumber), R"({"id":)" + asNumber.json() + R"(,"vorel:value":["v","number"]})");
    ASSERT_TRUE(database->remove("plain", asText));
    EXPECT_EQ(count("plain", &asText), 0) << asText.text;
    EXPECT_EQ(count("plain", &asNumber), 1) << "deleting the text leaves the number: " << asText.text;
  }
  // In a store whose key column is an integer one, the text '7' finds
  // nothing and is never stored as the number 7.
  const StoredValue seven = number(7);
  ASSERT_TRUE(database->putValue("made", &seven, StoredValue::fromEncoded(R"(["v",1])"), false));
  const StoredValue sevenText = text("7");
  EXPECT_EQ(count("made", &sevenText), 0);
  EXPECT_EQ(get("made", sevenText), "");
  EXPECT_FALSE(database->putValue("made", &sevenText, StoredValue::fromEncoded(R"(["v",2])"), true));
  EXPECT_EQ(get("made", seven), R"({"n":7,"vorel:value":["v",1]})");
  ASSERT_TRUE(database->remove("made", sevenText));
  EXPECT_EQ(count("made"), 1);
}

TEST_F(IndexedDBFileTest, KeyNumberingGoesOnAfterReopeningAndDeleting) {
  ASSERT_TRUE(database->createObjectStore("log", "id", true));
  EXPECT_EQ(addGenerated("log", "\"a\""), "1");
  EXPECT_EQ(addGenerated("log", "\"b\""), "2");
  std::string key;
  ASSERT_TRUE(database->add("log", {{"text", text("c")}}, &key));
  EXPECT_EQ(key, "3");
  reopen();
  EXPECT_TRUE(database->generatesKeys("log"));
  EXPECT_EQ(addGenerated("log", "\"d\""), "4");
  ASSERT_TRUE(database->remove("log", number(4)));
  ASSERT_TRUE(database->remove("log", number(3)));
  reopen();
  EXPECT_EQ(addGenerated("log", "\"e\""), "5") << "keys of deleted records are not given again";
  // A larger whole-number key moves the numbering on; a smaller or a
  // negative one does not.
  const StoredValue ten = number(10);
  ASSERT_TRUE(database->putValue("log", &ten, StoredValue::fromEncoded(R"(["v","ten"])"), false));
  const StoredValue minus = number(-4);
  ASSERT_TRUE(database->putValue("log", &minus, StoredValue::fromEncoded(R"(["v","minus"])"), false));
  EXPECT_EQ(addGenerated("log", "\"f\""), "11");
  // Keys the integer column cannot keep exactly are refused, nothing stored.
  for (const StoredValue& refused : {text("x"), text("12"), number(2.5)}) {
    EXPECT_FALSE(database->putValue("log", &refused, StoredValue::fromEncoded(R"(["v",0])"), true)) << refused.json();
  }
  EXPECT_EQ(count("log"), 6);
  // Clearing keeps the numbering too.
  ASSERT_TRUE(database->clear("log"));
  EXPECT_EQ(count("log"), 0);
  reopen();
  EXPECT_EQ(addGenerated("log", "\"g\""), "12");
  EXPECT_EQ(cursor("log"), R"([{"id":12,"vorel:value":["v","g"]}])");
}

TEST_F(IndexedDBFileTest, RowsOfTheOlderFormReadBackAsTheyWere) {
  // Tables and rows as earlier versions wrote them: properties as columns.
  sql("CREATE TABLE \"players\" (\"name\" PRIMARY KEY)");
  sql("ALTER TABLE \"players\" ADD \"score\"");
  sql("ALTER TABLE \"players\" ADD \"bag\"");
  sql("INSERT INTO \"players\" VALUES ('ann', 10, CAST('{\"x\":[\"a\",1]}' AS BLOB)), ('bob', 2.5, NULL)");
  sql("CREATE TABLE \"log\" (\"n\" INTEGER PRIMARY KEY AUTOINCREMENT)");
  sql("ALTER TABLE \"log\" ADD \"text\"");
  sql("INSERT INTO \"log\" (\"text\") VALUES ('one'), ('two')");
  reopen();
  EXPECT_EQ(get("players", text("ann")), R"({"name":"ann","score":10,"bag":{"x":["a",1]}})");
  EXPECT_EQ(cursor("players"), R"([{"name":"ann","score":10,"bag":{"x":["a",1]}},{"name":"bob","score":2.5}])");
  EXPECT_EQ(count("players", nullptr), 2);
  // The old stores take whole values beside their rows.
  const StoredValue cid = text("cid");
  ASSERT_TRUE(database->putValue("players", &cid, StoredValue::fromEncoded(R"(["v",3])"), false));
  EXPECT_EQ(addGenerated("log", "\"three\""), "3");
  EXPECT_EQ(cursor("log"), R"([{"n":1,"text":"one"},{"n":2,"text":"two"},{"n":3,"vorel:value":["v","three"]}])");
}

TEST_F(IndexedDBFileTest, CursorsGoInKeyOrder) {
  ASSERT_TRUE(database->createObjectStore("mixed", "id"));
  for (const StoredValue& key : {text("b"), number(10), text("a"), number(-1), text("B"), number(2.5)}) {
    ASSERT_TRUE(database->putValue("mixed", &key, StoredValue::fromEncoded(R"(["v",0])"), false));
  }
  std::string keys;
  ASSERT_TRUE(database->openKeyCursor("mixed", "id", &keys));
  EXPECT_EQ(keys, R"([{"id":-1},{"id":2.5},{"id":10},{"id":"B"},{"id":"a"},{"id":"b"}])");
}

TEST_F(IndexedDBFileTest, APutARuleRefusesLeavesEveryRow) {
  ASSERT_TRUE(database->createObjectStore("players", "name"));
  ASSERT_TRUE(database->createIndex("players", "byMail", "mail", true));
  ASSERT_TRUE(database->add("players", {{"name", text("ann")}, {"mail", text("a@x")}}));
  ASSERT_TRUE(database->add("players", {{"name", text("bob")}, {"mail", text("b@x")}}));
  // bob taking ann's mail: refused, and neither ann's row nor bob's goes.
  EXPECT_FALSE(database->put("players", {{"name", text("bob")}, {"mail", text("a@x")}}));
  EXPECT_EQ(cursor("players"), R"([{"name":"ann","mail":"a@x"},{"name":"bob","mail":"b@x"}])");
  // A put the index allows replaces the row whole.
  ASSERT_TRUE(database->put("players", {{"name", text("bob")}, {"level", number(3)}}));
  EXPECT_EQ(get("players", text("bob")), R"({"name":"bob","level":3})");
}

}  // namespace
}  // namespace vorel
