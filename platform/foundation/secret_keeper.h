#pragma once
// Where the secure store keeps items when the desktop offers a keeper of
// secrets: the Secret Service of the session (libsecret), probed once per
// process. Without one (no D-Bus session, or no org.freedesktop.secrets on
// it) the secure store keeps its 0600 files. Any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorel {

class SecretKeeper {
 public:
  virtual ~SecretKeeper() = default;
  // Items are text (the secure store's base64 of their data).
  // The item's text; nothing when there is none. *failed is set when the
  // keeper could not be asked.
  virtual std::optional<std::string> lookup(const std::string& service, const std::string& account,
                                            bool* failed) = 0;
  virtual bool store(const std::string& service, const std::string& account, const std::string& text) = 0;
  // True when an item was removed.
  virtual bool remove(const std::string& service, const std::string& account) = 0;
  virtual std::vector<std::string> accounts(const std::string& service) = 0;
};

// The session's Secret Service, or null when the session has none.
SecretKeeper* sessionSecretKeeper();
// Replaces what the probe found (null: keep the files), for tests.
void setSecretKeeperForTesting(SecretKeeper* keeper);
void resetSecretKeeperForTesting();

// A keeper over the Secret Service at the session bus named by
// DBUS_SESSION_BUS_ADDRESS; null (logged) when that bus has no
// org.freedesktop.secrets.
std::unique_ptr<SecretKeeper> openSecretServiceKeeper();

}  // namespace vorel
