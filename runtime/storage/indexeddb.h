#pragma once
// The native base of the scripts' indexedDB: one SQLite file per database
// under "databases/" in the work folder, one table per object store, one
// row per stored object with a column per property. Strings are stored as
// text and finite numbers as numbers; every other value (booleans, null,
// nested objects and arrays, dates, non-finite numbers) as a blob holding
// its JSON form (see the binding), so that each reads back as it was
// stored. A property a row does not have is NULL and reads as absent.
//
// A value that is not an object with its key inside (a number, a text, an
// array, null, an object stored under a key of its own) is kept whole: its
// row holds the key and, in the column kValueColumn, the value's JSON form
// wrapped as ["v", value]. No property of an object is ever stored in that
// form, so the two kinds of row cannot be mistaken for each other, and
// databases written before whole values existed read back as they were.
//
// Keys are texts and numbers, and a text is never the same key as a
// number ('7' and 7 are two records), also in a store whose key column is
// an integer one (stores that generate keys).
//
// A store made without a key path (keys given beside the values, or
// generated) has the key column "id" like one whose key path is "id"; the
// table kStoresTable tells them apart: one row per store made here, its
// key path, or NULL for none. A store without a row there (made by an
// earlier version) reports its key column as its key path, as it always
// did, so its rows keep reading back with their keys inside.
//
// Every value and key reaches SQLite as a bound parameter, and store, index
// and column names are quoted as identifiers, so no text from a script
// changes what a statement does; texts are stored exactly as given.
//
// Main thread only; statements run at once. The script class that delivers
// results in a later frame is in runtime/bindings.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/core/script_class_slot.h"

struct sqlite3;

namespace vorel {

class OpenDatabases;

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
  // A number without a fraction that a double keeps exactly.
  bool isWholeNumber() const;
  // The value as JSON (a string quoted and escaped).
  std::string json() const;
};
using StoredProperties = std::vector<std::pair<std::string, StoredValue>>;

// The file of a database: the work folder + "databases/" + name. "" for a
// name that would name a file elsewhere (empty, ".", "..", or holding '/',
// '\' or NUL) or when there is no work folder.
std::string indexedDBPath(const std::string& workFolder, const std::string& name);

// -1, 0 or 1: the texts compared byte by byte (a prefix sorts first).
int compareIndexedDBKeys(const std::string& a, const std::string& b);

// The database behind one open connection. Its script wrapper is made when
// the object is first handed to a script.
class IndexedDB : public CoreObject {
 public:
  // The column of a whole value's row.
  static constexpr const char* kValueColumn = "vorel:value";
  // The key path of each store: name, keyPath (NULL: none).
  static constexpr const char* kStoresTable = "vorel:stores";
  // The multiEntry indexes: store, name, isUnique (an index not listed is
  // not one).
  static constexpr const char* kMultiEntryTable = "vorel:multiEntry";

  // How the last failed write, begin or commit failed (kFull: the disk is
  // full; kBusy: another connection, as another player of the game, held
  // the database past the lock wait).
  enum class Failure { kNone, kConstraint, kData, kFull, kBusy };
  // How long a statement waits for another connection's lock on the file.
  static constexpr int kLockWaitMs = 5000;

  // Holds the database file of the connection to `bytes` (SQLite pages):
  // a write past it fails as on a full disk (QuotaExceededError). A file
  // an earlier version let grow larger stays readable, and takes in what
  // fits in the room its deletions make.
  static void limitSize(sqlite3* handle, int64_t bytes);

  // A connection of the run's open databases, which it was opened in.
  IndexedDB(std::shared_ptr<OpenDatabases> databases, sqlite3* handle)
      : databases_(std::move(databases)), handle_(handle) {}
  // The connection stays open: scripts close it, or the runtime's stop.
  ~IndexedDB() override = default;
  void createJSObject(JSContextRef ctx) override;

  sqlite3* handle() const { return handle_; }
  // Closes the connection (unless the run's stop did); every later
  // operation fails.
  void close();

