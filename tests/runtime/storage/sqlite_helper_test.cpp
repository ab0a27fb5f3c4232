// The SQLite layer on real database files: a run's set of connections,
// user versions, the select builder, row counts, table and column tests,
// key columns and row texts, with names and values that would change a
// statement if they were pasted into it.

#include "runtime/storage/sqlite_helper.h"

#include "runtime/storage/open_databases.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Gives each test a database file of its own, opened through the set of connections. The set is
// declared after the folder, so it is destroyed first and its connections close while the folder
// object still exists.
class SqliteLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(databases.open(dir.file("db.sqlite"), &db)); }
  // A failed ASSERT here returns from run only; the test that called it is marked as failed but
  // goes on.
  void run(const std::string& sql) { ASSERT_TRUE(SqliteHelper::exec(db, sql)) << sql; }

  test::TempDir dir;
  OpenDatabases databases;  // closes what is left when the test ends
  sqlite3* db = nullptr;
};

// The counts include the connection SetUp opened: 1 at the start, 2 with the second file, 1 after
// its close, and 2 again with the handle of the failed open.
TEST_F(SqliteLayerTest, TheSetHoldsEveryOpenedHandleUntilClosed) {
  sqlite3* second = nullptr;
  ASSERT_TRUE(databases.open(dir.file("second.sqlite"), &second));
  EXPECT_EQ(databases.count(), 2u);
  databases.close(second);
  databases.close(second);  // once only: the set no longer holds it
  EXPECT_EQ(databases.count(), 1u);
  // A failed open still hands its handle to the set, so closeAll frees it.
  std::string folder = dir.file("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  sqlite3* failed = nullptr;
  EXPECT_FALSE(databases.open(folder, &failed));
  EXPECT_NE(failed, nullptr);
  EXPECT_EQ(databases.count(), 2u);
  databases.closeAll();
  EXPECT_EQ(databases.count(), 0u);
  // closeAll has closed this handle too, so the pointer must not be used again.
  db = nullptr;
}

// Adding the same handle twice or adding null leaves the count at 2: SetUp's connection and this
// one.
TEST_F(SqliteLayerTest, HandlesOpenedElsewhereCanJoinAndLeaveTheSet) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("other.sqlite").c_str(), &other), SQLITE_OK);
  databases.add(other);
  databases.add(other);  // once only
  databases.add(nullptr);
  EXPECT_EQ(databases.count(), 2u);
  // Forgetting a handle takes it out of the set without closing it, so the caller owns it again
  // and has to close it, as the last line does.
  databases.forget(other);
  EXPECT_EQ(databases.count(), 1u);
  EXPECT_EQ(sqlite3_close(other), SQLITE_OK);
}

// A new SQLite file has user version 0, the same answer a null handle gives, so 0 alone does not
// tell the two apart. Setting 0 or a negative number leaves the stored 3 in place.
TEST_F(SqliteLayerTest, UserVersion) {
  EXPECT_EQ(SqliteHelper::getUserVersion(db), 0);
  SqliteHelper::setUserVersion(db, 3);
  EXPECT_EQ(SqliteHelper::getUserVersion(db), 3);
  SqliteHelper::setUserVersion(db, 0);  // runs nothing
  SqliteHelper::setUserVersion(db, -4);
  EXPECT_EQ(SqliteHelper::getUserVersion(db), 3);
  EXPECT_EQ(SqliteHelper::getUserVersion(nullptr), 0);
}

