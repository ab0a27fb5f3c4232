#pragma once
// The keychain device identifier: an upper-case UUID made once and kept in
// the secure store under kKeychainKey. Any thread.

#include <string>

namespace vorel::publisher::deviceid {

inline constexpr const char* kKeychainKey = "com.rididevav.app.game";

// The stored identifier; made and stored on first use.
std::string get();

// A new random UUID text, upper-case 8-4-4-4-12.
std::string newUuid();

}  // namespace vorel::publisher::deviceid
