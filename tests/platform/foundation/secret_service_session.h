#pragma once
// A Secret Service of the test's own: a private session bus (dbus-daemon)
// and a keyring daemon on it whose login keyring is made and unlocked with
// a throwaway password, both children of the test with a throwaway home,
// so nothing of the user's session or keyrings is touched. While the
// object lives the test process's session bus address names that bus.

#include <sys/types.h>

#include <string>

#include "tests/support/test_support.h"

namespace vorel::test {

class SecretServiceSession {
 public:
  // Starts both daemons and waits (a generous deadline) until the service
  // owns its name on the bus.
  SecretServiceSession();
  // Stops the daemons and puts the former bus address back.
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  bool ready() const { return why_.empty(); }
  // Why the service could not be started (empty when it runs).
  const std::string& why() const { return why_; }

 private:
  bool startBus();
  bool startKeyring();
  bool waitForService();

  TempDir home_;
  std::string address_;
  std::string why_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  bool hadAddress_ = false;
  std::string oldAddress_;
};

}  // namespace vorel::test
