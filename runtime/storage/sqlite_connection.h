#pragma once
// The program's one wrapper over SQLite's C interface: opening a file with
// the flags and waits its user needs, prepared statements that bind their
// values and finalize themselves, statements run whole, savepoints, and the
// error text of a failure. localStorage, the indexedDB emulation and the
// shell's download store are built on it; each decides what it logs.
//
// Values always reach SQLite as bound parameters, never as part of a
// statement's text. A connection is used by one thread at a time unless it
// was opened serialised.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorel {

struct SqlBlob {
  std::string bytes;
};
// NULL, text, integer, floating point or bytes.
using SqlArg = std::variant<std::monostate, std::string, int64_t, double, SqlBlob>;

struct SqliteOpenOptions {
  bool createParentFolders = false;  // make the file's folders first
  bool serialised = false;           // SQLite locks the connection itself (several threads may use it)
  int busyTimeoutMs = 0;             // how long a statement waits for another connection's lock
};

// Opens (creating) the file read-write and returns SQLite's result code.
// *handle is what SQLite gave, also after a failed open (then only good for
// its error message and for closing).
int openSqliteFile(const std::string& path, const SqliteOpenOptions& options, sqlite3** handle);

// One prepared statement; finalized when it goes.
class SqliteStatement {
 public:
  SqliteStatement() = default;  // no statement: invalid
  // Prepares the text on the connection; a failure leaves it invalid, with
  // the connection's error message telling why.
  SqliteStatement(sqlite3* handle, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool valid() const { return statement_ != nullptr; }
  explicit operator bool() const { return valid(); }
  sqlite3_stmt* get() const { return statement_; }
  int parameterCount() const;

  // Slots count from 1. An empty blob is stored as an empty blob, not NULL.
  bool bind(int slot, const SqlArg& value);
  bool bindText(int slot, std::string_view text);
  // A text as an unquoted literal would read it: a whole decimal integer or
  // real number binds as that number, anything else as text.
  bool bindLiteral(int slot, const std::string& text);
  // Binds the values to slots 1..n in order; false at the first that fails.
  bool bindAll(const std::vector<SqlArg>& values);

  // SQLITE_ROW, SQLITE_DONE or the failure's code.
  int step();

  // The current row's columns (from 0).
  int columnCount() const;
  // The column of that name; -1 when there is none.
  int columnIndex(std::string_view name) const;
  const char* columnName(int column) const;
  int columnType(int column) const;
  bool columnIsNull(int column) const;
  int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  // The text (or bytes) as stored; empty for NULL.
  std::string columnText(int column) const;
  std::string_view columnBlob(int column) const;

  // The connection's last error message.
  const char* errorMessage() const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Runs statements that take no values (several, separated by ";"); false
// without a handle or text. The failure's message goes to *error when asked.
using SqliteRowCallback = int (*)(void* data, int columns, char** values, char** names);
bool execSql(sqlite3* handle, const std::string& sql, std::string* error = nullptr, int* code = nullptr,
             SqliteRowCallback callback = nullptr, void* data = nullptr);

// Runs the work inside a savepoint of that name: kept when it answers true,
// rolled back when false. False when the savepoint cannot start.
bool inSavepoint(sqlite3* handle, const std::string& name, const std::function<bool()>& work);

// One open connection; closed (once its statements are finalized) when it goes.
class SqliteConnection {
 public:
  SqliteConnection(const std::string& path, const SqliteOpenOptions& options);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  // SQLite's code of the open, and its message when the open failed.
  int openResult() const { return openResult_; }
  const std::string& openError() const { return openError_; }
  sqlite3* handle() const { return handle_; }
  SqliteStatement prepare(std::string_view sql) const { return SqliteStatement(handle_, sql); }
  const char* errorMessage() const;

 private:
  sqlite3* handle_ = nullptr;
  int openResult_ = 0;
  std::string openError_;
};

}  // namespace vorel