// Empty columns become *, an empty condition drops the WHERE clause, and an empty table name gives
// an empty text instead of a statement.
TEST_F(SqliteLayerTest, BuildSelect) {
  struct Case {
    bool distinct;
    const char* table;
    const char* columns;
    const char* where;
    const char* expected;
  };
  const Case cases[] = {
      {false, "t", "COUNT(*)", "id=3", "SELECT COUNT(*) FROM t WHERE id=3"},
      {false, "t", "", "", "SELECT * FROM t"},
      {true, "t", "a, b", "", "SELECT DISTINCT a, b FROM t"},
      {false, "", "a", "x=1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqliteHelper::buildSelect(c.distinct, c.table, c.columns, c.where), c.expected);
  }
}

TEST_F(SqliteLayerTest, CountRowsAllOrByKey) {
  run("CREATE TABLE store(id INTEGER PRIMARY KEY, value TEXT)");
  run("INSERT INTO store(id, value) VALUES (5, 'a'), (6, 'b'), (7, 'c')");
  int64_t count = -1;
  ASSERT_TRUE(SqliteHelper::countRows(db, "store", "", &count));
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(SqliteHelper::countRows(db, "store", "5", &count));
  EXPECT_EQ(count, 1);
  // Pasted into the statement, this text would be true for every row and count 3. As a value it
  // equals no id, so the call succeeds with 0, whereas a missing handle or table makes it return
  // false.
  ASSERT_TRUE(SqliteHelper::countRows(db, "store", "5 OR 1=1", &count));
  EXPECT_EQ(count, 0) << "a key text is a value, never SQL";
  EXPECT_FALSE(SqliteHelper::countRows(nullptr, "store", "", &count));
  EXPECT_FALSE(SqliteHelper::countRows(db, "", "", &count));
  EXPECT_FALSE(SqliteHelper::countRows(db, "no_such_table", "", &count));
}

TEST_F(SqliteLayerTest, TablesColumnsAndKeyColumns) {
  run("CREATE TABLE people(name TEXT PRIMARY KEY, age INTEGER)");
  run("CREATE TABLE plain(a, b)");
  EXPECT_TRUE(SqliteHelper::tableExists(db, "people"));
  EXPECT_FALSE(SqliteHelper::tableExists(db, "nobody"));
  // Pasted between quotes, this name would make the condition true and report a table that does
  // not exist.
  EXPECT_FALSE(SqliteHelper::tableExists(db, "x' OR '1'='1"));
  EXPECT_FALSE(SqliteHelper::tableExists(nullptr, "people"));
  EXPECT_TRUE(SqliteHelper::columnExists(db, "people", "age"));
  EXPECT_FALSE(SqliteHelper::columnExists(db, "people", "ag"));  // a name, not a substring
  EXPECT_FALSE(SqliteHelper::columnExists(db, "people", ""));
  EXPECT_EQ(SqliteHelper::getKeyColumn(db, "people"), "name");
  // With no primary key to find, the answer falls back to "id", even though this table has no
  // column of that name. A null handle or an empty table name gets the same fallback.
  EXPECT_EQ(SqliteHelper::getKeyColumn(db, "plain"), "id");
  EXPECT_EQ(SqliteHelper::getKeyColumn(nullptr, "people"), "id");
  EXPECT_EQ(SqliteHelper::getKeyColumn(db, ""), "id");

  SqliteHelper::addColumn(db, "plain", "c");
  EXPECT_TRUE(SqliteHelper::columnExists(db, "plain", "c"));
  SqliteHelper::addColumn(db, "plain", "c");  // exists: ignored
  // A store name with quotes is a name, not a statement.
  const std::string odd = "we\"ird'; DROP TABLE people; --";
  run("CREATE TABLE " + SqliteHelper::quoteIdentifier(odd) + "(id INTEGER PRIMARY KEY, v)");
  EXPECT_TRUE(SqliteHelper::tableExists(db, odd));
  SqliteHelper::addColumn(db, odd, "x\"y");
  EXPECT_TRUE(SqliteHelper::columnExists(db, odd, "x\"y"));
  EXPECT_TRUE(SqliteHelper::tableExists(db, "people"));
}

// Rows come out as JSON that any reader parses back to the stored values:
// texts stay texts whatever they hold, numbers stay numbers.
TEST_F(SqliteLayerTest, SelectRowsAndSelectAllWriteRowJson) {
  // The extra column has no declared type, so 2.5 stays a number and the x'...' values stay blobs;
  // selectRows writes these kinds differently.
  run("CREATE TABLE kv(id INTEGER PRIMARY KEY, key TEXT, value TEXT, extra)");
  run("INSERT INTO kv(id, key, value) VALUES (1, 'a', '{\"n\":1}'), (2, 'b', NULL), (3, 'it''s', 'q')");
  run("INSERT INTO kv(id, key, value, extra) VALUES (4, '007', 'a,\"b\":c', 2.5), (5, 'blob', '', x'5b312c325d'),"
      " (6, 'bad', '', x'7b7b')");
  std::string rows;
  // The flag before the output is true when the value is matched as text against key, and false
  // for the integer id.
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "key", "a", true, &rows));
  EXPECT_EQ(rows, "{\"id\":1,\"key\":\"a\",\"value\":\"{\\\"n\\\":1}\"}");
  // Cleared before each call, so that a call which wrote nothing could not pass on the text of the
  // one before.
  rows.clear();
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "id", "2", false, &rows));
  EXPECT_EQ(rows, "{\"id\":2,\"key\":\"b\"}") << "a NULL column is no member";
  rows.clear();
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "key", "it's", true, &rows));
  EXPECT_EQ(rows, "{\"id\":3,\"key\":\"it's\",\"value\":\"q\"}");
  rows.clear();
  // The text 007 must match and come back with its zeros and quotes; read as a number it would
  // turn into 7.
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "key", "007", true, &rows));
  EXPECT_EQ(rows, "{\"id\":4,\"key\":\"007\",\"value\":\"a,\\\"b\\\":c\",\"extra\":2.5}");
  rows.clear();
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "id", "5", false, &rows));
  EXPECT_EQ(rows, "{\"id\":5,\"key\":\"blob\",\"value\":\"\",\"extra\":[1,2]}") << "a blob holds JSON";
  rows.clear();
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "id", "6", false, &rows));
  // A blob that cannot be given as JSON becomes null, which keeps the row text parseable and still
  // shows that the column held something, while a NULL column is left out.
  EXPECT_EQ(rows, "{\"id\":6,\"key\":\"bad\",\"value\":\"\",\"extra\":null}");
  rows.clear();
  rows = "kept";
  // An empty value is refused with false, while a value that matches nothing succeeds; both leave
  // the output as it was.
  EXPECT_FALSE(SqliteHelper::selectRows(db, "kv", "key", "", true, &rows));
  EXPECT_EQ(rows, "kept");
  ASSERT_TRUE(SqliteHelper::selectRows(db, "kv", "key", "' OR '1'='1", true, &rows));
  EXPECT_EQ(rows, "kept") << "no row matches a quote-laden text";

  std::string all = "unchanged";
  // Unlike the key text of countRows, the condition here is SQL and runs as given, so it must not
  // be built from outside values. The result is an array even when no row matches, and a failed
  // query leaves the output alone.
  ASSERT_TRUE(SqliteHelper::selectAll(db, "kv", "id", "id > 1 AND id < 4", &all));
  EXPECT_EQ(all, "[{\"id\":2},{\"id\":3}]");
  ASSERT_TRUE(SqliteHelper::selectAll(db, "kv", "id", "id > 9", &all));
  EXPECT_EQ(all, "[]");
  all = "unchanged";
  EXPECT_FALSE(SqliteHelper::selectAll(db, "kv", "nope", "", &all));
  EXPECT_EQ(all, "unchanged");
}

TEST_F(SqliteLayerTest, ExecNeedsAHandleAndAStatement) {
  EXPECT_FALSE(SqliteHelper::exec(nullptr, "SELECT 1"));
  EXPECT_FALSE(SqliteHelper::exec(db, ""));
  EXPECT_FALSE(SqliteHelper::exec(db, "NOT SQL AT ALL"));
  int rows = 0;
  // SQLite calls the function once per row, here for 1 and 2. The lambda captures nothing so that
  // it converts to a plain function pointer, which is why the counter travels through the data
  // pointer; returning anything but 0 would stop the query.
  EXPECT_TRUE(SqliteHelper::exec(db, "SELECT 1 UNION SELECT 2",
                                 [](void* data, int, char**, char**) {
                                   ++*static_cast<int*>(data);
                                   return 0;
                                 },
                                 &rows));
  EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace vorel
