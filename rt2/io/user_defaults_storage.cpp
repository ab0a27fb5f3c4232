/*
 * Maps the storage interface onto one user-defaults suite, which holds the values and does the
 * writing. Changes return false and log the suite's file path when the suite reports a failure, so
 * the caller can tell that nothing was stored or removed.
 */
#include "rt2/io/user_defaults_storage.h"

#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "rt2/io/storage_key_list.h"

namespace vorel {

UserDefaultsStorage::UserDefaultsStorage(const std::string& suiteName)
    : defaults_(UserDefaults::suite(suiteName)) {
  // A page may set thousands of keys: each set appends to the suite's
  // journal instead of rewriting the whole file.
  defaults_->journalChanges();
}

UserDefaultsStorage::~UserDefaultsStorage() = default;

const std::string& UserDefaultsStorage::filePath() const { return defaults_->filePath(); }

std::string UserDefaultsStorage::getItemKeyList() {
  return makeStorageKeyListOfSize(defaults_->storedBytes(), defaults_->keys());
}

bool UserDefaultsStorage::setItem(const std::string& key, const std::string& value) {
  if (defaults_->setString(key, value)) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the value of %zu bytes is not stored",
             defaults_->filePath().c_str(), value.size());
  return false;
}

// A stored empty text and an absent key both return an empty string; only missing tells them
// apart.
std::string UserDefaultsStorage::getItem(const std::string& key, bool* missing) {
  std::optional<std::string> value = defaults_->getString(key);
  if (missing) *missing = !value.has_value();
  return value ? *value : std::string();
}

bool UserDefaultsStorage::removeItem(const std::string& key) {
  // An absent key counts as removed without asking the suite to write, so a full disk cannot make
  // this case fail.
  if (!defaults_->contains(key) || defaults_->remove(key)) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the key stays", defaults_->filePath().c_str());
  return false;
}

bool UserDefaultsStorage::clear() {
  if (defaults_->removeAll()) return true;
  logMessage(LOG_ERROR, "localStorage: %s could not be written; the keys stay", defaults_->filePath().c_str());
  return false;
}

}  // namespace vorel
