#include "runtime/storage/open_databases.h"

#include <sqlite3.h>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/storage/indexeddb.h"
#include "runtime/storage/sqlite_connection.h"

namespace vorel {

std::shared_ptr<OpenDatabases> OpenDatabases::of(NativeContext& context) {
  if (!context.databases) context.databases = std::make_shared<OpenDatabases>();
  return context.databases;
}

bool OpenDatabases::open(const std::string& path, sqlite3** handle) {
  sqlite3* db = nullptr;
  SqliteOpenOptions options;
  // Another player of the same game may hold the file: statements wait
  // their turn, bounded.
  options.busyTimeoutMs = IndexedDB::kLockWaitMs;
  int rc = openSqliteFile(path, options, &db);
  add(db);
  if (handle) {
    *handle = db;
  } else if (db) {
    close(db);  // nobody could ever close it
  }
  return rc == SQLITE_OK;
}

void OpenDatabases::close(sqlite3* handle) {
  if (!handle || handles_.erase(handle) == 0) return;
  sqlite3_close_v2(handle);
}

void OpenDatabases::closeAll() {
  std::unordered_set<sqlite3*> handles;
  handles.swap(handles_);
  for (sqlite3* db : handles) {
    // close_v2 defers the close until unfinalised statements are gone, so a
    // handle still in use is never left half closed.
    int rc = sqlite3_close_v2(db);
    if (rc != SQLITE_OK) logMessage(LOG_ERROR, "sqlite: close failed (%d)", rc);
  }
}

void OpenDatabases::add(sqlite3* handle) {
  if (handle) handles_.insert(handle);
}

}  // namespace vorel
