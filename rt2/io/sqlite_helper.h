#pragma once
// The process-wide registry of open SQLite handles (the indexedDB
// databases). Whoever opens a database registers its handle; the native
// context's stop closes every registered handle. Main thread only.

#include <cstddef>

struct sqlite3;

namespace vorel {

class SqliteHelper {
 public:
  // A null or already registered handle is ignored.
  static void registerHandle(sqlite3* db);
  // Forgets the handle without closing it (its owner closes it).
  static void unregisterHandle(sqlite3* db);
  // Closes every registered handle and empties the registry.
  static void closeAll();
  static size_t openCount();
};

}  // namespace vorel
