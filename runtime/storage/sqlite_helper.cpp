/*
 * Builds and runs the common queries on a raw SQLite handle and turns result rows into JSON text.
 * Names are quoted into the statement and values bound to its parameters; the two select functions
 * then pass their statement through one stepping loop that writes each row as an object. They
 * collect into a local text first, so the caller's output is touched only after the whole
 * statement has succeeded. No state is kept between calls.
 */
#include "runtime/storage/sqlite_helper.h"

#include <sqlite3.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "platform/foundation/json_reader.h"
#include "runtime/storage/sqlite_connection.h"

namespace vorel {

// The statement must be standing on a row, that is, its last step gave SQLITE_ROW. The object is
// built in a local buffer and appended to the output in one piece; what the output already held
// stays.
void SqliteHelper::appendRowJson(sqlite3_stmt* statement, std::string* out) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    // The type is read before any value, because a converting read can make a later type answer
    // meaningless.
    const int type = sqlite3_column_type(statement, i);
    if (type == SQLITE_NULL) continue;  // the row has no such value
    const char* name = sqlite3_column_name(statement, i);
    writer.Key(name ? name : "");
    switch (type) {
      case SQLITE_INTEGER:
        writer.Int64(sqlite3_column_int64(statement, i));
        break;
      case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(statement, i);
        // By default the rapidjson writer refuses infinities and NaN, which would leave the key
        // without a value. A real column can hold infinity, for instance from the literal 9e999.
        if (std::isfinite(value)) {
          writer.Double(value);
        } else {
          writer.Null();
        }
        break;
      }
      case SQLITE_BLOB: {
        // A value stored as JSON text; one that does not parse reads as null.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
        rapidjson::Document value;
        // SQLite gives a null pointer for a blob of length zero, hence the stand-by empty text.
        std::string_view text(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, i)));
        if (!parseJson(text, &value)) {
          writer.Null();
        } else {
          // Replays the parsed value into the row's writer, so it nests as JSON and not as a
          // quoted string: a blob {"a":1} in column v becomes "v":{"a":1}.
          value.Accept(writer);
        }
        break;
      }
      // Only text is left here. Its length is passed on, so zero bytes inside it survive.
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        writer.String(text ? text : "", static_cast<rapidjson::SizeType>(sqlite3_column_bytes(statement, i)));
        break;
      }
    }
  }
  writer.EndObject();
  out->append(buffer.GetString(), buffer.GetSize());
}

namespace {

// Steps through every row, appending row texts (with separator between
// them when one is given). False when the statement failed.
bool appendRows(SqliteStatement& statement, std::string* out, const char* separator) {
  bool first = true;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    // The separator goes in front of each row but the first, so none trails at the end.
    if (!first && separator) out->append(separator);
    SqliteHelper::appendRowJson(statement.get(), out);
    first = false;
  }
  // The loop also ends on an error, with the rows read so far already appended; only SQLITE_DONE
  // means that all were read.
  return rc == SQLITE_DONE;
}

}  // namespace

// Inside a quoted identifier a doubled quote stands for one quote, so a"b becomes "a""b" and
// cannot end the name early.
std::string SqliteHelper::quoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

bool SqliteHelper::exec(sqlite3* handle, const std::string& sql, RowCallback callback, void* data) {
  return execSql(handle, sql, nullptr, nullptr, callback, data);
}

int64_t SqliteHelper::getUserVersion(sqlite3* handle) {
  if (!handle) return 0;
  SqliteStatement statement(handle, "PRAGMA user_version;");
  // A failed read gives 0, the same answer as a file whose version was never set.
  if (!statement || statement.step() != SQLITE_ROW) return 0;
  return statement.columnInt64(0);
}

void SqliteHelper::setUserVersion(sqlite3* handle, int64_t version) {
  if (!handle || version <= 0) return;
  exec(handle, "PRAGMA user_version = " + std::to_string(version));
}

// The table goes in as given, so callers quote it first. With distinct set, table t, columns a and
// where b=1, the result is SELECT DISTINCT a FROM t WHERE b=1.
std::string SqliteHelper::buildSelect(bool distinct, const std::string& table,
                                      const std::string& columns, const std::string& where) {
  if (table.empty()) return std::string();
  std::string sql = "SELECT ";
  if (distinct) sql += "DISTINCT ";
  sql += columns.empty() ? std::string("* ") : columns + " ";
  sql += "FROM " + table;
  if (!where.empty()) sql += " WHERE " + where;
  return sql;
}

