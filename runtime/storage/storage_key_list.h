#pragma once
// The key-list text of the localStorage back ends, as scripts read it:
// {"limitSize":10240,"currentSize":<KiB>,"keys":[...]}. limitSize is only
// reported; nothing enforces it.

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

constexpr int64_t kLocalStorageLimitKiB = 10240;

// currentSize is the file's size in KiB, rounded down; 2 when the file's
// status cannot be read.
std::string makeStorageKeyList(const std::string& storageFile, const std::vector<std::string>& keys);
// The same for a store of `storedBytes` bytes (negative: unknown, 2 KiB).
std::string makeStorageKeyListOfSize(int64_t storedBytes, const std::vector<std::string>& keys);

}  // namespace vorel
