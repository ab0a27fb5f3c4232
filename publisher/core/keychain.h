#pragma once
// Values kept in the keychain (the secure store) for the publisher SDK: one
// generic-password item per key, service = account = the key. The item's
// data is a small keyed archive of the value (a JSON envelope of ours), so
// data written by anything else is recognised and refused. Any thread.

#include <optional>
#include <string>

#include "platform/foundation/paths.h"

namespace vorel::publisher::KeychainValues {

struct KeychainQuery {
  std::string service;
  std::string account;
};

// The item's address for a key.
KeychainQuery getKeychainQuery(const std::string& key);
// The items live in the secure store of `folders`.
// Replaces any item of the key; failures are not reported (logged).
void save(const AppFolders& folders, const std::string& key, const std::string& value);
// The value, or nothing: no item, or data that is not an archive of ours
// (logged "Unarchive of <key> failed: <why>").
std::optional<std::string> load(const AppFolders& folders, const std::string& key);
void deleteKeyData(const AppFolders& folders, const std::string& key);

// The archive form of a value (exposed for tests of damaged items).
std::string archive(const std::string& value);

}  // namespace vorel::publisher::KeychainValues
