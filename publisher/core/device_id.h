#pragma once
// The keychain device identifier: an upper-case UUID made once and kept in
// the secure store under kKeychainKey. Any thread.

#include <string>

#include "platform/foundation/paths.h"

namespace vorel::publisher::deviceid {

inline constexpr const char* kKeychainKey = "com.rididevav.app.game";

// The identifier stored in the secure store of `folders`; made and stored
// on first use.
std::string get(const AppFolders& folders);

// A new random UUID text, upper-case 8-4-4-4-12.
std::string newUuid();

}  // namespace vorel::publisher::deviceid
