#include "shell/sqlite_queue.h"

#include <sqlite3.h>

#include "platform/foundation/run_loop.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/log.h"

namespace vorel {

SqliteResultSet::SqliteResultSet(sqlite3_stmt* statement) : statement_(statement) {}

SqliteResultSet::~SqliteResultSet() {
  if (statement_) sqlite3_finalize(statement_);
}

bool SqliteResultSet::next() {
  if (!statement_) return false;
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    logMessage(LOG_WARNING, "SQLite query failed: %s", sqlite3_errmsg(sqlite3_db_handle(statement_)));
  }
  return false;
}

int SqliteResultSet::columnIndex(const std::string& name) const {
  if (!statement_) return -1;
  int count = sqlite3_column_count(statement_);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(statement_, i);
    if (column && name == column) return i;
  }
  return -1;
}

std::optional<std::string> SqliteResultSet::stringForColumn(const std::string& name) const {
  int index = columnIndex(name);
  if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
  const unsigned char* text = sqlite3_column_text(statement_, index);
  int length = sqlite3_column_bytes(statement_, index);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

int64_t SqliteResultSet::longLongIntForColumn(const std::string& name) const {
  int index = columnIndex(name);
  return index < 0 ? 0 : sqlite3_column_int64(statement_, index);
}

double SqliteResultSet::doubleForColumn(const std::string& name) const {
  int index = columnIndex(name);
  return index < 0 ? 0.0 : sqlite3_column_double(statement_, index);
}

std::string SqliteResultSet::dataForColumn(const std::string& name) const {
  int index = columnIndex(name);
  if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::string();
  const void* bytes = sqlite3_column_blob(statement_, index);
  int length = sqlite3_column_bytes(statement_, index);
  if (!bytes || length <= 0) return std::string();
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

sqlite3_stmt* SqliteDatabase::prepare(const std::string& sql, const std::vector<SqlArg>& args) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    logMessage(LOG_WARNING, "SQLite statement failed to prepare: %s", sqlite3_errmsg(handle_));
    return nullptr;
  }
  if (sqlite3_bind_parameter_count(statement) != static_cast<int>(args.size())) {
    logMessage(LOG_WARNING, "SQLite statement takes %d arguments, %zu given", sqlite3_bind_parameter_count(statement),
               args.size());
    sqlite3_finalize(statement);
    return nullptr;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    int slot = static_cast<int>(i + 1);
    const SqlArg& arg = args[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(arg)) {
      rc = sqlite3_bind_null(statement, slot);
    } else if (const auto* text = std::get_if<std::string>(&arg)) {
      rc = sqlite3_bind_text(statement, slot, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (const auto* integer = std::get_if<int64_t>(&arg)) {
      rc = sqlite3_bind_int64(statement, slot, *integer);
    } else if (const auto* real = std::get_if<double>(&arg)) {
      rc = sqlite3_bind_double(statement, slot, *real);
    } else if (const auto* blob = std::get_if<SqlBlob>(&arg)) {
      // An empty blob is stored as an empty blob, not as NULL.
      rc = sqlite3_bind_blob(statement, slot, blob->bytes.data(), static_cast<int>(blob->bytes.size()),
                             SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      logMessage(LOG_WARNING, "SQLite bind failed: %s", sqlite3_errmsg(handle_));
      sqlite3_finalize(statement);
      return nullptr;
    }
  }
  return statement;
}

bool SqliteDatabase::executeUpdate(const std::string& sql, const std::vector<SqlArg>& args) {
  sqlite3_stmt* statement = prepare(sql, args);
  if (!statement) return false;
  int rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    logMessage(LOG_WARNING, "SQLite update failed: %s", sqlite3_errmsg(handle_));
    return false;
  }
  return true;
}

std::unique_ptr<SqliteResultSet> SqliteDatabase::executeQuery(const std::string& sql, const std::vector<SqlArg>& args) {
  return std::make_unique<SqliteResultSet>(prepare(sql, args));
}

std::optional<int64_t> SqliteDatabase::intForQuery(const std::string& sql, const std::vector<SqlArg>& args) {
  sqlite3_stmt* statement = prepare(sql, args);
  if (!statement) return std::nullopt;
  std::optional<int64_t> value;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

SqliteQueue::SqliteQueue(const std::string& path) : path_(path) {
  makeParentDirectories(path);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    logMessage(LOG_ERROR, "Cannot open database %s: %s", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
    if (db) sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 2000);
  db_ = db;
  queue_ = std::make_unique<DispatchQueue>("database " + path, DispatchQueue::Kind::Serial);
}

SqliteQueue::~SqliteQueue() {
  queue_.reset();  // lets queued blocks finish
  if (db_) sqlite3_close(db_);
}

void SqliteQueue::inDatabase(const std::function<void(SqliteDatabase& db)>& block) {
  if (!db_ || !queue_) return;
  queue_->sync([&] {
    SqliteDatabase database(db_);
    block(database);
  });
}

}  // namespace vorel
