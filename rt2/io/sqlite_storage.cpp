/*
 * Keeps string pairs in a single SQLite table, where the key is the primary key. The constructor
 * opens the database and creates the table; the other methods share that connection and give up
 * early when there is none. Writes with parameters go through runBound, fixed statements through
 * execSql, and the two readers step their own statements. Failures are logged and returned as
 * false, an empty text or a missing flag rather than thrown.
 */
#include "rt2/io/sqlite_storage.h"

#include <sqlite3.h>

#include <vector>

#include "rt2/core/util/log.h"
#include "rt2/io/storage_key_list.h"

namespace vorel {

namespace {

// The message describes the latest failed call on the connection, so log before another call such
// as sqlite3_finalize can replace it.
void logStatementFailure(sqlite3* db, int code, const char* sql) {
  logMessage(LOG_ERROR, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", code,
             db ? sqlite3_errmsg(db) : "no connection", sql);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call. The
// explicit length keeps NUL bytes inside a key or value.
bool bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) : path_(path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(path.c_str(), &db);
  if (rc != SQLITE_OK) {
    logMessage(LOG_ERROR, "sqlite3_open fail,dbName:%s", path.c_str());
    sqlite3_close(db);  // the handle of a failed open is released too
    return;
  }
  // Assigned only after a successful open, and before execSql, which refuses to run without it.
  db_ = db;
  execSql("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);");
}

SqliteStorage::~SqliteStorage() {
  if (db_) sqlite3_close_v2(db_);
}

bool SqliteStorage::execSql(const char* sql) {
  if (!db_) return false;
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK || message) {
    logMessage(LOG_ERROR, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", rc,
               message ? message : sqlite3_errstr(rc), sql);
    sqlite3_free(message);
  }
  return rc == SQLITE_OK;
}

// first goes to ?1 and second to ?2; a null pointer leaves its parameter unbound, as removeItem
// does with the second. DELETE finishes with SQLITE_DONE even when no row matched, so removing an
// absent key succeeds.
bool SqliteStorage::runBound(const char* sql, const std::string* first, const std::string* second) {
  if (!db_) return false;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    logStatementFailure(db_, rc, sql);
    return false;
  }
  bool bound = (!first || bindText(statement, 1, *first)) && (!second || bindText(statement, 2, *second));
  // A failed bind skips the step and takes its code from the connection, so both failures share
  // the log and cleanup below.
  rc = bound ? sqlite3_step(statement) : sqlite3_errcode(db_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) logStatementFailure(db_, rc, sql);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

bool SqliteStorage::setItem(const std::string& key, const std::string& value) {
  return runBound("INSERT OR REPLACE INTO data(key, value) VALUES(?1, ?2);", &key, &value);
}

std::string SqliteStorage::getItem(const std::string& key, bool* missing) {
  // Starts as missing and is cleared only when a row is found, so a failed query looks like an
  // absent key, while a stored empty text does not.
  if (missing) *missing = true;
  if (!db_) return std::string();
  static const char kSql[] = "SELECT value FROM data WHERE key = ?1;";
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, kSql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    logStatementFailure(db_, rc, kSql);
    return std::string();
  }
  std::string value;
  if (bindText(statement, 1, key)) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // Asked for after the text, because fetching the text may convert the value and change its
      // byte count.
      int length = sqlite3_column_bytes(statement, 0);
      if (text) value.assign(text, static_cast<size_t>(length));
      // A NULL value (written by another program) reads as an empty text.
      if (missing) *missing = false;
    } else if (rc != SQLITE_DONE) {
      logStatementFailure(db_, rc, kSql);
    }
  }
  sqlite3_finalize(statement);
  return value;
}

bool SqliteStorage::removeItem(const std::string& key) {
  return runBound("DELETE FROM data WHERE key = ?1;", &key, nullptr);
}

bool SqliteStorage::clear() { return execSql("DELETE FROM data"); }

// Without a connection the result is an empty string, not JSON. A failed prepare still gives the
// JSON object with no keys, and an error while stepping keeps the keys read so far.
std::string SqliteStorage::getItemKeyList() {
  if (!db_) return std::string();
  static const char kSql[] = "select key from data";
  std::vector<std::string> keys;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, kSql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    logStatementFailure(db_, rc, kSql);
  } else {
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      keys.emplace_back(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    }
    if (rc != SQLITE_DONE) logStatementFailure(db_, rc, kSql);
    sqlite3_finalize(statement);
  }
  return makeStorageKeyList(path_, keys);
}

}  // namespace vorel
