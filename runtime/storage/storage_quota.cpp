/*
 * Puts a byte quota in front of another storage back end. The total is read from that back end
 * once, at construction, and then adjusted by the difference of each change that succeeded, so
 * writes that bypass this wrapper would make it drift.
 */
#include "runtime/storage/storage_quota.h"

#include <utility>

#include "platform/foundation/log.h"

namespace vorel {

int64_t utf16Bytes(std::string_view utf8) {
  int64_t units = 0;
  for (unsigned char c : utf8) {
    // Continuation bytes (10xxxxxx) add nothing. A two-byte é counts one unit, so 2 bytes; a
    // four-byte emoji counts two, so 4.
    if ((c & 0xC0) != 0x80) ++units;  // a character starts
    if (c >= 0xF0) ++units;           // beyond the first plane: two units
  }
  return units * 2;
}

bool changeFitsQuota(int64_t used, int64_t before, int64_t after, int64_t quota, const char* store,
                     const std::string& key) {
  // With 100 used, 20 before, 50 after and a quota of 120, the store would take 130 and the change
  // is refused.
  if (after <= before || used - before + after <= quota) return true;
  logMessage(LOG_ERROR, "%s: the change of %s is refused: the store would take %lld bytes, past its quota of %lld", store,
             key.c_str(), static_cast<long long>(used - before + after), static_cast<long long>(quota));
  return false;
}

QuotaStorage::QuotaStorage(std::unique_ptr<LocalStorageBackend> inner, int64_t quotaBytes)
    : inner_(std::move(inner)), quotaBytes_(quotaBytes), used_(inner_->storedItemBytes()) {}

int64_t QuotaStorage::itemBytes(const std::string& key) {
  bool missing = true;
  const std::string value = inner_->getItem(key, &missing);
  return missing ? 0 : utf16Bytes(key) + utf16Bytes(value);
}

bool QuotaStorage::setItem(const std::string& key, const std::string& value) {
  // Measured before the write, which overwrites the old value.
  const int64_t before = itemBytes(key);
  const int64_t after = utf16Bytes(key) + utf16Bytes(value);
  if (!changeFitsQuota(used_, before, after, quotaBytes_, "localStorage", key)) return false;
  if (!inner_->setItem(key, value)) return false;
  used_ += after - before;
  return true;
}

bool QuotaStorage::removeItem(const std::string& key) {
  const int64_t before = itemBytes(key);
  if (!inner_->removeItem(key)) return false;
  used_ -= before;
  return true;
}

bool QuotaStorage::clear() {
  if (!inner_->clear()) return false;
  used_ = 0;
  return true;
}

}  // namespace vorel
