#include "rt2/io/local_storage.h"

#include <memory>

#include "rt2/core/log.h"
#include "rt2/core/options.h"

namespace vorel {

namespace {
struct StorageState {
  std::string identity;
  std::map<std::string, SessionStorage> sessions;  // by identity, for the process
  SessionStorage* session = nullptr;
  std::unique_ptr<LocalStorageBackend> backend;
};
StorageState& state() {
  static auto* s = new StorageState();
  return *s;
}
}  // namespace

std::string SessionStorage::get(const std::string& key, bool* missing) const {
  auto it = items_.find(key);
  if (missing) *missing = it == items_.end();
  return it == items_.end() ? std::string() : it->second;
}

void LocalStorage::init(const std::string& identity) {
  StorageState& s = state();
  int mode = getIntOption("runtime.mode", 0);
  s.identity = (mode == 1 || mode == 2) ? getStringOption("wx.identification") : identity;
  s.session = &s.sessions[s.identity];
  s.backend.reset();
  logMessage(LOG_WARNING, "localStorage for %s: no persistent backend in this build",
             s.identity.c_str());
}

void LocalStorage::destroy() {
  StorageState& s = state();
  s.backend.reset();
  s.session = nullptr;
}

LocalStorageBackend* LocalStorage::current() { return state().backend.get(); }
SessionStorage* LocalStorage::session() { return state().session; }
const std::string& LocalStorage::identity() { return state().identity; }

}  // namespace vorel
