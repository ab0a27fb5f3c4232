/*
 * Opens SQLite files and wraps prepared statements, whole-text runs and savepoints. A connection
 * keeps the raw handle only when the open succeeded, and statements are prepared on that handle,
 * bound from slot 1, stepped, and read while their row is current. A statement that could not be
 * prepared holds a null pointer: binding, stepping and the counts check for it, while the column
 * readers pass the pointer on and so need a valid statement standing on a row.
 */
#include "runtime/storage/sqlite_connection.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/core/util/file_util.h"

namespace vorel {

int openSqliteFile(const std::string& path, const SqliteOpenOptions& options, sqlite3** handle) {
  // SQLITE_OPEN_CREATE makes the file but not the folders above it, so they have to exist before
  // the open.
  if (options.createParentFolders) makeParentDirectories(path);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (options.serialised) flags |= SQLITE_OPEN_FULLMUTEX;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Without a timeout a statement that meets another connection's lock gets SQLITE_BUSY at once
  // instead of waiting.
  if (rc == SQLITE_OK && options.busyTimeoutMs > 0) sqlite3_busy_timeout(db, options.busyTimeoutMs);
  *handle = db;
  return rc;
}

SqliteStatement::SqliteStatement(sqlite3* handle, std::string_view sql) {
  if (!handle) return;
  // The length is passed along, so the view need not end in a zero byte. The tail is not asked
  // for: only the first statement of the text is prepared. Text of nothing but blanks or comments
  // gives SQLITE_OK with a null statement, which counts as invalid too.
  if (sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The source is emptied so that only one of the two destructors finalizes the statement;
// finalizing null does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : statement_(other.statement_) {
  other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this test a self-move would finalize the statement and then keep the dead pointer.
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

int SqliteStatement::parameterCount() const { return statement_ ? sqlite3_bind_parameter_count(statement_) : 0; }

// SQLite refuses a bind to a slot the statement does not have, or after stepping has begun without
// a reset; both come back as false.
bool SqliteStatement::bind(int slot, const SqlArg& value) {
  if (!statement_) return false;
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(statement_, slot);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the argument may be gone by the
    // time the statement is stepped.
    rc = sqlite3_bind_text(statement_, slot, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  } else if (const auto* integer = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(statement_, slot, *integer);
  } else if (const auto* real = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(statement_, slot, *real);
  } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
    // data() of an empty std::string is not null, which is what keeps an empty blob from being
    // bound as NULL.
    rc = sqlite3_bind_blob(statement_, slot, blob->bytes.data(), static_cast<int>(blob->bytes.size()),
                           SQLITE_TRANSIENT);
  }
  return rc == SQLITE_OK;
}

bool SqliteStatement::bindText(int slot, std::string_view text) {
  return statement_ &&
         sqlite3_bind_text(statement_, slot, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Tries integer, then real, then text, and takes a number only when the parse used up the whole
// text. "42" binds as integer 42, "1.5" stops strtoll at the point and binds as a real, and "12ab"
// fails both and binds as text.
bool SqliteStatement::bindLiteral(int slot, const std::string& text) {
  if (!text.empty()) {
    // strtoll reports overflow only through errno and never clears it. 9223372036854775808 is one
    // past the int64 range, so it sets ERANGE and falls through to be bound as a real.
    errno = 0;
    char* end = nullptr;
    long long integer = std::strtoll(text.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0' && end != text.c_str()) return bind(slot, static_cast<int64_t>(integer));
    end = nullptr;
    double real = std::strtod(text.c_str(), &end);
    if (end && *end == '\0' && end != text.c_str()) return bind(slot, real);
  }
  return bindText(slot, text);
}

bool SqliteStatement::bindAll(const std::vector<SqlArg>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // Index 0 goes to slot 1. Values bound before a failing one stay bound.
    if (!bind(static_cast<int>(i + 1), values[i])) return false;
  }
  return true;
}

// SQLITE_MISUSE is neither SQLITE_ROW nor SQLITE_DONE, so a loop over an invalid statement ends at
// once and counts as failed.
int SqliteStatement::step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }

int SqliteStatement::columnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

int SqliteStatement::columnIndex(std::string_view name) const {
  const int count = columnCount();
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(statement_, i);
    // The comparison is exact, case included, and the first of several equal names wins. An
    // invalid statement has no columns and ends at -1.
    if (column && name == column) return i;
  }
  return -1;
}

const char* SqliteStatement::columnName(int column) const { return sqlite3_column_name(statement_, column); }

int SqliteStatement::columnType(int column) const { return sqlite3_column_type(statement_, column); }

bool SqliteStatement::columnIsNull(int column) const { return columnType(column) == SQLITE_NULL; }

int64_t SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteStatement::columnText(int column) const {
  // The text is fetched before its length, since fetching may convert the value to UTF-8 and
  // change the byte count. Using that count keeps zero bytes inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!text) return std::string();
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

// The view points into SQLite's own memory and holds only until the statement is stepped again or
// finalized; copy the bytes to keep them longer.
std::string_view SqliteStatement::columnBlob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  if (!bytes || length <= 0) return std::string_view();
  return std::string_view(bytes, static_cast<size_t>(length));
}

const char* SqliteStatement::errorMessage() const {
  return statement_ ? sqlite3_errmsg(sqlite3_db_handle(statement_)) : "no statement";
}

bool execSql(sqlite3* handle, const std::string& sql, std::string* error, int* code, SqliteRowCallback callback,
             void* data) {
  if (!handle || sql.empty()) return false;
  char* message = nullptr;
  // sqlite3_exec stops at the first statement that fails, and a callback that returns non-zero
  // ends the run with SQLITE_ABORT, which also answers false.
  int rc = sqlite3_exec(handle, sql.c_str(), callback, data, &message);
  if (code) *code = rc;
  // SQLite may fail without supplying a message; the generic text for the code stands in then.
  if (error && rc != SQLITE_OK) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

bool inSavepoint(sqlite3* handle, const std::string& name, const std::function<bool()>& work) {
  if (!execSql(handle, "SAVEPOINT " + name)) return false;
  const bool ok = work();
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is needed
  // on both paths. The name goes into the SQL as it stands.
  if (!ok) execSql(handle, "ROLLBACK TO " + name);
  execSql(handle, "RELEASE " + name);
  return ok;
}

SqliteConnection::SqliteConnection(const std::string& path, const SqliteOpenOptions& options) {
  sqlite3* db = nullptr;
  openResult_ = openSqliteFile(path, options, &db);
  if (openResult_ != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A null handle means
    // SQLite could not allocate one.
    openError_ = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);  // the handle of a failed open is released too
    return;
  }
  handle_ = db;
}

SqliteConnection::~SqliteConnection() {
  // With statements still unfinalized, sqlite3_close_v2 puts off the release until the last of
  // them goes, where plain sqlite3_close would refuse.
  if (handle_) sqlite3_close_v2(handle_);
}

const char* SqliteConnection::errorMessage() const { return handle_ ? sqlite3_errmsg(handle_) : "no connection"; }

}  // namespace vorel