bool SqliteHelper::countRows(sqlite3* handle, const std::string& table, const std::string& keyText,
                             int64_t* count) {
  if (!handle || table.empty()) return false;
  // The parameter is in the text only when there is a key; the bind below has the same condition,
  // because binding a slot that does not exist fails.
  std::string sql = buildSelect(false, quoteIdentifier(table), "COUNT(*)", keyText.empty() ? "" : "id=?1");
  SqliteStatement statement(handle, sql);
  if (!statement) return false;
  if (!keyText.empty() && !statement.bindLiteral(1, keyText)) return false;
  // COUNT(*) yields one row even for an empty table, so no row means failure, and *count is left
  // as it was.
  if (statement.step() != SQLITE_ROW) return false;
  if (count) *count = statement.columnInt64(0);
  return true;
}

bool SqliteHelper::tableExists(sqlite3* handle, const std::string& table) {
  if (!handle || table.empty()) return false;
  SqliteStatement statement(handle, "SELECT name FROM sqlite_master WHERE name=?1");
  // Here the table name is a value being compared, not an identifier, so it is bound without
  // quoting.
  if (!statement || !statement.bindText(1, table)) return false;
  return statement.step() == SQLITE_ROW;
}

bool SqliteHelper::columnExists(sqlite3* handle, const std::string& table, const std::string& column) {
  if (!handle || table.empty() || column.empty()) return false;
  SqliteStatement statement(handle, "SELECT name FROM pragma_table_info(?1)");
  if (!statement || !statement.bindText(1, table)) return false;
  while (statement.step() == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    // SQLite ignores ASCII case in column names, so the comparison does too.
    if (name && sqlite3_stricmp(name, column.c_str()) == 0) return true;
  }
  return false;
}

void SqliteHelper::addColumn(sqlite3* handle, const std::string& table, const std::string& column) {
  if (!handle || table.empty() || column.empty()) return;
  exec(handle, "alter table " + quoteIdentifier(table) + " add " + quoteIdentifier(column) + " ");
}

std::string SqliteHelper::getKeyColumn(sqlite3* handle, const std::string& table) {
  std::string key = "id";
  if (!handle || table.empty()) return key;
  SqliteStatement statement(handle, "SELECT name, pk FROM pragma_table_info(?1)");
  if (!statement || !statement.bindText(1, table)) return key;
  while (statement.step() == SQLITE_ROW) {
    // pk is 0 for a column outside the primary key, otherwise its position in the key counted from
    // 1. The loop runs on after a match: for a table with columns a and b, both in the key, b is
    // the answer.
    if (statement.columnInt64(1) != 0) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
      if (name) key = name;
    }
  }
  return key;
}

bool SqliteHelper::selectRows(sqlite3* handle, const std::string& table, const std::string& column,
                              const std::string& valueText, bool quote, std::string* rows) {
  if (!handle || table.empty() || column.empty() || valueText.empty()) return false;
  std::string sql = buildSelect(false, quoteIdentifier(table), "", quoteIdentifier(column) + " = ?1");
  SqliteStatement statement(handle, sql);
  if (!statement) return false;
  // The choice matters where the column has no type to convert by: there the text '42' and the
  // integer 42 are not equal.
  bool bound = quote ? statement.bindText(1, valueText) : statement.bindLiteral(1, valueText);
  if (!bound) return false;
  std::string text;
  // Rows follow each other without a separator, as in {"id":1}{"id":2}. No matching row is still
  // success and appends nothing.
  if (!appendRows(statement, &text, nullptr)) return false;
  if (rows) rows->append(text);
  return true;
}

bool SqliteHelper::selectAll(sqlite3* handle, const std::string& table, const std::string& columns,
                             const std::string& where, std::string* rows) {
  if (!handle || table.empty()) return false;
  SqliteStatement statement(handle, buildSelect(false, quoteIdentifier(table), columns, where));
  if (!statement) return false;
  std::string text = "[";
  if (!appendRows(statement, &text, ",")) return false;
  text.push_back(']');
  // Replaces the caller's text, where selectRows appends to it. A select without rows gives [].
  if (rows) *rows = std::move(text);
  return true;
}

}  // namespace vorel
