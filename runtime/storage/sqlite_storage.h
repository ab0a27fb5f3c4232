#pragma once
// localStorage in a SQLite file with one table,
// data(key TEXT PRIMARY KEY, value TEXT). Keys and values reach SQLite as
// bound text values, so no character in them can change a statement.
// A file that cannot be opened leaves the back end without a connection:
// nothing is stored and every key is missing. Main thread only.

#include <string>

#include "runtime/storage/local_storage.h"
#include "runtime/storage/sqlite_connection.h"

namespace vorel {

class SqliteStorage : public LocalStorageBackend {
 public:
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  // {"limitSize":10240,"currentSize":<file KiB>,"keys":[...]}; "" without
  // a connection.
  std::string getItemKeyList() override;
  bool setItem(const std::string& key, const std::string& value) override;
  std::string getItem(const std::string& key, bool* missing) override;
  bool removeItem(const std::string& key) override;
  bool clear() override;
  int64_t storedItemBytes() override;

  // Runs a statement that takes no values; false (logged) when it failed.
  bool execSql(const char* sql);

  bool isOpen() const { return connection_.isOpen(); }
  const std::string& path() const { return path_; }

 private:
  // Runs one statement with the texts bound to its parameters in order.
  bool runBound(const char* sql, const std::string* first, const std::string* second);

  std::string path_;
  SqliteConnection connection_;
};

}  // namespace vorel
