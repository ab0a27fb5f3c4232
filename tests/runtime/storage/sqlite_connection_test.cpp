// The one SQLite wrapper on real database files: opening (with folders made
// first, and failures told), values of each kind through bound parameters,
// columns read by name, savepoints kept or rolled back, and failures of
// whole statements told with SQLite's message.

#include "runtime/storage/sqlite_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace vorel {
namespace {

// The order of the opens matters: the refused one runs while a/b is missing, because the second
// connection makes those folders and the path would then be there for any open.
TEST(SqliteConnectionTest, OpensMakingFoldersOnlyWhenAsked) {
  test::TempDir dir;
  const std::string nested = dir.file("a/b/store.db");
  SqliteConnection without(nested, SqliteOpenOptions{});
  EXPECT_FALSE(without.isOpen());
  EXPECT_NE(without.openResult(), SQLITE_OK);
  EXPECT_FALSE(without.openError().empty());

  SqliteConnection with(nested, SqliteOpenOptions{.createParentFolders = true, .serialised = true,
                                                  .busyTimeoutMs = 2000});
  ASSERT_TRUE(with.isOpen()) << with.openError();
  EXPECT_TRUE(execSql(with.handle(), "CREATE TABLE t(x)"));
  struct stat info;
  EXPECT_EQ(stat(nested.c_str(), &info), 0);

  // A folder where the file should be cannot be opened.
  SqliteConnection folder(dir.file("a"), SqliteOpenOptions{});
  // A failed open shows a null handle here, though sqlite3_open itself usually hands one back even
  // on failure; callers can still ask the connection for the result code and message.
  EXPECT_FALSE(folder.isOpen());
  EXPECT_EQ(folder.handle(), nullptr);
}

TEST(SqliteConnectionTest, BoundValuesKeepTheirKindAndReadBackByColumnName) {
  test::TempDir dir;
  SqliteConnection db(dir.file("values.db"), SqliteOpenOptions{});
  ASSERT_TRUE(db.isOpen());
  // The value column has no declared type, so SQLite stores each value in the kind it was bound
  // with. In a TEXT column -7 would come back as the text '-7' and the typeof check below would
  // fail.
  ASSERT_TRUE(execSql(db.handle(), "CREATE TABLE v(id INTEGER PRIMARY KEY, value)"));
  // Text that would end a statement if it were pasted into one.
  static const char kText[] = "it's'); DROP TABLE v; --\0tail";
  // The length is given because the text holds a NUL: sizeof is 30, less the terminator 29, while
  // a string built from the pointer alone would stop after 24 bytes and lose the tail.
  const std::string text(kText, sizeof kText - 1);
  const std::string bytes("\x01\x00\x02", 3);
  // The ids run from 1 to 6 in the order of the kinds list below. The last row is an empty blob,
  // which must stay a blob of no bytes; SQLite binds NULL when it is handed a null blob pointer.
  const std::vector<SqlArg> rows[] = {
      {int64_t{1}, std::monostate{}}, {int64_t{2}, text},          {int64_t{3}, int64_t{-7}},
      {int64_t{4}, 2.5},              {int64_t{5}, SqlBlob{bytes}}, {int64_t{6}, SqlBlob{}},
  };
  for (const auto& row : rows) {
    SqliteStatement insert = db.prepare("INSERT INTO v VALUES (?1, ?2)");
    ASSERT_EQ(insert.parameterCount(), 2);
    ASSERT_TRUE(insert.bindAll(row));
    ASSERT_EQ(insert.step(), SQLITE_DONE) << insert.errorMessage();
  }
  SqliteStatement read = db.prepare("SELECT typeof(value) AS kind, value FROM v ORDER BY id");
  ASSERT_TRUE(read.valid());
  const int kind = read.columnIndex("kind");
  const int value = read.columnIndex("value");
  EXPECT_EQ(read.columnIndex("missing"), -1);
  const char* kinds[] = {"null", "text", "integer", "real", "blob", "blob"};
  for (const char* expected : kinds) {
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.columnText(kind), expected);
    // Only null, integer and real are compared inside the loop; the text and the three-byte blob
    // are read by id further down.
    if (read.columnText(kind) == "null") {
      EXPECT_TRUE(read.columnIsNull(value));
    }
    if (read.columnText(kind) == "integer") {
      EXPECT_EQ(read.columnInt64(value), -7);
    }
    if (read.columnText(kind) == "real") {
      EXPECT_EQ(read.columnDouble(value), 2.5);
    }
  }
  EXPECT_EQ(read.step(), SQLITE_DONE);

  SqliteStatement one = db.prepare("SELECT value FROM v WHERE id = ?1");
  ASSERT_TRUE(one.bindLiteral(1, "2"));  // a decimal text binds as the number
  ASSERT_EQ(one.step(), SQLITE_ROW);
  EXPECT_EQ(one.columnText(0), text);
  SqliteStatement blob = db.prepare("SELECT value FROM v WHERE id = 5");
  ASSERT_EQ(blob.step(), SQLITE_ROW);
  EXPECT_EQ(blob.columnBlob(0), bytes);
}

TEST(SqliteConnectionTest, SavepointKeepsWorkThatSucceedsAndRollsBackWorkThatFails) {
  test::TempDir dir;
  SqliteConnection db(dir.file("savepoint.db"), SqliteOpenOptions{});
  ASSERT_TRUE(execSql(db.handle(), "CREATE TABLE t(x UNIQUE)"));
  EXPECT_TRUE(inSavepoint(db.handle(), "kept", [&] { return execSql(db.handle(), "INSERT INTO t VALUES (1)"); }));
  // The insert of 2 succeeds and the second 1 breaks the UNIQUE rule, so the work returns false
  // after a change was already made. Had that change stayed, the query below would give a count of
  // 2 and a maximum of 2.
  EXPECT_FALSE(inSavepoint(db.handle(), "undone", [&] {
    return execSql(db.handle(), "INSERT INTO t VALUES (2)") && execSql(db.handle(), "INSERT INTO t VALUES (1)");
  }));
  SqliteStatement count = db.prepare("SELECT COUNT(*), MAX(x) FROM t");
  ASSERT_EQ(count.step(), SQLITE_ROW);
  EXPECT_EQ(count.columnInt64(0), 1);
  EXPECT_EQ(count.columnInt64(1), 1);
}

TEST(SqliteConnectionTest, FailuresAreToldWithSqlitesMessage) {
  test::TempDir dir;
  SqliteConnection db(dir.file("failures.db"), SqliteOpenOptions{});
  std::string error;
  int code = SQLITE_OK;
  EXPECT_FALSE(execSql(db.handle(), "INSERT INTO nowhere VALUES (1)", &error, &code));
  EXPECT_EQ(code, SQLITE_ERROR);
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  // A null handle and an empty statement both count as failures, although sqlite3_exec itself
  // accepts an empty text.
  EXPECT_FALSE(execSql(nullptr, "SELECT 1"));
  EXPECT_FALSE(execSql(db.handle(), ""));

  SqliteStatement broken = db.prepare("SELEKT 1");
  EXPECT_FALSE(broken.valid());
  EXPECT_NE(std::string(db.errorMessage()).find("syntax error"), std::string::npos) << db.errorMessage();
  EXPECT_FALSE(broken.bind(1, int64_t{1}));
  // A statement that failed to prepare can still be bound and stepped: both report failure, so a
  // loop that runs while step gives SQLITE_ROW ends at once.
  EXPECT_NE(broken.step(), SQLITE_ROW);
}

}  // namespace
}  // namespace vorel
