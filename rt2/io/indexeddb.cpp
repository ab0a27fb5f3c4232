/*
 * Turns object-store operations into SQL text and runs them at once on one SQLite connection.
 * Inserts, updates and deletes carry a question mark for each value and go through runBound;
 * schema changes go through SqliteHelper::exec, and reads through the helper's select calls, which
 * fill the caller's string. Tables widen as they are used, because add and put create columns for
 * stored properties the table lacks. A put looks its key up first and then becomes an INSERT or an
 * UPDATE. After close the handle is null, and add, put and remove answer false.
 */
#include "rt2/io/indexeddb.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "rt2/io/file_manager.h"
#include "rt2/io/sqlite_helper.h"

namespace vorel {

namespace {

std::string quoted(const std::string& name) { return SqliteHelper::quoteIdentifier(name); }

// A statement whose parameters are the stored values, in order.
bool runBound(sqlite3* handle, const std::string& sql, const std::vector<const StoredValue*>& values) {
  if (!handle) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return false;
  }
  bool ok = true;
  // SQLite numbers its parameters from 1, not 0.
  int index = 1;
  for (const StoredValue* value : values) {
    // Starting from an error code makes a kNone value, which binds nothing, fail the whole
    // statement instead of leaving its parameter NULL.
    int rc = SQLITE_MISUSE;
    switch (value->kind) {
      case StoredValue::kNumber:
        rc = sqlite3_bind_double(statement, index, value->number);
        break;
      case StoredValue::kBoolean:
        rc = sqlite3_bind_int64(statement, index, value->boolean ? 1 : 0);
        break;
      case StoredValue::kString:
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and the explicit length
        // keeps any NUL bytes inside it.
        rc = sqlite3_bind_text(statement, index, value->text.data(), static_cast<int>(value->text.size()),
                               SQLITE_TRANSIENT);
        break;
      case StoredValue::kNone:
        break;
    }
    if (rc != SQLITE_OK) {
      ok = false;
      break;
    }
    ++index;
  }
  if (ok) {
    int rc;
    // Rows are stepped over and dropped; only reaching SQLITE_DONE counts as success, so a
    // constraint failure gives false.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    ok = rc == SQLITE_DONE;
  }
  sqlite3_finalize(statement);
  return ok;
}

// Returns a pointer into the caller's list, valid only while that list is unchanged. With
// duplicate names the first one wins.
const StoredValue* findProperty(const StoredProperties& properties, const std::string& name) {
  for (const auto& [key, value] : properties) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

StoredValue StoredValue::fromNumber(double x) {
  StoredValue v;
  v.kind = kNumber;
  v.number = x;
  return v;
}

StoredValue StoredValue::fromBoolean(bool b) {
  StoredValue v;
  v.kind = kBoolean;
  v.boolean = b;
  return v;
}

StoredValue StoredValue::fromString(std::string s) {
  StoredValue v;
  v.kind = kString;
  v.text = std::move(s);
  return v;
}

std::string StoredValue::literalText() const {
  switch (kind) {
    case kNumber: {
      // The largest double has 309 digits before the point, so with sign, point and six decimals
      // it fits in 512 bytes. 1.5 becomes "1.500000".
      char text[512];
      std::snprintf(text, sizeof text, "%lf", number);
      return text;
    }
    case kBoolean:
      return boolean ? "true" : "false";
    case kString:
      return text;
    case kNone:
      break;
  }
  return std::string();
}

std::string indexedDBPath(const std::string& name) {
  // The explicit length 3 puts the NUL into the set of refused characters; a plain C string would
  // end before it.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    return std::string();
  }
  std::string folder = FileManager::getWorkDirectory();
  if (folder.empty()) return std::string();
  if (folder.back() != '/') folder += '/';
  folder += "databases/";
  // The folder is made on first use. With the work folder "/data/app", the name "notes" gives
  // "/data/app/databases/notes".
  if (!FileManager::isDirectory(folder) && !FileManager::makeDirectory(folder)) return std::string();
  return folder + name;
}

int compareIndexedDBKeys(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.data(), b.data(), common);
  // memcmp promises only the sign of its result, so it is reduced to -1 or 1. For "ab" and "abc"
  // the two common bytes are equal and the lengths decide: -1.
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void IndexedDB::createJSObject(JSContextRef ctx) { CoreObject::createWrapper(ctx, indexedDBScriptClass(), this); }

void IndexedDB::close() {
  if (!handle_) return;
  SqliteHelper::close(handle_);
  // Clearing the handle makes a second close return at once and keeps later calls from using a
  // closed connection.
  handle_ = nullptr;
}

bool IndexedDB::createObjectStore(const std::string& store, const std::string& keyPath) {
  return SqliteHelper::exec(handle_, "CREATE TABLE " + quoted(store) + " (" + quoted(keyPath) + " PRIMARY KEY)");
}

bool IndexedDB::deleteObjectStore(const std::string& store) {
  return SqliteHelper::exec(handle_, "DROP TABLE " + quoted(store));
}

bool IndexedDB::storeExists(const std::string& store) { return SqliteHelper::tableExists(handle_, store); }

void IndexedDB::addMissingColumns(const std::string& store, const StoredProperties& properties) {
  for (const auto& [name, value] : properties) {
    if (value.stored() && !SqliteHelper::columnExists(handle_, store, name)) {
      SqliteHelper::addColumn(handle_, store, name);
    }
  }
}

bool IndexedDB::add(const std::string& store, const StoredProperties& properties) {
  if (!handle_) return false;
  std::string columns;
  std::string places;
  // Points into properties, in the same order as the question marks, so the n-th value is bound to
  // the n-th column.
  std::vector<const StoredValue*> values;
  for (const auto& [name, value] : properties) {
    if (!value.stored()) continue;
    if (!values.empty()) {
      columns += ",";
      places += ",";
    }
    columns += quoted(name);
    places += "?";
    values.push_back(&value);
  }
  // Checked before the table is touched: an object with nothing to store adds no columns.
  if (values.empty()) return false;
  // Must come before the INSERT, which SQLite would refuse to prepare if it named an unknown
  // column. Nothing here takes the new columns back if the insert then fails.
  addMissingColumns(store, properties);
  return runBound(handle_, "INSERT INTO " + quoted(store) + " (" + columns + ") VALUES (" + places + ");", values);
}

bool IndexedDB::put(const std::string& store, const std::string& keyPath, const StoredProperties& properties) {
  if (!handle_) return false;
  const StoredValue* key = findProperty(properties, keyPath);
  bool exists = false;
  if (key && key->stored()) {
    std::string rows;
    // The lookup passes the key as text plus a flag telling whether it is a string. A failed query
    // counts as no match, so the call falls through to add.
    exists = SqliteHelper::selectRows(handle_, store, keyPath, key->literalText(), key->kind == StoredValue::kString,
                                      &rows) &&
             !rows.empty();
  }
  if (!exists) return add(store, properties);

  std::string assignments;
  std::vector<const StoredValue*> values;
  for (const auto& [name, value] : properties) {
    // The key is left out of the assignments because it only selects the row.
    if (name == keyPath || !value.stored()) continue;
    if (!values.empty()) assignments += ",";
    assignments += quoted(name) + "=?";
    values.push_back(&value);
  }
  // Nothing but the key: the row is already what was asked for.
  if (values.empty()) return true;
  addMissingColumns(store, properties);
  // The key goes last because its question mark stands in the WHERE clause. For the key path "id"
  // and {id: 7, name: "x", age: 3} the statement sets name and age where id matches, and binds
  // "x", 3, 7.
  values.push_back(key);
  return runBound(handle_, "UPDATE " + quoted(store) + " SET " + assignments + " WHERE " + quoted(keyPath) + "=?;",
                  values);
}

bool IndexedDB::get(const std::string& store, const std::string& keyColumn, const std::string& key,
                    std::string* rows) {
  return SqliteHelper::selectRows(handle_, store, keyColumn, key, true, rows);
}

bool IndexedDB::remove(const std::string& store, const StoredValue& key) {
  if (!handle_ || !key.stored()) return false;
  // The caller gives only the key's value; the column to match is read from the table itself.
  const std::string column = SqliteHelper::getKeyColumn(handle_, store);
  return runBound(handle_, "DELETE FROM " + quoted(store) + " WHERE " + quoted(column) + " = ?", {&key});
}

bool IndexedDB::count(const std::string& store, const std::string& keyText, int64_t* count) {
  return SqliteHelper::countRows(handle_, store, keyText, count);
}

bool IndexedDB::clear(const std::string& store) { return SqliteHelper::exec(handle_, "DROP TABLE " + quoted(store)); }

std::string IndexedDB::keyPath(const std::string& store) { return SqliteHelper::getKeyColumn(handle_, store); }

bool IndexedDB::createIndex(const std::string& store, const std::string& index, const std::string& column,
                            bool unique) {
  if (store.empty()) return false;
  return SqliteHelper::exec(handle_, std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoted(index) +
                                         " ON " + quoted(store) + " (" + quoted(column) + ")");
}

bool IndexedDB::deleteIndex(const std::string& index) {
  return SqliteHelper::exec(handle_, "DROP INDEX " + quoted(index));
}

bool IndexedDB::openKeyCursor(const std::string& store, const std::string& column, std::string* rows) {
  // The column is quoted here, before it reaches selectAll. An empty one stays empty, which makes
  // the same call as openCursor.
  return SqliteHelper::selectAll(handle_, store, column.empty() ? std::string() : quoted(column), "", rows);
}

bool IndexedDB::openCursor(const std::string& store, std::string* rows) {
  return SqliteHelper::selectAll(handle_, store, "", "", rows);
}

}  // namespace vorel
