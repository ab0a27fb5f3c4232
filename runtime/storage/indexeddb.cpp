/*
 * Keeps a script's object stores in an SQLite database: a store is a table, a record is a row, and
 * a property is a column added once a value needs it. The add, put and putValue calls meet in
 * writeRow, which settles the key before it inserts; record reads go through runBound, which turns
 * rows into JSON. Key paths and multiEntry flags are recorded in the runtime's own tables, hidden
 * from the list of stores. The methods share one handle, the transaction flags and the last
 * failure. An upgrade goes from lockForUpgrade through begin to commit, or to endUntakenUpgrade.
 */
#include "runtime/storage/indexeddb.h"

#include <sqlite3.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/storage/sqlite_connection.h"
#include "runtime/storage/open_databases.h"
#include "runtime/storage/sqlite_helper.h"

namespace vorel {

namespace {

// 2^53: every whole number up to it is exact in a double.
constexpr double kLargestExactInteger = 9007199254740992.0;

std::string quoted(const std::string& name) { return SqliteHelper::quoteIdentifier(name); }

// Picks the SQLite type for a value: 3.0 is bound as the integer 3, 2.5 as a double, and encoded
// JSON as a blob, which keeps it distinct from a plain string with the same characters.
SqlArg boundValue(const StoredValue& value) {
  switch (value.kind) {
    case StoredValue::kNumber:
      // Whole numbers as integers: an integer key column takes them, and
      // they read back without a fraction.
      if (value.isWholeNumber()) return static_cast<int64_t>(value.number);
      return value.number;
    case StoredValue::kString:
      return value.text;
    case StoredValue::kEncoded:
      return SqlBlob{value.text};
    case StoredValue::kNone:
      break;
  }
  return std::monostate{};
}

// A statement whose parameters are the stored values, in order; with rows,
// the JSON of each row it gives is appended, "," between rows; with first,
// the first column of the first row is read as an integer.
bool runBound(sqlite3* handle, const std::string& sql, const std::vector<const StoredValue*>& values,
              std::string* rows = nullptr, int64_t* first = nullptr, int* failure = nullptr) {
  if (!handle) return false;
  SqliteStatement statement(handle, sql);
  if (!statement) return false;
  int index = 1;
  // SQLite numbers parameters from 1. A bind that fails ends the call before any row is touched.
  for (const StoredValue* value : values) {
    if (!statement.bind(index++, boundValue(*value))) return false;
  }
  int rc;
  bool firstRow = true;
  while ((rc = statement.step()) == SQLITE_ROW) {
    if (first && firstRow) *first = statement.columnInt64(0);
    if (rows) {
      if (!firstRow) rows->push_back(',');
      SqliteHelper::appendRowJson(statement.get(), rows);
    }
    firstRow = false;
  }
  // Only a failing step reports its code. When preparing or binding fails, the caller's variable
  // keeps its initial value, which failureOf turns into kData if that was SQLITE_OK.
  if (rc != SQLITE_DONE && failure) *failure = rc;
  return rc == SQLITE_DONE;
}

// The first column of each row of a statement whose parameters are texts.
std::vector<std::string> textColumn(sqlite3* handle, const std::string& sql,
                                    const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  if (!handle) return out;
  SqliteStatement statement(handle, sql);
  if (!statement) return out;
  int index = 1;
  for (const std::string& text : texts) statement.bindText(index++, text);
  while (statement.step() == SQLITE_ROW) out.emplace_back(statement.columnText(0).c_str());
  return out;
}

// Tables of the runtime itself, never a script's store.
bool isOwnTable(const std::string& name) {
  return name.rfind("sqlite_", 0) == 0 || name.rfind("vorel:", 0) == 0;
}

// The rows of one key. The type test keeps texts and numbers apart where the
// column's integer affinity would turn the text '7' into the number 7.
std::string keyMatch(const std::string& column) {
  const std::string name = quoted(column);
  // With the text '7' bound against an integer column holding 7, the equality holds after
  // conversion, but typeof gives 'integer' on one side and 'text' on the other, so the row does
  // not match. Both uses of ?1 refer to the same single bound value.
  return name + " = ?1 AND (typeof(" + name + ") = 'text') = (typeof(?1) = 'text')";
}

// NULL where a value is bound.
const StoredValue kNoValue;

// The result points into the caller's list, so it lasts only as long as that list is unchanged. If
// a name occurs twice, the first one wins.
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

StoredValue StoredValue::fromString(std::string s) {
  StoredValue v;
  v.kind = kString;
  v.text = std::move(s);
  return v;
}

// The JSON is kept as given, without parsing or checking it; json() later hands back the same
// text.
StoredValue StoredValue::fromEncoded(std::string json) {
  StoredValue v;
  v.kind = kEncoded;
  v.text = std::move(json);
  return v;
}

// NaN fails the comparison with itself, and infinity fails the range test. The limit also keeps
// the casts to int64_t in boundValue and json() within range.
bool StoredValue::isWholeNumber() const {
  return kind == kNumber && std::trunc(number) == number && std::fabs(number) <= kLargestExactInteger;
}

// Strings are escaped and quoted by the writer, while encoded values are returned untouched,
// because they are JSON already and quoting them would turn them into strings.
std::string StoredValue::json() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  switch (kind) {
    case kNumber:
      // Whole numbers without a fraction, as a script writes them.
      if (isWholeNumber()) {
        writer.Int64(static_cast<int64_t>(number));
      } else {
        writer.Double(number);
      }
      break;
    case kString:
      writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      break;
    case kEncoded:
      return text;
    case kNone:
      writer.Null();
      break;
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string indexedDBPath(const std::string& workFolder, const std::string& name) {
  // The name must be a single file name, so that it stays inside the databases folder. The
  // explicit length 3 makes the NUL part of the refused set; without it the set would end before
  // that character.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    return std::string();
  }
  std::string folder = workFolder;
  if (folder.empty()) return std::string();
  if (folder.back() != '/') folder += '/';
  folder += "databases/";
  // The folder is made on first use. An empty result tells the caller that there is no usable
  // path, whether the name, the work folder or the creation was at fault.
  if (!directoryExists(folder) && !makeDirectories(folder)) return std::string();
  return folder + name;
}

// Orders by unsigned bytes, and a key that is a prefix of another comes first: "ab" sorts before
// "abc", and "b" after both. The result is exactly -1, 0 or 1.
int compareIndexedDBKeys(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

ScriptClassSlot indexedDBScriptClass;

void IndexedDB::createJSObject(JSContextRef ctx) { indexedDBScriptClass.wrap(ctx, this); }

// The handle goes back through databases_ and is not closed with SQLite directly. Clearing it
// makes a second close do nothing and makes later calls that test the handle fail.
void IndexedDB::close() {
  if (!handle_) return;
  databases_->close(handle_);
  handle_ = nullptr;
}

bool IndexedDB::createObjectStore(const std::string& store, const std::optional<std::string>& keyPath,
                                  bool autoIncrement) {
  if (!handle_ || store.empty() || isOwnTable(store)) return false;
  // Without a key path the column is still called "id", but NULL is recorded for it, so
  // declaredKeyPath can tell this store from one that declared "id" itself.
  const std::string column = keyPath ? *keyPath : std::string("id");
  StoredValue name = StoredValue::fromString(store);
  StoredValue path = keyPath ? StoredValue::fromString(*keyPath) : StoredValue();
  // The table and its key path record belong together, so both are made inside one savepoint. A
  // store that exists already makes the first statement fail, and its record is then left alone.
  return inSavepoint(handle_, "store", [&] {
    // INTEGER PRIMARY KEY makes the column the row id, which generatesKeys looks for. Otherwise
    // the column has no declared type, so a text key '7' and a number key 7 are stored as they
    // are.
    return SqliteHelper::exec(handle_, "CREATE TABLE " + quoted(store) + " (" + quoted(column) +
                                           (autoIncrement ? " INTEGER PRIMARY KEY AUTOINCREMENT)" : " PRIMARY KEY)")) &&
           SqliteHelper::exec(handle_, "CREATE TABLE IF NOT EXISTS " + quoted(kStoresTable) +
                                           " (name TEXT PRIMARY KEY, keyPath TEXT)") &&
           runBound(handle_, "INSERT OR REPLACE INTO " + quoted(kStoresTable) + " VALUES (?, ?)",
                    {&name, keyPath ? &path : &kNoValue});
  });
}

bool IndexedDB::deleteObjectStore(const std::string& store) {
  if (!storeExists(store)) return false;
  const StoredValue name = StoredValue::fromString(store);
  // The runtime's tables exist only once something has been recorded in them, hence the checks.
  // The result depends on the DROP alone, which also removes the store's indexes.
  if (hasStoresTable()) runBound(handle_, "DELETE FROM " + quoted(kStoresTable) + " WHERE name = ?", {&name});
  if (hasTable(kMultiEntryTable)) runBound(handle_, "DELETE FROM " + quoted(kMultiEntryTable) + " WHERE store = ?", {&name});
  return SqliteHelper::exec(handle_, "DROP TABLE " + quoted(store));
}

// The runtime's own tables count as missing, so deleteObjectStore, clear and createIndex refuse to
// touch them. Without a handle the query gives no rows and the answer is false.
bool IndexedDB::storeExists(const std::string& store) {
  return !isOwnTable(store) &&
         !textColumn(handle_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1", {store}).empty();
}

std::vector<std::string> IndexedDB::storeNames() {
  std::vector<std::string> names;
  for (std::string& name : textColumn(handle_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {})) {
    if (!isOwnTable(name)) names.push_back(std::move(name));
  }
  return names;
}

bool IndexedDB::hasStoresTable() { return hasTable(kStoresTable); }

bool IndexedDB::hasTable(const char* table) {
  return !textColumn(handle_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}).empty();
}

// Gives nothing for a store recorded without a key path, and the recorded path for one that has
// it. A store with no record, or a database without the record table, falls back to the table's
// key column.
std::optional<std::string> IndexedDB::declaredKeyPath(const std::string& store) {
  if (hasStoresTable()) {
    SqliteStatement statement(handle_, "SELECT keyPath FROM " + quoted(kStoresTable) + " WHERE name = ?1");
    if (statement && statement.bindText(1, store) && statement.step() == SQLITE_ROW) {
      if (statement.columnIsNull(0)) return std::nullopt;
      return std::string(statement.columnText(0).c_str());
    }
  }
  return keyPath(store);
}

bool IndexedDB::begin() {
  // The transaction that lockForUpgrade left open is taken over here instead of starting a second
  // one. Clearing the flag marks it as taken, so endUntakenUpgrade will leave it alone.
  if (heldForUpgrade_ && inTransaction_) {
    heldForUpgrade_ = false;
    return true;
  }
  if (!handle_ || inTransaction_) return false;
  lastFailure_ = Failure::kNone;
  // IMMEDIATE: the write lock now, so that two programs' transactions take
  // turns instead of one failing when it first writes.
  inTransaction_ = SqliteHelper::exec(handle_, "BEGIN IMMEDIATE");
  if (!inTransaction_) lastFailure_ = failureOf(sqlite3_errcode(handle_));
  return inTransaction_;
}

// The stored version is read only after begin holds the write lock, so no other program can change
// it between the check and the upgrade. With 1 stored and 2 asked for, the transaction stays open
// for the next begin; with 2 stored it is rolled back, and the call still returns true with
// upgrade false.
bool IndexedDB::lockForUpgrade(int64_t version, int64_t* stored, bool* upgrade) {
  *upgrade = false;
  if (!begin()) return false;
  *stored = SqliteHelper::getUserVersion(handle_);
  if (*stored < version) {
    *upgrade = true;
    heldForUpgrade_ = true;
    return true;
  }
  rollback();  // another program upgraded it meanwhile: nothing to do
  return true;
}

// Ends an upgrade transaction that no begin took over, which would otherwise keep the write lock.
// Once begin has taken it, the flag is clear and this does nothing.
void IndexedDB::endUntakenUpgrade() {
  if (heldForUpgrade_) commit();
}

bool IndexedDB::commit() {
  heldForUpgrade_ = false;
  if (!inTransaction_) return false;
  lastFailure_ = Failure::kNone;
  // SQLite may have undone the transaction already (a full disk while a
  // write spilled to the file): what followed it was not part of it.
  const bool lost = transactionLost();
  // The loss must be tested before this line, since transactionLost answers false once the flag is
  // down.
  inTransaction_ = false;
  if (!lost && SqliteHelper::exec(handle_, "COMMIT")) return true;
  lastFailure_ = lost ? Failure::kFull : failureOf(sqlite3_errcode(handle_));
  // A COMMIT that fails, for example because the database is busy, can leave the transaction open;
  // this ends it, so that the connection agrees with the cleared flag and a later begin can work.
  SqliteHelper::exec(handle_, "ROLLBACK");
  return false;
}

void IndexedDB::limitSize(sqlite3* handle, int64_t bytes) {
  if (!handle || bytes <= 0) return;
  int64_t pageSize = 0;
  SqliteHelper::exec(handle, "PRAGMA page_size", [](void* out, int count, char** values, char**) {
    if (count > 0 && values[0]) *static_cast<int64_t*>(out) = std::strtoll(values[0], nullptr, 10);
    return 0;
  }, &pageSize);
  if (pageSize <= 0) return;
  // SQLite keeps a file's own page count when the bound is lower.
  const int64_t pages = std::max<int64_t>(1, bytes / pageSize);
  SqliteHelper::exec(handle, "PRAGMA max_page_count = " + std::to_string(pages));
}

// SQLite leaves autocommit mode at BEGIN and returns to it when a transaction ends. Autocommit on
// while the flag still says "in a transaction" therefore means that SQLite rolled it back by
// itself.
bool IndexedDB::transactionLost() const { return inTransaction_ && handle_ && sqlite3_get_autocommit(handle_); }

IndexedDB::Failure IndexedDB::failureOf(int sqliteResult) {
  // The low byte is the primary result code; extended codes add detail above it.
  // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, which is SQLITE_CONSTRAINT.
  switch (sqliteResult & 0xff) {
    case SQLITE_CONSTRAINT:
      return Failure::kConstraint;
    case SQLITE_FULL:
      return Failure::kFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Failure::kBusy;
    default:
      return Failure::kData;
  }
}

bool IndexedDB::setVersion(int64_t version) {
  return version >= 0 && SqliteHelper::exec(handle_, "PRAGMA user_version = " + std::to_string(version));
}

// Both flags are cleared even if the ROLLBACK fails, for instance because SQLite has already
// undone the transaction.
bool IndexedDB::rollback() {
  heldForUpgrade_ = false;
  if (!inTransaction_) return false;
  inTransaction_ = false;
  return SqliteHelper::exec(handle_, "ROLLBACK");
}

// A value that is not stored gets no column, matching writeRow, which leaves such values out of
// the insert.
void IndexedDB::addMissingColumns(const std::string& store, const StoredProperties& properties) {
  for (const auto& [name, value] : properties) {
    if (value.stored() && !SqliteHelper::columnExists(handle_, store, name)) {
      SqliteHelper::addColumn(handle_, store, name);
    }
  }
}

// Shared by add and put. The refusals come first, then the missing columns, then the insert, so a
// refused row leaves the table's columns unchanged.
bool IndexedDB::writeRow(const std::string& store, const StoredProperties& properties, bool replace,
                         std::string* key) {
  // Set ahead of the checks, so that the early returns below report kData unless they say
  // otherwise.
  lastFailure_ = Failure::kData;
  if (!handle_) return false;
  // After SQLite has undone the transaction, a further write would be committed on its own,
  // outside the work the script believes it belongs to.
  if (transactionLost()) {
    lastFailure_ = Failure::kFull;
    return false;
  }
  std::string columns;
  std::string places;
  std::vector<const StoredValue*> values;
  for (const auto& [name, value] : properties) {
    // Names, placeholders and values grow together, which keeps the n-th "?" paired with the n-th
    // value. For a = 1, b not stored and c = 'x' this gives columns a,c and places ?,? with two
    // values.
    if (!value.stored()) continue;
    if (!values.empty()) {
      columns += ",";
      places += ",";
    }
    columns += quoted(name);
    places += "?";
    values.push_back(&value);
  }
  if (values.empty()) return false;
  const std::string keyColumn = SqliteHelper::getKeyColumn(handle_, store);
  const StoredValue* own = findProperty(properties, keyColumn);
  // A key property that is present but no valid key is an error, even in a store that could
  // generate one.
  if (own && !own->isKey()) return false;
  const bool generated = generatesKeys(store, keyColumn);
  // A row needs a key: its own, or one the store generates.
  if (!own && !generated) return false;
  if (own && generated && !own->isWholeNumber()) {
    // The integer key column would turn '7' into 7 and refuses 'a' or 2.5:
    // refused here, so that no key is ever stored changed.
    logMessage(LOG_WARNING, "indexedDB: store %s takes whole-number keys only", store.c_str());
    return false;
  }
  addMissingColumns(store, properties);
  const std::string insert = "INSERT INTO " + quoted(store) + " (" + columns + ") VALUES (" + places + ");";
  int failure = SQLITE_OK;
  // An add, or a put whose key is to be generated, has no old row to remove. A key already in use
  // then fails in the insert as a constraint error.
  if (!replace || !own) {
    if (!runBound(handle_, insert, values, nullptr, nullptr, &failure)) {
      lastFailure_ = failureOf(failure);
      return false;
    }
  } else {
    // Not INSERT OR REPLACE: that would also delete any other row a unique
    // index finds in the way. The old row goes only when the new one is in.
    const bool ok = inSavepoint(handle_, "put", [&] {
      return runBound(handle_, "DELETE FROM " + quoted(store) + " WHERE " + keyMatch(keyColumn), {own}) &&
             runBound(handle_, insert, values, nullptr, nullptr, &failure);
    });
    if (!ok) {
      lastFailure_ = failureOf(failure);
      return false;
    }
  }
  lastFailure_ = Failure::kNone;
  // The key is returned as JSON text: a string key comes back in quotes, and a generated one as
  // the digits of the row id. The row id must be read before another insert on this connection
  // changes it.
  if (key) *key = own ? own->json() : std::to_string(sqlite3_last_insert_rowid(handle_));
  return true;
}

bool IndexedDB::generatesKeys(const std::string& store) {
  return handle_ && generatesKeys(store, SqliteHelper::getKeyColumn(handle_, store));
}

bool IndexedDB::generatesKeys(const std::string& store, const std::string& keyColumn) {
  // An integer primary key is the row id, which SQLite fills in.
  SqliteStatement statement(handle_, "SELECT type FROM pragma_table_info(?1) WHERE pk = 1 AND name = ?2");
  if (!statement || !statement.bindText(1, store) || !statement.bindText(2, keyColumn)) return false;
  // The declared type must be exactly INTEGER, in either letter case; SQLite does not treat a
  // primary key declared INT as the row id.
  return statement.step() == SQLITE_ROW && strcasecmp(statement.columnText(0).c_str(), "INTEGER") == 0;
}

bool IndexedDB::add(const std::string& store, const StoredProperties& properties, std::string* key) {
  return writeRow(store, properties, false, key);
}

bool IndexedDB::put(const std::string& store, const StoredProperties& properties, std::string* key) {
  return writeRow(store, properties, true, key);
}

// Stores a whole value as one encoded blob in its own column instead of spreading properties over
// columns. Without a key the row holds just that blob, and writeRow accepts it only if the store
// generates keys.
bool IndexedDB::putValue(const std::string& store, const StoredValue* key, const StoredValue& wholeValue,
                         bool replace, std::string* keyOut) {
  if (!handle_ || wholeValue.kind != StoredValue::kEncoded) return false;
  if (key && !key->isKey()) return false;
  StoredProperties row;
  if (key) row.emplace_back(SqliteHelper::getKeyColumn(handle_, store), *key);
  row.emplace_back(kValueColumn, wholeValue);
  return writeRow(store, row, replace, keyOut);
}

// Finding no row is still success: the row text is then empty, and false means that the query or
// the key was bad. The column is the caller's choice, and if several rows match, only one is
// returned.
bool IndexedDB::get(const std::string& store, const std::string& keyColumn, const StoredValue& key,
                    std::string* row) {
  if (!handle_ || !key.isKey()) return false;
  std::string rows;
  if (!runBound(handle_, "SELECT * FROM " + quoted(store) + " WHERE " + keyMatch(keyColumn) + " LIMIT 1", {&key},
                &rows)) {
    return false;
  }
  if (row) *row = std::move(rows);
  return true;
}

bool IndexedDB::remove(const std::string& store, const StoredValue& key) {
  if (!handle_ || !key.isKey()) return false;
  const std::string column = SqliteHelper::getKeyColumn(handle_, store);
  // Also true when no row had the key, since a DELETE that matches nothing completes normally.
  return runBound(handle_, "DELETE FROM " + quoted(store) + " WHERE " + keyMatch(column), {&key});
}

// Without a key all rows are counted. The caller's number is written only on success.
bool IndexedDB::count(const std::string& store, const StoredValue* key, int64_t* count) {
  if (!handle_ || store.empty() || (key && !key->isKey())) return false;
  std::string sql = "SELECT COUNT(*) FROM " + quoted(store);
  std::vector<const StoredValue*> values;
  if (key) {
    sql += " WHERE " + keyMatch(SqliteHelper::getKeyColumn(handle_, store));
    values.push_back(key);
  }
  int64_t n = 0;
  if (!runBound(handle_, sql, values, nullptr, &n)) return false;
  if (count) *count = n;
  return true;
}

bool IndexedDB::clear(const std::string& store) {
  return storeExists(store) && SqliteHelper::exec(handle_, "DELETE FROM " + quoted(store));
}

std::string IndexedDB::keyPath(const std::string& store) { return SqliteHelper::getKeyColumn(handle_, store); }

bool IndexedDB::createIndex(const std::string& store, const std::string& index, const std::string& column,
                            bool unique, bool multiEntry) {
  if (store.empty() || !storeExists(store)) return false;
  // SQLite can index only a column that exists, and a store gets its columns from the rows written
  // so far, so an index made on an empty store has to add the column itself.
  if (!column.empty() && !SqliteHelper::columnExists(handle_, store, column)) {
    SqliteHelper::addColumn(handle_, store, column);
  }
  // A multiEntry index is made without UNIQUE, because SQLite would compare whole arrays and not
  // their entries. The wish for uniqueness is recorded below and given back by indexInfo.
  if (!SqliteHelper::exec(handle_, std::string("CREATE ") + (unique && !multiEntry ? "UNIQUE " : "") + "INDEX " +
                                       quoted(index) + " ON " + quoted(store) + " (" + quoted(column) + ")")) {
    return false;
  }
  if (!multiEntry) return true;
  const StoredValue storeName = StoredValue::fromString(store);
  const StoredValue indexName = StoredValue::fromString(index);
  const StoredValue isUnique = StoredValue::fromNumber(unique ? 1 : 0);
  // The index name is the primary key, so recording the same name again replaces the old entry.
  return SqliteHelper::exec(handle_, "CREATE TABLE IF NOT EXISTS " + quoted(kMultiEntryTable) +
                                         " (store TEXT, name TEXT PRIMARY KEY, isUnique INTEGER)") &&
         runBound(handle_, "INSERT OR REPLACE INTO " + quoted(kMultiEntryTable) + " VALUES (?, ?, ?)",
                  {&storeName, &indexName, &isUnique});
}

bool IndexedDB::deleteIndex(const std::string& index) {
  const StoredValue name = StoredValue::fromString(index);
  // The record goes along with the index; left behind, it would make a later plain index of that
  // name look multiEntry. Its result is ignored, and the DROP decides the answer.
  if (hasTable(kMultiEntryTable)) runBound(handle_, "DELETE FROM " + quoted(kMultiEntryTable) + " WHERE name = ?", {&name});
  return SqliteHelper::exec(handle_, "DROP INDEX " + quoted(index));
}

std::vector<std::string> IndexedDB::indexNames(const std::string& store) {
  // Indexes SQLite makes itself for a primary key are named sqlite_autoindex_*.
  std::vector<std::string> names;
  // Origin 'c' marks indexes made by CREATE INDEX, which leaves out the ones SQLite builds for key
  // constraints.
  for (std::string& name :
       textColumn(handle_, "SELECT name FROM pragma_index_list(?1) WHERE origin = 'c' ORDER BY name", {store})) {
    names.push_back(std::move(name));
  }
  return names;
}

bool IndexedDB::indexInfo(const std::string& store, const std::string& index, std::string* column, bool* unique,
                          bool* multiEntry) {
  const std::vector<std::string> found =
      textColumn(handle_, "SELECT \"unique\" FROM pragma_index_list(?1) WHERE origin = 'c' AND name = ?2", {store, index});
  if (found.empty()) return false;
  // A multiEntry index keeps its uniqueness beside it (SQLite's index of
  // its arrays cannot check it).
  const std::vector<std::string> multi =
      hasTable(kMultiEntryTable)
          ? textColumn(handle_, "SELECT isUnique FROM " + quoted(kMultiEntryTable) + " WHERE name = ?1", {index})
          : std::vector<std::string>();
  if (multiEntry) *multiEntry = !multi.empty();
  // textColumn returns integers as text, hence the comparison with "1". For a multiEntry index the
  // recorded flag decides, since the SQLite index itself is never unique.
  if (unique) *unique = (multi.empty() ? found.front() : multi.front()) == "1";
  if (column) {
    const std::vector<std::string> columns = textColumn(handle_, "SELECT name FROM pragma_index_info(?1)", {index});
    *column = columns.size() == 1 ? columns.front() : std::string();
  }
  return true;
}

bool IndexedDB::openKeyCursor(const std::string& store, const std::string& column, std::string* rows) {
  // An empty column name selects whole rows. Any other name is quoted, while the "*" must stay
  // unquoted to keep its meaning.
  return selectInKeyOrder(store, column.empty() ? std::string("*") : quoted(column), rows);
}

bool IndexedDB::openCursor(const std::string& store, std::string* rows) { return selectInKeyOrder(store, "*", rows); }

// Builds a JSON array in the order of the key column, in which SQLite places numbers before texts.
// An empty store gives "[]", and on failure the caller's text is left as it was.
bool IndexedDB::selectInKeyOrder(const std::string& store, const std::string& columns, std::string* rows) {
  if (!handle_ || store.empty()) return false;
  const std::string sql = "SELECT " + columns + " FROM " + quoted(store) + " ORDER BY " +
                          quoted(SqliteHelper::getKeyColumn(handle_, store));
  std::string list = "[";
  if (!runBound(handle_, sql, {}, &list)) return false;
  list.push_back(']');
  if (rows) *rows = std::move(list);
  return true;
}

}  // namespace vorel
