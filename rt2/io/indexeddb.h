#pragma once
// The native base of the scripts' indexedDB: one SQLite file per database
// under "databases/" in the work folder, one table per object store, one
// row per stored object with a column per property. Strings are stored as
// text and finite numbers as numbers; every other value (booleans, null,
// nested objects and arrays, dates, non-finite numbers) as a blob holding
// its JSON form (see the binding), so that each reads back as it was
// stored. A property a row does not have is NULL and reads as absent.
//
// Every value and key reaches SQLite as a bound parameter, and store, index
// and column names are quoted as identifiers, so no text from a script
// changes what a statement does; texts are stored exactly as given.
//
// Main thread only; statements run at once. The script class that delivers
// results in a later frame is in rt2/bindings.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rt2/core/core_object.h"
#include "rt2/core/script_class_slot.h"

struct sqlite3;

namespace vorel {

// A stored property value or a key.
struct StoredValue {
  enum Kind { kNone, kNumber, kString, kEncoded };
  Kind kind = kNone;
  double number = 0;
  std::string text;  // a string, or the JSON form of an encoded value

  static StoredValue fromNumber(double x);
  static StoredValue fromString(std::string s);
  static StoredValue fromEncoded(std::string json);
  bool stored() const { return kind != kNone; }
  // Strings and numbers are keys; encoded values are not.
  bool isKey() const { return kind == kNumber || kind == kString; }
  // The value as JSON (a string quoted and escaped).
  std::string json() const;
};
using StoredProperties = std::vector<std::pair<std::string, StoredValue>>;

// The file of a database: the work folder + "databases/" + name. "" for a
// name that would name a file elsewhere (empty, ".", "..", or holding '/',
// '\' or NUL) or when there is no work folder.
std::string indexedDBPath(const std::string& name);

// -1, 0 or 1: the texts compared byte by byte (a prefix sorts first).
int compareIndexedDBKeys(const std::string& a, const std::string& b);

// The database behind one open connection. Its script wrapper is made when
// the object is first handed to a script.
class IndexedDB : public CoreObject {
 public:
  explicit IndexedDB(sqlite3* handle) : handle_(handle) {}
  // The connection stays open: scripts close it, or the runtime's stop.
  ~IndexedDB() override = default;
  void createJSObject(JSContextRef ctx) override;

  sqlite3* handle() const { return handle_; }
  // SqliteHelper::close; every later operation fails.
  void close();

  // Each answers whether its statement ran.
  // With autoIncrement the key column is an integer key the store fills
  // in (1, 2, 3, ...) for rows added without one.
  bool createObjectStore(const std::string& store, const std::string& keyPath, bool autoIncrement = false);
  bool deleteObjectStore(const std::string& store);
  bool storeExists(const std::string& store);
  // Adds the missing columns, then inserts the stored properties. False
  // when nothing was stored or the insert failed (a key that exists).
  // *key receives the row's key as JSON: the key property's, or the one
  // the store generated (autoIncrement).
  bool add(const std::string& store, const StoredProperties& properties, std::string* key = nullptr);
  // The same, replacing a row of the same key whole: the stored object
  // afterwards is exactly the one put.
  bool put(const std::string& store, const StoredProperties& properties, std::string* key = nullptr);
  // The row whose key column equals the key, as row JSON ("" when none).
  bool get(const std::string& store, const std::string& keyColumn, const StoredValue& key, std::string* row);
  bool remove(const std::string& store, const StoredValue& key);
  bool count(const std::string& store, const std::string& keyText, int64_t* count);
  // Drops the store's table: later adds fail until it is made again.
  bool clear(const std::string& store);
  std::string keyPath(const std::string& store);
  bool createIndex(const std::string& store, const std::string& index, const std::string& column, bool unique);
  bool deleteIndex(const std::string& index);
  // The column of every row / every row, as a row list "[...]".
  bool openKeyCursor(const std::string& store, const std::string& column, std::string* rows);
  bool openCursor(const std::string& store, std::string* rows);

 private:
  void addMissingColumns(const std::string& store, const StoredProperties& properties);
  // The store fills in keys itself (made with autoIncrement).
  bool generatesKeys(const std::string& store, const std::string& keyColumn);
  bool insert(const char* verb, const std::string& store, const StoredProperties& properties, std::string* key);

  sqlite3* handle_;
};

// The script class of database objects (made once by the bindings).
extern ScriptClassSlot indexedDBScriptClass;

}  // namespace vorel
