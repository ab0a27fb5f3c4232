/*
 * Holds a page's web storage. open() settles an identity, takes that identity's in-memory map from
 * the shared SessionStores and builds one persistent back end, either SQLite or a settings suite,
 * inside a QuotaStorage wrapper. The session map has no such wrapper: it checks the quota itself
 * against a running byte count. close() drops the back end and the pointer to the map, while the
 * pairs stay in SessionStores for the next open().
 */
#include "runtime/storage/local_storage.h"

#include <memory>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/layer_ptr.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/url.h"
#include "runtime/files/game_files.h"
#include "runtime/storage/sqlite_storage.h"
#include "runtime/storage/storage_key_list.h"
#include "runtime/storage/storage_quota.h"
#include "runtime/storage/settings_suite_storage.h"

namespace vorel {

SessionStorage::SessionStorage() { items_.max_load_factor(1.0f); }

bool SessionStorage::set(const std::string& key, const std::string& value) {
  auto it = items_.find(key);
  // Only the difference is charged: a new key starts from 0, and replacing a pair counted as 6
  // bytes by one of 10 adds 4 to used_.
  const int64_t before = it == items_.end() ? 0 : utf16Bytes(key) + utf16Bytes(it->second);
  const int64_t after = utf16Bytes(key) + utf16Bytes(value);
  // Checked before the map is touched, so a refused change leaves both the old value and used_ as
  // they were.
  if (!changeFitsQuota(used_, before, after, kLocalStorageQuotaBytes, "sessionStorage", key)) return false;
  if (it == items_.end()) {
    items_.emplace(key, value);
  } else {
    it->second = value;
  }
  used_ += after - before;
  return true;
}

std::string SessionStorage::get(const std::string& key, bool* missing) const {
  auto it = items_.find(key);
  if (missing) *missing = it == items_.end();
  return it == items_.end() ? std::string() : it->second;
}

void SessionStorage::remove(const std::string& key) {
  auto it = items_.find(key);
  if (it == items_.end()) return;
  // Must come before the erase, which invalidates the iterator this reads the value from.
  used_ -= utf16Bytes(key) + utf16Bytes(it->second);
  items_.erase(it);
}

void SessionStorage::clear() {
  items_.clear();
  used_ = 0;
}

std::string SessionStorage::keyList() const {
  std::vector<std::string> keys;
  keys.reserve(items_.size());
  for (const auto& item : items_) keys.push_back(item.first);
  return makeStorageKeyListOfSize(used_, keys);
}

LocalStorage::LocalStorage(std::shared_ptr<const AppFolders> folders, std::shared_ptr<GameFiles> files,
                           std::shared_ptr<SessionStores> sessions, const RuntimeOptions* options)
    : files_(std::move(files)),
      folders_(std::move(folders)),
      sessions_(sessions ? std::move(sessions) : std::make_shared<SessionStores>()),
      options_(options ? *options : noOptions()) {}

LocalStorage& LocalStorage::of(NativeContext& context) {
  if (!context.webStorage)
    context.webStorage = ownLayer(new LocalStorage(context.folders, context.files, context.sessions, context.options.get()));
  return *context.webStorage;
}

std::string LocalStorage::hostOf(const std::string& pageUrl) {
  Url url(pageUrl);
  const char* authority = url.host();
  if (!url.hasScheme() || !authority) return std::string();
  std::string host = authority;
  size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  // A bracketed IPv6 host has colons of its own: "[::1]:8080" is cut after the ']' to "[::1]",
  // where a cut at the first colon would leave "[".
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close != std::string::npos) host.erase(close + 1);
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.erase(colon);
  }
  return host;
}

void LocalStorage::open(const std::string& pageUrl) {
  int mode = options_.getInt(kRuntimeModeOption, 0);
  identity_ = (mode == 1 || mode == 2) ? options_.getString(kMiniGameIdentificationOption, "") : hostOf(pageUrl);
  // The pointer stays valid while other identities are added, because an unordered_map does not
  // move its elements when it rehashes.
  session_ = &sessions_->of(identity_);
  // The old back end goes first, so a second open() never has two of them on the same file.
  backend_.reset();
  std::string database = options_.getString(kLocalStorageDbOption, "");
  if (!database.empty()) {
    if (!isAbsolutePath(database) && files_) database = files_->workDirectory() + database;
    if (!makeParentDirectories(database)) {
      logMessage(LOG_ERROR, "localStorage: the folder of %s could not be made", database.c_str());
    }
    backend_ = std::make_unique<QuotaStorage>(std::make_unique<SqliteStorage>(database));
  } else {
    backend_ = std::make_unique<QuotaStorage>(std::make_unique<SettingsSuiteStorage>(*folders_, identity_));
  }
}

void LocalStorage::close() {
  backend_.reset();
  session_ = nullptr;
}

}  // namespace vorel
