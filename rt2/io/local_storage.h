#pragma once
// Web storage. localStorage keeps its pairs in one persistent back end: a
// user-defaults suite named after the page's identity, or, when the option
// "localStorageDb" names a file, a SQLite database (table data). The
// sessionStorage pairs of each identity live in memory for the whole
// process, so they outlive a runtime stop and start.
//
// The page's identity: in runtime modes 1 and 2 the option
// "wx.identification"; in mode 0 the host of the entry page's URL (path,
// query, port and user information do not count), so the pages of one
// host share their storage.
//
// init opens the storage once the identity is known (the entry page's
// arrival, or the start in mode 1); destroy closes it at the runtime's
// stop. Without an open storage nothing is stored and every key is
// missing. Main thread only.

#include <string>
#include <unordered_map>

namespace vorel {

// The current localStorage back end's operations.
class LocalStorageBackend {
 public:
  virtual ~LocalStorageBackend() = default;
  // {"limitSize":10240,"currentSize":<KiB>,"keys":[...]}, or "" when the
  // back end has nothing to list from.
  virtual std::string getItemKeyList() = 0;
  // Changes: true once stored; false (logged) when the change could not
  // be stored, and then it is not kept either.
  virtual bool setItem(const std::string& key, const std::string& value) = 0;
  // The value; *missing is set (and "" returned) when the key is absent.
  virtual std::string getItem(const std::string& key, bool* missing) = 0;
  virtual bool removeItem(const std::string& key) = 0;
  virtual bool clear() = 0;
};

// One identity's sessionStorage pairs.
class SessionStorage {
 public:
  SessionStorage() { items_.max_load_factor(1.0f); }
  void set(const std::string& key, const std::string& value) { items_[key] = value; }
  std::string get(const std::string& key, bool* missing) const;
  void remove(const std::string& key) { items_.erase(key); }
  void clear() { items_.clear(); }
  size_t size() const { return items_.size(); }

  // The same on the map selected by LocalStorage::init; without one
  // nothing is stored and getItem reports the key missing.
  static void setItem(const std::string& key, const std::string& value);
  static std::string getItem(const std::string& key, bool* missing);
  static void removeItem(const std::string& key);

 private:
  std::unordered_map<std::string, std::string> items_;
};

class LocalStorage {
 public:
  // Chooses the identity from the page URL (or the option), selects its
  // sessionStorage map and opens the localStorage back end.
  static void init(const std::string& pageUrl);
  // Closes the back end and deselects the sessionStorage map.
  static void destroy();
  // Null when there is no back end.
  static LocalStorageBackend* current();
  // Null before init and after destroy.
  static SessionStorage* session();
  static const std::string& identity();

  // Forwarded to the current back end; without one they store nothing
  // (false), getItem reports the key missing and getItemKeyList gives "".
  static std::string getItemKeyList();
  static bool setItem(const std::string& key, const std::string& value);
  static std::string getItem(const std::string& key, bool* missing);
  static bool removeItem(const std::string& key);
  static bool clear();

  // The identity of a page URL in mode 0: its host without port or user
  // information, "" when it has none.
  static std::string hostOf(const std::string& pageUrl);
};

}  // namespace vorel