  // Each answers whether its statement ran.
  // With autoIncrement the key column is an integer key the store fills
  // in (1, 2, 3, ...) for rows added without one. SQLite keeps the last
  // key given in the file, so numbering goes on after a restart and never
  // reuses the key of a deleted row; a larger whole-number key given by a
  // script moves it on.
  // No key path (nullopt): values are kept whole beside their keys.
  bool createObjectStore(const std::string& store, const std::optional<std::string>& keyPath,
                         bool autoIncrement = false);
  bool deleteObjectStore(const std::string& store);
  bool storeExists(const std::string& store);
  // The stores, by name (the runtime's own table left out).
  std::vector<std::string> storeNames();
  // The key path a store was made with; nullopt for none. A store made by
  // an earlier version: its key column.
  std::optional<std::string> declaredKeyPath(const std::string& store);
  // Writes that belong together: begin, then commit or roll back. Nested
  // begins are refused. Begin takes the file's write lock at once, waiting
  // its turn behind another connection's transaction (kLockWaitMs at most;
  // then it fails with kBusy). A commit that fails (lastFailure() says why)
  // or finds the transaction already undone by SQLite keeps none of it; a
  // write after SQLite undid the transaction is refused.
  bool begin();
  // The open's upgrade: with the write lock held (begun), whether the
  // stored version is still below `version`, read under the lock; then the
  // transaction is kept for the upgrade's own begin to take over, else it
  // is ended. *stored receives the version. False (with *stored unread)
  // when the lock did not come.
  bool lockForUpgrade(int64_t version, int64_t* stored, bool* upgrade);
  // After the open's answers: an upgrade transaction no begin took over
  // (a caller that wrote without one) is committed, so the lock goes.
  void endUntakenUpgrade();
  bool commit();
  bool rollback();
  bool inTransaction() const { return inTransaction_; }
  // The database's version (also 0, which SqliteHelper::setUserVersion
  // leaves alone): an undone upgrade puts the old one back.
  bool setVersion(int64_t version);
  Failure lastFailure() const { return lastFailure_; }
  // Adds the missing columns, then inserts the stored properties. False
  // when nothing was stored or the insert failed (a key that exists).
  // *key receives the row's key as JSON: the key property's, or the one
  // the store generated (autoIncrement).
  bool add(const std::string& store, const StoredProperties& properties, std::string* key = nullptr);
  // The same, replacing a row of the same key whole: the stored object
  // afterwards is exactly the one put. A put that fails (a unique index
  // refusing the new row) leaves the old row as it was.
  bool put(const std::string& store, const StoredProperties& properties, std::string* key = nullptr);
  // A whole value (the JSON form ["v", value]) under the key given, or
  // under one the store generates when key is null; with replace, a row
  // of that key is replaced as put does.
  bool putValue(const std::string& store, const StoredValue* key, const StoredValue& wholeValue, bool replace,
                std::string* keyOut = nullptr);
  // The row whose key column equals the key, as row JSON ("" when none).
  bool get(const std::string& store, const std::string& keyColumn, const StoredValue& key, std::string* row);
  bool remove(const std::string& store, const StoredValue& key);
  // The rows whose key equals *key; every row without a key.
  bool count(const std::string& store, const StoredValue* key, int64_t* count);
  // Empties the store; the store, its indexes and its key numbering stay.
  bool clear(const std::string& store);
  std::string keyPath(const std::string& store);
  // Made with autoIncrement (its key column is an integer one).
  bool generatesKeys(const std::string& store);
  // Adds the column first, so that the index is one of the column. A
  // multiEntry index (its values are arrays, each element a key the
  // scripts index) is recorded in kMultiEntryTable; SQLite does not check
  // its uniqueness.
  bool createIndex(const std::string& store, const std::string& index, const std::string& column, bool unique,
                   bool multiEntry = false);
  bool deleteIndex(const std::string& index);
  // The indexes of a store, by name.
  std::vector<std::string> indexNames(const std::string& store);
  // The column of a store's index and whether it is unique; false when the
  // store has no such index. An index made before its column existed (by
  // an earlier version) names no column: *column is "" then.
  bool indexInfo(const std::string& store, const std::string& index, std::string* column, bool* unique,
                 bool* multiEntry = nullptr);
  // The column of every row / every row, as a row list "[...]", in key
  // order: numbers before texts, numbers by value, texts by their bytes.
  bool openKeyCursor(const std::string& store, const std::string& column, std::string* rows);
  bool openCursor(const std::string& store, std::string* rows);

 private:
  void addMissingColumns(const std::string& store, const StoredProperties& properties);
  // The store fills in keys itself (made with autoIncrement).
  bool generatesKeys(const std::string& store, const std::string& keyColumn);
  bool selectInKeyOrder(const std::string& store, const std::string& columns, std::string* rows);
  // Inserts the row, or replaces the row of the same key (replace).
  bool writeRow(const std::string& store, const StoredProperties& properties, bool replace, std::string* key);
  bool hasStoresTable();
  bool hasTable(const char* table);
  bool transactionLost() const;
  static Failure failureOf(int sqliteResult);

  std::shared_ptr<OpenDatabases> databases_;
  sqlite3* handle_;
  bool inTransaction_ = false;
  bool heldForUpgrade_ = false;  // begun by lockForUpgrade, for the next begin
  Failure lastFailure_ = Failure::kNone;
};

// The script class of database objects (made once by the bindings).
extern ScriptClassSlot indexedDBScriptClass;

}  // namespace vorel
