#pragma once
// Keychain items of the shell: one generic-password item per key whose
// service and account are both the key. The device id lives under
// "com.myapp.udid.test" and survives a reinstall as long as the secure
// store keeps it. The items live in the secure store of the folders
// given. Any thread.

#include <optional>
#include <string>

namespace vorel {

class AppFolders;

class ShellKeychain {
 public:
  static constexpr const char* kDeviceIdKey = "com.myapp.udid.test";

  // Replaces the item of the key with the text; false when it could not
  // be stored.
  static bool save(const AppFolders& folders, const std::string& key, const std::string& data);
  // The item's text; nothing when it is missing or unreadable.
  static std::optional<std::string> load(const AppFolders& folders, const std::string& key);
  static void remove(const AppFolders& folders, const std::string& key);

  // The device id: an upper-case UUID (36 characters), made and stored on
  // first use.
  static std::string getDeviceIDInKeychain(const AppFolders& folders);
  static std::string makeUuidString();
};

}  // namespace vorel
