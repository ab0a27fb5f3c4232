#pragma once
// Keychain items: small secrets and identifiers (generic-password items)
// kept per service and account. Where the folders carry a keeper of
// secrets (the session's Secret Service the program chose,
// secret_keeper.h) the items live there, and an item still in a file from
// before moves there when it is read. Otherwise each service is
// one file under the Keychain folder of the data root, readable by the owner only (folder
// 0700, file 0600), its items base64 text (not encrypted), replaced
// atomically on every change. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/paths.h"

namespace vorel {

// The item's data, or nothing when there is no such item.
std::optional<std::string> secureStoreGet(const AppFolders& folders, const std::string& service, const std::string& account);
// Adds or replaces the item; false when it could not be stored.
bool secureStoreSet(const AppFolders& folders, const std::string& service, const std::string& account, std::string_view data);
// Removes the item; false when there was none or the change could not be
// stored.
bool secureStoreDelete(const AppFolders& folders, const std::string& service, const std::string& account);
// The accounts of a service, sorted.
std::vector<std::string> secureStoreAccounts(const AppFolders& folders, const std::string& service);

// The file that holds a service's items.
std::string secureStoreFileFor(const AppFolders& folders, const std::string& service);

}  // namespace vorel
