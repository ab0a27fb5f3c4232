/*
 * Routes the static storage calls to whatever init last selected. One process-wide state holds the
 * identity, the session maps and the open back end; init fills it, destroy closes the back end and
 * deselects the map, and calls outside that span store nothing and report keys as missing.
 */
#include "rt2/io/local_storage.h"

#include <memory>

#include "platform/foundation/log.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "rt2/core/util/url.h"
#include "rt2/io/file_manager.h"
#include "rt2/io/sqlite_storage.h"
#include "rt2/io/user_defaults_storage.h"

namespace vorel {

namespace {

struct StorageState {
  StorageState() { sessions.max_load_factor(1.0f); }
  std::string identity;
  // By identity, for the life of the process.
  std::unordered_map<std::string, SessionStorage> sessions;
  // Points into sessions. It stays valid as the map grows, because unordered_map does not move its
  // elements on a rehash, and no entry is erased here.
  SessionStorage* session = nullptr;
  std::unique_ptr<LocalStorageBackend> backend;
};

StorageState& state() {
  // Allocated once and not deleted, so the state can still be used while static objects are
  // destroyed at exit.
  static auto* s = new StorageState();
  return *s;
}

}  // namespace

std::string SessionStorage::get(const std::string& key, bool* missing) const {
  auto it = items_.find(key);
  // Tells an absent key from a stored empty string, which return the same text; callers that do
  // not care pass null.
  if (missing) *missing = it == items_.end();
  return it == items_.end() ? std::string() : it->second;
}

void SessionStorage::setItem(const std::string& key, const std::string& value) {
  if (SessionStorage* s = state().session) s->set(key, value);
}

std::string SessionStorage::getItem(const std::string& key, bool* missing) {
  if (SessionStorage* s = state().session) return s->get(key, missing);
  if (missing) *missing = true;
  return std::string();
}

void SessionStorage::removeItem(const std::string& key) {
  if (SessionStorage* s = state().session) s->remove(key);
}

std::string LocalStorage::hostOf(const std::string& pageUrl) {
  Url url(pageUrl);
  const char* authority = url.host();
  if (!url.hasScheme() || !authority) return std::string();
  std::string host = authority;
  size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    // The colons inside a bracketed IPv6 address are not port separators: "[::1]:8080" becomes
    // "[::1]".
    if (close != std::string::npos) host.erase(close + 1);
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.erase(colon);
  }
  return host;
}

void LocalStorage::init(const std::string& pageUrl) {
  StorageState& s = state();
  int mode = getIntOption(kRuntimeModeOption, 0);
  s.identity = (mode == 1 || mode == 2) ? getStringOption(kMiniGameIdentificationOption, "") : hostOf(pageUrl);
  // Creates an empty map for a new identity and finds the earlier pairs again for a known one.
  s.session = &s.sessions[s.identity];
  // Closes the old back end before the next one opens, so two are not open on the same storage.
  s.backend.reset();
  std::string database = getStringOption(kLocalStorageDbOption, "");
  if (!database.empty()) {
    if (!isAbsolutePath(database)) database = FileManager::getWorkDirectory() + database;
    if (!makeParentDirectories(database)) {
      // The failure is only logged; the back end is still created with this path.
      logMessage(LOG_ERROR, "localStorage: the folder of %s could not be made", database.c_str());
    }
    s.backend = std::make_unique<SqliteStorage>(database);
  } else {
    s.backend = std::make_unique<UserDefaultsStorage>(s.identity);
  }
}

void LocalStorage::destroy() {
  StorageState& s = state();
  s.backend.reset();
  // The maps themselves stay in sessions, ready for the next init.
  s.session = nullptr;
}

LocalStorageBackend* LocalStorage::current() { return state().backend.get(); }
SessionStorage* LocalStorage::session() { return state().session; }
const std::string& LocalStorage::identity() { return state().identity; }

std::string LocalStorage::getItemKeyList() {
  LocalStorageBackend* b = current();
  return b ? b->getItemKeyList() : std::string();
}

bool LocalStorage::setItem(const std::string& key, const std::string& value) {
  LocalStorageBackend* b = current();
  return b && b->setItem(key, value);
}

std::string LocalStorage::getItem(const std::string& key, bool* missing) {
  if (LocalStorageBackend* b = current()) return b->getItem(key, missing);
  if (missing) *missing = true;
  return std::string();
}

bool LocalStorage::removeItem(const std::string& key) {
  LocalStorageBackend* b = current();
  return b && b->removeItem(key);
}

bool LocalStorage::clear() {
  LocalStorageBackend* b = current();
  return b && b->clear();
}

}  // namespace vorel
