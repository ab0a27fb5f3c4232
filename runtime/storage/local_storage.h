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
// Each native context has its web storage (NativeContext::webStorage): it
// opens once the identity is known (the entry page's arrival, or the start
// in mode 1) and goes at the runtime's stop. Without an open storage
// nothing is stored and every key is missing. localStorage holds at most
// its quota (storage_quota.h). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vorel {

class AppFolders;
class GameFiles;
class NativeContext;
class RuntimeOptions;

// A localStorage back end's operations.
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
  // What the keys and values take as the quota counts them
  // (utf16Bytes, storage_quota.h).
  virtual int64_t storedItemBytes() = 0;
};

// One identity's sessionStorage pairs, under the same quota as localStorage
// (storage_quota.h): a change past it is refused and not kept.
class SessionStorage {
 public:
  SessionStorage();
  // True once stored; false (logged) when the change would pass the quota.
  bool set(const std::string& key, const std::string& value);
  std::string get(const std::string& key, bool* missing) const;
  void remove(const std::string& key);
  void clear();
  size_t size() const { return items_.size(); }
  // The key-list text of the pairs, as localStorage's back ends write it.
  std::string keyList() const;

 private:
  std::unordered_map<std::string, std::string> items_;
  int64_t used_ = 0;  // the keys and values as the quota counts them
};

// The sessionStorage pairs of every identity the pages of one runtime's
// parts had: they outlive a stop and start of the runtime (the parts hand
// them to each context).
class SessionStores {
 public:
  SessionStores() { byIdentity_.max_load_factor(1.0f); }
  SessionStorage& of(const std::string& identity) { return byIdentity_[identity]; }

 private:
  std::unordered_map<std::string, SessionStorage> byIdentity_;
};

class LocalStorage {
 public:
  // The context's web storage, made (closed) on first use.
  static LocalStorage& of(NativeContext& context);
  // Reads the options given (none: every option its default). A relative
  // database name (the option "localStorageDb") lies in the work folder of
  // the files; without files, relative to the process. Without sessions the
  // storage keeps sessionStorage maps of its own. The settings back end
  // lies among the folders' settings.
  explicit LocalStorage(std::shared_ptr<const AppFolders> folders, std::shared_ptr<GameFiles> files = nullptr,
                        std::shared_ptr<SessionStores> sessions = nullptr, const RuntimeOptions* options = nullptr);

  // Chooses the identity from the page URL (or the option), selects its
  // sessionStorage map and opens the localStorage back end.
  void open(const std::string& pageUrl);
  // Closes the back end and deselects the sessionStorage map.
  void close();
  // Null when there is no back end.
  LocalStorageBackend* backend() const { return backend_.get(); }
  // Null before open and after close.
  SessionStorage* session() const { return session_; }
  const std::string& identity() const { return identity_; }

  // The identity of a page URL in mode 0: its host without port or user
  // information, "" when it has none.
  static std::string hostOf(const std::string& pageUrl);

 private:
  std::shared_ptr<GameFiles> files_;
  std::shared_ptr<const AppFolders> folders_;
  std::shared_ptr<SessionStores> sessions_;
  const RuntimeOptions& options_;  // not owned; outlives the storage
  std::string identity_;
  SessionStorage* session_ = nullptr;
  std::unique_ptr<LocalStorageBackend> backend_;
};

}  // namespace vorel
