#pragma once
// Where the secure store keeps items when the desktop offers a keeper of
// secrets: the Secret Service of the session (libsecret). Each program
// settles once which keeper its secure store uses and hands it down in its
// AppFolders; without one (none given, no D-Bus session, or no
// org.freedesktop.secrets on it) the secure store keeps its 0600 files.
// Any thread.

#include <memory>
#include <mutex>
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

// The keeper a program's secure store uses, settled once: the program's
// main makes one and hands it down in its AppFolders, so that every store
// of the program asks the same keeper; a test makes its own.
class SecretKeeperChoice {
 public:
  // The session's Secret Service, probed (once, and logged) when the
  // secure store first needs a keeper, so a program that keeps no secret
  // never asks the session bus.
  static std::shared_ptr<SecretKeeperChoice> sessionService();
  // This keeper (a test's); null: the secure store's 0600 files.
  static std::shared_ptr<SecretKeeperChoice> given(std::shared_ptr<SecretKeeper> keeper);

  // The keeper; null: the files.
  SecretKeeper* keeper();

 private:
  SecretKeeperChoice(bool probeSession, std::shared_ptr<SecretKeeper> keeper);

  std::mutex mutex_;
  bool probe_;  // the session is still to be probed
  std::shared_ptr<SecretKeeper> keeper_;
};

// A keeper over the Secret Service at the session bus named by
// DBUS_SESSION_BUS_ADDRESS; null (logged) when that bus has no
// org.freedesktop.secrets.
std::unique_ptr<SecretKeeper> openSecretServiceKeeper();

}  // namespace vorel
