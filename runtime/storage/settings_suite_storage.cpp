/*
 * Carries out the localStorage operations on one SettingsSuite. The constructor decides once, from
 * the size on disk, whether the suite is loaded; if not, defaults_ stays null and every operation
 * checks for that, so reads find nothing and changes return false. With a suite loaded, its own
 * result decides what a change returns, and a failed write is logged.
 */
#include "runtime/storage/settings_suite_storage.h"

#include <sys/stat.h>

#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/settings_suite.h"
#include "runtime/storage/storage_key_list.h"
#include "runtime/storage/storage_quota.h"

namespace vorel {

namespace {

// A file that cannot be examined counts as 0 bytes, so a first start, with neither file nor
// journal yet, passes the size check.
int64_t sizeOnDisk(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

SettingsSuiteStorage::SettingsSuiteStorage(const AppFolders& folders, const std::string& suiteName)
    : path_(SettingsSuite::suitePath(folders, suiteName)) {
  const std::string& path = path_;
  // The sum is what counts: a file of 100 MiB with a journal of 30 MiB is over the 128 MiB limit,
  // though each alone would fit.
  const int64_t stored = sizeOnDisk(path) + sizeOnDisk(path + ".journal");
  if (stored > kMaxLoadedStorageBytes) {
    logMessage(LOG_ERROR,
               "localStorage: %s takes %lld bytes, more than the %lld read at a start; it is left as it is, "
               "and the page's localStorage is empty and refuses changes",
               path.c_str(), static_cast<long long>(stored), static_cast<long long>(kMaxLoadedStorageBytes));
    return;
  }
  defaults_ = SettingsSuite::suite(folders, suiteName);
  // A page may set thousands of keys: each set appends to the suite's
  // journal instead of rewriting the whole file.
  defaults_->journalChanges();
}

SettingsSuiteStorage::~SettingsSuiteStorage() = default;

std::string SettingsSuiteStorage::getItemKeyList() {
  if (!defaults_) return std::string();
  return makeStorageKeyListOfSize(defaults_->storedBytes(), defaults_->keys());
}

// Counted afresh over all keys at each call, unlike the size in the key list, which comes from the
// suite's storedBytes().
int64_t SettingsSuiteStorage::storedItemBytes() {
  if (!defaults_) return 0;
  int64_t bytes = 0;
  for (const std::string& key : defaults_->keys()) {
    std::optional<std::string> value = defaults_->getString(key);
    bytes += utf16Bytes(key) + (value ? utf16Bytes(*value) : 0);
  }
  return bytes;
}

bool SettingsSuiteStorage::setItem(const std::string& key, const std::string& value) {
  if (!defaults_) return false;
  if (defaults_->setString(key, value)) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the value of %zu bytes is not stored",
             defaults_->filePath().c_str(), value.size());
  return false;
}

std::string SettingsSuiteStorage::getItem(const std::string& key, bool* missing) {
  if (!defaults_) {
    if (missing) *missing = true;
    return std::string();
  }
  std::optional<std::string> value = defaults_->getString(key);
  // The flag is what tells a stored empty string from an absent key, since both return "".
  if (missing) *missing = !value.has_value();
  return value ? *value : std::string();
}

bool SettingsSuiteStorage::removeItem(const std::string& key) {
  if (!defaults_) return false;
  // Removing an absent key succeeds without a call to remove(), so it cannot fail on a write.
  if (!defaults_->contains(key) || defaults_->remove(key)) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the key stays", defaults_->filePath().c_str());
  return false;
}

bool SettingsSuiteStorage::clear() {
  if (!defaults_) return false;
  if (defaults_->removeAll()) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the keys stay", defaults_->filePath().c_str());
  return false;
}

}  // namespace vorel
