#pragma once
// The quota of a page's localStorage: at most kLocalStorageQuotaBytes of
// keys and values, counted as a browser counts them, two bytes for each
// UTF-16 code unit (10 MiB: about five million characters, the limitSize
// the key list reports). A change that would pass it fails (the page hears
// QuotaExceededError) and is not kept; a change that does not make the
// store larger always goes on, so a store an earlier version let grow past
// the quota still reads, and can be made smaller.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/storage/local_storage.h"
#include "runtime/storage/storage_key_list.h"

namespace vorel {

constexpr int64_t kLocalStorageQuotaBytes = kLocalStorageLimitKiB * 1024;

// Two bytes for each UTF-16 code unit of the UTF-8 text.
int64_t utf16Bytes(std::string_view utf8);

// Whether a change that makes an item of `before` bytes `after` bytes keeps
// a store of `used` bytes within `quota` (a change that does not grow the
// store always does); a refusal is logged with the store's name and key.
bool changeFitsQuota(int64_t used, int64_t before, int64_t after, int64_t quota, const char* store,
                     const std::string& key);

// A back end under the quota.
class QuotaStorage : public LocalStorageBackend {
 public:
  QuotaStorage(std::unique_ptr<LocalStorageBackend> inner, int64_t quotaBytes = kLocalStorageQuotaBytes);

  std::string getItemKeyList() override { return inner_->getItemKeyList(); }
  bool setItem(const std::string& key, const std::string& value) override;
  std::string getItem(const std::string& key, bool* missing) override { return inner_->getItem(key, missing); }
  bool removeItem(const std::string& key) override;
  bool clear() override;
  int64_t storedItemBytes() override { return used_; }

  LocalStorageBackend* inner() const { return inner_.get(); }

 private:
  // What the key and its value take now (0 when the key is missing).
  int64_t itemBytes(const std::string& key);

  std::unique_ptr<LocalStorageBackend> inner_;
  const int64_t quotaBytes_;
  int64_t used_;
};

}  // namespace vorel
