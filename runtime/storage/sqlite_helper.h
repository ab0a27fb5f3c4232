#pragma once
// The SQLite operations of the runtime's databases (the indexedDB
// emulation builds on them); the connections a run opened are its
// OpenDatabases (runtime/storage/open_databases.h).
//
// Values that come from scripts - keys, column values, table and column
// names - never become part of a statement's text: values are bound as
// statement parameters (a key text that is a decimal number is bound as
// that number, as the unquoted literal would have been) and names are
// quoted as identifiers. exec and the where and column texts of
// buildSelect/selectAll are SQL by contract and run as given.
//
// Statement failures are not logged here; they show as a false result.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vorel {

class SqliteHelper {
 public:
  using RowCallback = int (*)(void* data, int columns, char** values, char** names);

  // sqlite3_exec; false without a handle or statement; SQLite's error
  // message is freed unlogged.
  static bool exec(sqlite3* handle, const std::string& sql, RowCallback callback = nullptr,
                   void* data = nullptr);

  // PRAGMA user_version; 0 without a handle.
  static int64_t getUserVersion(sqlite3* handle);
  // Only for a version above 0.
  static void setUserVersion(sqlite3* handle, int64_t version);

  // "SELECT [DISTINCT ]<columns or *> FROM <table>[ WHERE <where>]"; empty
  // for an empty table.
  static std::string buildSelect(bool distinct, const std::string& table, const std::string& columns,
                                 const std::string& where);

  // COUNT(*) of the table's rows, of those whose id equals the key text
  // when it is not empty.
  static bool countRows(sqlite3* handle, const std::string& table, const std::string& keyText,
                        int64_t* count);
  static bool tableExists(sqlite3* handle, const std::string& table);
  static bool columnExists(sqlite3* handle, const std::string& table, const std::string& column);
  // Adds a column without a type; failure (an existing column) is ignored.
  static void addColumn(sqlite3* handle, const std::string& table, const std::string& column);
  // The name of the (last) primary-key column; "id" when there is none.
  static std::string getKeyColumn(sqlite3* handle, const std::string& table);
  // One row as a JSON object: integers and reals as numbers, texts as
  // strings, a blob as the JSON value it holds (null when it holds none);
  // a NULL column is left out.
  static void appendRowJson(sqlite3_stmt* statement, std::string* out);
  // Appends the row JSON of each row whose column equals the value
  // (compared as text when quote is set, else as the literal).
  static bool selectRows(sqlite3* handle, const std::string& table, const std::string& column,
                         const std::string& valueText, bool quote, std::string* rows);
  // Sets *rows to the JSON array "[row,row,...]" of the built select when
  // it ran.
  static bool selectAll(sqlite3* handle, const std::string& table, const std::string& columns,
                        const std::string& where, std::string* rows);

  // "name" with embedded quotes doubled.
  static std::string quoteIdentifier(std::string_view name);
};

}  // namespace vorel
