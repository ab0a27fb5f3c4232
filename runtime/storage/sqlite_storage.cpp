/*
 * Keeps string keys and values in the one table of a SQLite file. The constructor opens the file
 * and makes the table; after that each operation prepares its own statement, binds its texts,
 * steps it and lets it finalize on return. Writes with values share one helper, while reads step
 * their statements themselves. Failures of the writes, of single reads and of the key listing are
 * logged with SQLite's message and code, and callers see only a false, empty or missing result.
 */
#include "runtime/storage/sqlite_storage.h"

#include "runtime/storage/storage_quota.h"

#include <sqlite3.h>

#include <vector>

#include "platform/foundation/log.h"
#include "runtime/storage/storage_key_list.h"

namespace vorel {

namespace {

void logStatementFailure(const char* message, int code, const char* sql) {
  logMessage(LOG_ERROR, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", code, message, sql);
}

}  // namespace

// Default options mean that missing folders are not created and a locked file is not waited for.
SqliteStorage::SqliteStorage(const std::string& path) : path_(path), connection_(path, SqliteOpenOptions{}) {
  if (!connection_.isOpen()) {
    logMessage(LOG_ERROR, "sqlite3_open fail,dbName:%s", path.c_str());
    return;
  }
  // Runs at each open; IF NOT EXISTS leaves a table from an earlier run and its rows alone.
  execSql("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);");
}

SqliteStorage::~SqliteStorage() = default;

bool SqliteStorage::execSql(const char* sql) {
  if (!isOpen()) return false;
  std::string error;
  int rc = SQLITE_OK;
  // The vorel:: prefix is needed: inside the class the plain name finds this member, not the free
  // function.
  if (vorel::execSql(connection_.handle(), sql, &error, &rc)) return true;
  logStatementFailure(error.c_str(), rc, sql);
  return false;
}

// A null text means that the statement has no such parameter, so its bind is skipped; removal
// passes only the first.
bool SqliteStorage::runBound(const char* sql, const std::string* first, const std::string* second) {
  if (!isOpen()) return false;
  SqliteStatement statement = connection_.prepare(sql);
  if (!statement) {
    logStatementFailure(connection_.errorMessage(), sqlite3_errcode(connection_.handle()), sql);
    return false;
  }
  bool bound = (!first || statement.bindText(1, *first)) && (!second || statement.bindText(2, *second));
  // When a bind fails the statement is not stepped, and the code comes from the connection, which
  // remembers its last error.
  int rc = bound ? statement.step() : sqlite3_errcode(connection_.handle());
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) logStatementFailure(connection_.errorMessage(), rc, sql);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

bool SqliteStorage::setItem(const std::string& key, const std::string& value) {
  // key is the primary key, so storing a key again replaces its row instead of adding a second
  // one.
  return runBound("INSERT OR REPLACE INTO data(key, value) VALUES(?1, ?2);", &key, &value);
}

std::string SqliteStorage::getItem(const std::string& key, bool* missing) {
  // Set first, so that each early return and each failure reports the key as missing; only a row
  // that was found clears it.
  if (missing) *missing = true;
  if (!isOpen()) return std::string();
  static const char kSql[] = "SELECT value FROM data WHERE key = ?1;";
  SqliteStatement statement = connection_.prepare(kSql);
  if (!statement) {
    logStatementFailure(connection_.errorMessage(), sqlite3_errcode(connection_.handle()), kSql);
    return std::string();
  }
  std::string value;
  if (statement.bindText(1, key)) {
    int rc = statement.step();
    if (rc == SQLITE_ROW) {
      value = statement.columnText(0);
      // A NULL value (written by another program) reads as an empty text.
      if (missing) *missing = false;
    } else if (rc != SQLITE_DONE) {
      logStatementFailure(connection_.errorMessage(), rc, kSql);
    }
  }
  return value;
}

bool SqliteStorage::removeItem(const std::string& key) {
  return runBound("DELETE FROM data WHERE key = ?1;", &key, nullptr);
}

bool SqliteStorage::clear() { return execSql("DELETE FROM data"); }

int64_t SqliteStorage::storedItemBytes() {
  if (!isOpen()) return 0;
  static const char kSql[] = "SELECT key, value FROM data";
  SqliteStatement statement = connection_.prepare(kSql);
  if (!statement) return 0;
  int64_t bytes = 0;
  while (statement.step() == SQLITE_ROW) bytes += utf16Bytes(statement.columnText(0)) + utf16Bytes(statement.columnText(1));
  return bytes;
}

std::string SqliteStorage::getItemKeyList() {
  if (!isOpen()) return std::string();
  static const char kSql[] = "select key from data";
  std::vector<std::string> keys;
  SqliteStatement statement = connection_.prepare(kSql);
  if (!statement) {
    logStatementFailure(connection_.errorMessage(), sqlite3_errcode(connection_.handle()), kSql);
  } else {
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) keys.push_back(statement.columnText(0));
    if (rc != SQLITE_DONE) logStatementFailure(connection_.errorMessage(), rc, kSql);
  }
  // A failure still yields a list, holding the keys read until then; the empty text is kept for a
  // store that is not open.
  return makeStorageKeyList(path_, keys);
}

}  // namespace vorel
