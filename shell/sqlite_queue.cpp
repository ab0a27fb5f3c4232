/*
 * Runs SQL on one connection through a serial queue. inDatabase hands its block a short-lived
 * database object on the queue; that object prepares and binds each statement in one shared step,
 * then either runs it or wraps it in a cursor. A statement that cannot be prepared or bound
 * travels on as an empty one, which callers see as false, no value or no rows.
 */
#include "shell/sqlite_queue.h"

#include <sqlite3.h>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace vorel {

bool SqliteResultSet::next() {
  // An empty statement, left by a failed prepare, simply has no rows.
  if (!statement_) return false;
  int rc = statement_.step();
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) logMessage(LOG_WARNING, "SQLite query failed: %s", statement_.errorMessage());
  return false;
}

std::optional<std::string> SqliteResultSet::stringForColumn(const std::string& name) const {
  int index = statement_.columnIndex(name);
  // An unknown column name and a NULL look the same to the caller.
  if (index < 0 || statement_.columnIsNull(index)) return std::nullopt;
  return statement_.columnText(index);
}

int64_t SqliteResultSet::longLongIntForColumn(const std::string& name) const {
  int index = statement_.columnIndex(name);
  return index < 0 ? 0 : statement_.columnInt64(index);
}

double SqliteResultSet::doubleForColumn(const std::string& name) const {
  int index = statement_.columnIndex(name);
  return index < 0 ? 0.0 : statement_.columnDouble(index);
}

std::string SqliteResultSet::dataForColumn(const std::string& name) const {
  int index = statement_.columnIndex(name);
  if (index < 0 || statement_.columnIsNull(index)) return std::string();
  // The result owns its bytes, so it stays valid after next() moves on.
  return std::string(statement_.columnBlob(index));
}

SqliteStatement SqliteDatabase::prepare(const std::string& sql, const std::vector<SqlArg>& args) {
  SqliteStatement statement(handle_, sql);
  if (!statement) {
    logMessage(LOG_WARNING, "SQLite statement failed to prepare: %s", sqlite3_errmsg(handle_));
    return statement;
  }
  // SQLite reads an unbound parameter as NULL, so a missing argument would otherwise run with a
  // NULL in its place. Two placeholders with one value are refused here.
  if (statement.parameterCount() != static_cast<int>(args.size())) {
    logMessage(LOG_WARNING, "SQLite statement takes %d arguments, %zu given", statement.parameterCount(), args.size());
    return SqliteStatement();
  }
  if (!statement.bindAll(args)) {
    logMessage(LOG_WARNING, "SQLite bind failed: %s", sqlite3_errmsg(handle_));
    return SqliteStatement();
  }
  return statement;
}

bool SqliteDatabase::executeUpdate(const std::string& sql, const std::vector<SqlArg>& args) {
  SqliteStatement statement = prepare(sql, args);
  if (!statement) return false;
  int rc = statement.step();
  // One step is taken, and a statement that answers with a row counts as done too.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    logMessage(LOG_WARNING, "SQLite update failed: %s", sqlite3_errmsg(handle_));
    return false;
  }
  return true;
}

std::unique_ptr<SqliteResultSet> SqliteDatabase::executeQuery(const std::string& sql, const std::vector<SqlArg>& args) {
  // The pointer is never null, even when the statement failed, so callers can go straight to
  // next().
  return std::make_unique<SqliteResultSet>(prepare(sql, args));
}

std::optional<int64_t> SqliteDatabase::intForQuery(const std::string& sql, const std::vector<SqlArg>& args) {
  SqliteStatement statement = prepare(sql, args);
  if (!statement || statement.step() != SQLITE_ROW) return std::nullopt;
  return statement.columnInt64(0);
}

// Serialised, so that SQLite guards the connection too, and waiting up to
// two seconds for another connection's lock on the same file.
SqliteQueue::SqliteQueue(const std::string& path)
    : path_(path), connection_(path, SqliteOpenOptions{.createParentFolders = true, .serialised = true,
                                                       .busyTimeoutMs = 2000}) {
  if (!connection_.isOpen()) {
    logMessage(LOG_ERROR, "Cannot open database %s: %s", path.c_str(), connection_.openError().c_str());
    return;
  }
  queue_ = std::make_unique<DispatchQueue>("database " + path, DispatchQueue::Kind::Serial);
}

SqliteQueue::~SqliteQueue() {
  queue_.reset();  // lets queued blocks finish before the connection closes
}

void SqliteQueue::inDatabase(const std::function<void(SqliteDatabase& db)>& block) {
  if (!connection_.isOpen() || !queue_) return;
  // The block may capture by reference because sync returns only after it has run. The database
  // object ends with it, so the caller's block must not keep the reference.
  queue_->sync([&] {
    SqliteDatabase database(connection_.handle());
    block(database);
  });
}

}  // namespace vorel
