#pragma once
// The SQLite connections one run's scripts opened (its indexedDB
// databases), so that the run's stop closes what is still open and
// nothing of another run. The context holds it (NativeContext::databases)
// and each database object shares it: a database that outlives the stop
// finds its connection gone instead of closing a freed one. Main thread
// only.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>

struct sqlite3;

namespace vorel {

class NativeContext;

class OpenDatabases {
 public:
  OpenDatabases() = default;
  OpenDatabases(const OpenDatabases&) = delete;
  OpenDatabases& operator=(const OpenDatabases&) = delete;
  // Closes what is still open.
  ~OpenDatabases() { closeAll(); }

  // The context's set, made on first use.
  static std::shared_ptr<OpenDatabases> of(NativeContext& context);

  // sqlite3_open on the path; the handle is kept (also after a failed
  // open, so that closeAll releases it) and returned. True when the open
  // succeeded.
  bool open(const std::string& path, sqlite3** handle);
  // Closes a handle of this set; one it does not hold (closed already by
  // closeAll) is left alone.
  void close(sqlite3* handle);
  // Closes every handle and empties the set.
  void closeAll();

  // Adds a handle opened elsewhere (ignored when null or already there) /
  // forgets one without closing it.
  void add(sqlite3* handle);
  void forget(sqlite3* handle) { handles_.erase(handle); }
  bool holds(sqlite3* handle) const { return handles_.count(handle) != 0; }
  size_t count() const { return handles_.size(); }

 private:
  std::unordered_set<sqlite3*> handles_;
};

}  // namespace vorel
