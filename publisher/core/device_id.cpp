/*
 * Supplies a device identifier that stays the same between calls by looking in the keychain store
 * first and making a random UUID only when nothing usable is there.
 */
#include "publisher/core/device_id.h"

#include <openssl/rand.h>

#include <cstdio>
#include <optional>
#include <random>

#include "publisher/core/keychain.h"

namespace vorel::publisher::deviceid {

std::string newUuid() {
  unsigned char bytes[16];
  // RAND_bytes reports success only with 1; otherwise the whole buffer is filled again from the
  // system's random device.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing zero.
  char out[37];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return out;
}

std::string get(const AppFolders& folders) {
  std::optional<std::string> stored = KeychainValues::load(folders, kKeychainKey);
  // An empty stored text counts as missing and is replaced.
  if (stored && !stored->empty()) return *stored;
  std::string made = newUuid();
  KeychainValues::save(folders, kKeychainKey, made);
  return made;
}

}  // namespace vorel::publisher::deviceid
