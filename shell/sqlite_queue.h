#pragma once
// A SQLite database reached through one serial queue: every block runs on
// the queue's thread, one at a time, and the caller waits for it. Inside a
// block, statements take their values only as bound arguments.
//
// The connection belongs to its owner for the whole process; it is not in
// the runtime's registry of script databases, whose stop closes them all.
// Failures are logged and show as a false result or an empty cursor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/storage/sqlite_connection.h"

namespace vorel {

class DispatchQueue;

// The rows of one query; read columns by name.
class SqliteResultSet {
 public:
  explicit SqliteResultSet(SqliteStatement statement) : statement_(std::move(statement)) {}
  SqliteResultSet(const SqliteResultSet&) = delete;
  SqliteResultSet& operator=(const SqliteResultSet&) = delete;

  // Moves to the next row; false at the end (or on an error).
  bool next();
  std::optional<std::string> stringForColumn(const std::string& name) const;  // none for NULL
  int64_t longLongIntForColumn(const std::string& name) const;
  double doubleForColumn(const std::string& name) const;
  std::string dataForColumn(const std::string& name) const;  // empty for NULL

 private:
  SqliteStatement statement_;
};

class SqliteDatabase {
 public:
  explicit SqliteDatabase(sqlite3* handle) : handle_(handle) {}

  bool executeUpdate(const std::string& sql, const std::vector<SqlArg>& args = {});
  // A cursor over the rows; empty (next() false) when the statement fails.
  std::unique_ptr<SqliteResultSet> executeQuery(const std::string& sql, const std::vector<SqlArg>& args = {});
  // The first column of the first row; nothing without a row.
  std::optional<int64_t> intForQuery(const std::string& sql, const std::vector<SqlArg>& args = {});
  sqlite3* handle() const { return handle_; }

 private:
  SqliteStatement prepare(const std::string& sql, const std::vector<SqlArg>& args);
  sqlite3* handle_;
};

class SqliteQueue {
 public:
  // Opens (creating) the file; valid() tells whether it opened.
  explicit SqliteQueue(const std::string& path);
  ~SqliteQueue();
  SqliteQueue(const SqliteQueue&) = delete;
  SqliteQueue& operator=(const SqliteQueue&) = delete;

  bool valid() const { return connection_.isOpen(); }
  const std::string& path() const { return path_; }
  // Runs the block with the database on the queue and waits for it; a
  // block that itself runs on the queue runs at once. Without a database
  // the block is not run.
  void inDatabase(const std::function<void(SqliteDatabase& db)>& block);

 private:
  std::string path_;
  SqliteConnection connection_;
  std::unique_ptr<DispatchQueue> queue_;
};

}  // namespace vorel
