#pragma once
// Web storage: the localStorage backend and the sessionStorage map of the
// page's identity. The entry URL's announcement calls init with the page
// URL (mode 0); the native context's stop calls destroy. Main thread only.
//
// STAND-IN: there is no persistent localStorage backend in this build yet
// (neither the user-defaults suite nor the SQLite file): current() stays
// null, and init says so in the log, so callers refuse the operation
// instead of pretending to keep data. sessionStorage is what it always is:
// a map in memory per identity, kept for the life of the process.

#include <map>
#include <string>

namespace vorel {

// The current localStorage backend's operations.
class LocalStorageBackend {
 public:
  virtual ~LocalStorageBackend() = default;
  virtual std::string getItemKeyList() = 0;  // a JSON array text
  virtual void setItem(const std::string& key, const std::string& value) = 0;
  virtual std::string getItem(const std::string& key, bool* missing) = 0;
  virtual void removeItem(const std::string& key) = 0;
  virtual void clear() = 0;
};

class SessionStorage {
 public:
  void set(const std::string& key, const std::string& value) { items_[key] = value; }
  std::string get(const std::string& key, bool* missing) const;
  void remove(const std::string& key) { items_.erase(key); }
  void clear() { items_.clear(); }
  size_t size() const { return items_.size(); }

 private:
  std::map<std::string, std::string> items_;
};

class LocalStorage {
 public:
  // Modes 1 and 2 use the option "wx.identification"; mode 0 the given page
  // URL. Selects that identity's sessionStorage and creates the backend.
  static void init(const std::string& identity);
  // Drops the backend and deselects the sessionStorage map.
  static void destroy();
  // Null when there is no backend.
  static LocalStorageBackend* current();
  // Null before init and after destroy.
  static SessionStorage* session();
  static const std::string& identity();
};

}  // namespace vorel
