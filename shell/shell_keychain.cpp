/*
 * Gives the shell string items in the secure store, with a persistent device id built on top of
 * them. The id call loads the stored item first and makes a random UUID only when that is missing
 * or empty, then saves it and loads it again. No state is held here, so later calls agree only
 * through what the store keeps.
 */
#include "shell/shell_keychain.h"

#include <openssl/rand.h>

#include <cstdio>
#include <random>

#include "platform/foundation/secure_store.h"
#include "shell/debug_log.h"

namespace vorel {

bool ShellKeychain::save(const AppFolders& folders, const std::string& key, const std::string& data) {
  // The old item goes first, so a set that then fails can leave the key with no item instead of
  // its former value.
  secureStoreDelete(folders, key, key);
  return secureStoreSet(folders, key, key, data);
}

std::optional<std::string> ShellKeychain::load(const AppFolders& folders, const std::string& key) {
  return secureStoreGet(folders, key, key);
}

void ShellKeychain::remove(const AppFolders& folders, const std::string& key) { secureStoreDelete(folders, key, key); }

std::string ShellKeychain::makeUuidString() {
  unsigned char bytes[16];
  // RAND_bytes returns 1 on success; on any other result the bytes are drawn one by one from the
  // system's random device.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  // Keeps the low four bits and forces the high digit to 4, so 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // Forces the top two bits to 10, so 0xFF becomes 0xBF and the digit is 8, 9, A or B.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing zero make 37.
  char text[37];
  snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
           bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
           bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string ShellKeychain::getDeviceIDInKeychain(const AppFolders& folders) {
  std::optional<std::string> id = load(folders, kDeviceIdKey);
  SHELL_LOG("从keychain中获取到的 UDID_INSTEAD %s", id ? id->c_str() : "(null)");
  if (!id || id->empty()) {
    std::string made = makeUuidString();
    SHELL_LOG("\n \n \n _____重新存储 UUID _____\n \n \n  %s", made.c_str());
    save(folders, kDeviceIdKey, made);
    id = load(folders, kDeviceIdKey);
    // A store that cannot keep it still yields an id for this launch.
    if (!id || id->empty()) id = made;
  }
  SHELL_LOG("最终 ———— UDID_INSTEAD %s", id->c_str());
  return *id;
}

}  // namespace vorel
