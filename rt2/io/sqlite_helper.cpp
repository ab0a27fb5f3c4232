#include "rt2/io/sqlite_helper.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "rt2/core/log.h"

namespace vorel {

namespace {
std::vector<sqlite3*>& handles() {
  static auto* list = new std::vector<sqlite3*>();
  return *list;
}
}  // namespace

void SqliteHelper::registerHandle(sqlite3* db) {
  if (!db) return;
  auto& list = handles();
  if (std::find(list.begin(), list.end(), db) == list.end()) list.push_back(db);
}

void SqliteHelper::unregisterHandle(sqlite3* db) {
  auto& list = handles();
  list.erase(std::remove(list.begin(), list.end(), db), list.end());
}

void SqliteHelper::closeAll() {
  std::vector<sqlite3*> list;
  list.swap(handles());
  for (sqlite3* db : list) {
    // close_v2 defers the close until unfinalised statements are gone, so
    // a handle still in use is never left half closed.
    int rc = sqlite3_close_v2(db);
    if (rc != SQLITE_OK) logMessage(LOG_ERROR, "sqlite: close failed (%d)", rc);
  }
}

size_t SqliteHelper::openCount() { return handles().size(); }

}  // namespace vorel
