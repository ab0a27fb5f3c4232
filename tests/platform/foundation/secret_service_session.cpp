/*
 * Runs a private D-Bus session bus and a keyring daemon as child processes, so that tests can use
 * a real Secret Service. The constructor goes through three steps, each needing the one before:
 * the bus prints its address, the keyring is started with that address, and the bus is polled
 * until the service name has an owner. A step that fails leaves its reason in why_, which is what
 * makes ready() false, and the process's own bus address is then left unchanged. The destructor
 * stops whichever children were started and restores the address.
 */
#include "tests/platform/foundation/secret_service_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

extern char** environ;

namespace vorel::test {

namespace {

// Applies separately to the wait for the bus address and to the wait for the service name, so a
// slow start may take about twice this long.
constexpr auto kDeadline = std::chrono::seconds(20);

// Starts argv[0] (found on PATH) with the environment given; its standard
// input and output are the descriptors given (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are opened close-on-exec, so the child loses their original descriptors; the copy
  // made by dup2 does not carry that flag and stays open as its standard input.
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers borrow the strings of argv and env, which outlive the spawn call; both arrays
  // must end in a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // An error comes back as the return value, and pid is then unspecified, so it is set to -1, the
  // value the callers and stop() test for.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The check for pid <= 0 matters beyond children that never started: kill with -1 signals every
// process the user may signal, and with 0 the whole process group.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A daemon that ignores the request is not left behind.
  waitForChild(pid, std::chrono::seconds(5));
}

}  // namespace

SecretServiceSession::SecretServiceSession() {
  if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) {
    // Kept apart from the text so that a variable that was unset is removed again at the end, not
    // set to an empty string.
    hadAddress_ = true;
    oldAddress_ = old;
  }
  for (const char* folder : {"home", "run", "data", "config"}) mkdir(home_.file(folder).c_str(), 0700);
  if (!startBus() || !startKeyring() || !waitForService()) return;
  // Set only after all three steps succeeded, so a failed session leaves the process on its former
  // bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SecretServiceSession::~SecretServiceSession() {
  // Without a ready session the environment still names the former bus, and the call below would
  // change the connection to that one. This has to happen before the bus is stopped.
  if (ready()) {
    // The process's shared session connection (libsecret's) is on this
    // bus; by default its closing would terminate the process.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
  }
  stop(keyring_);
  stop(bus_);
  if (hadAddress_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

bool SecretServiceSession::startBus() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    why_ = "no pipe for the bus address";
    return false;
  }
  bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
               {"PATH=/usr/bin:/bin", "HOME=" + home_.file("home")}, -1, pipeFds[1]);
  // The daemon now holds the only write end, so its exit shows up as end of input in the loop
  // below.
  close(pipeFds[1]);
  if (bus_ < 0) {
    close(pipeFds[0]);
    why_ = "dbus-daemon cannot be started";
    return false;
  }
  // The daemon prints its address once it listens.
  auto until = std::chrono::steady_clock::now() + kDeadline;
  char chunk[256];
  while (address_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd entry{pipeFds[0], POLLIN, 0};
    // Wakes at least every 100 ms to look at the deadline again, even when the daemon prints
    // nothing.
    if (poll(&entry, 1, 100) <= 0) continue;
    ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    address_.append(chunk, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  size_t end = address_.find('\n');
  if (end == std::string::npos) {
    why_ = "dbus-daemon gave no address";
    return false;
  }
  // Cuts the newline and whatever follows it, leaving the bare address for the keyring's
  // environment and the connection.
  address_.resize(end);
  return true;
}

bool SecretServiceSession::startKeyring() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    why_ = "no pipe for the keyring's password";
    return false;
  }
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   {"PATH=/usr/bin:/bin", "HOME=" + home_.file("home"), "XDG_RUNTIME_DIR=" + home_.file("run"),
                    "XDG_DATA_HOME=" + home_.file("data"), "XDG_CONFIG_HOME=" + home_.file("config"),
                    "DBUS_SESSION_BUS_ADDRESS=" + address_},
                   pipeFds[0], -1);
  close(pipeFds[0]);
  // The password of the new login keyring, then the end of its input.
  const char password[] = "throwaway test password";
  // One byte less than the array, so the terminating zero does not become part of the password.
  bool written = write(pipeFds[1], password, sizeof password - 1) == static_cast<ssize_t>(sizeof password - 1);
  close(pipeFds[1]);
  if (keyring_ < 0 || !written) {
    why_ = "gnome-keyring-daemon cannot be started (is gnome-keyring installed?)";
    return false;
  }
  return true;
}

// Opens a connection of its own by address, because the process's environment does not name the
// private bus yet.
bool SecretServiceSession::waitForService() {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    why_ = std::string("the private bus does not answer: ") + (error ? error->message : "?");
    if (error) g_error_free(error);
    return false;
  }
  bool owned = false;
  for (auto until = std::chrono::steady_clock::now() + kDeadline; !owned && std::chrono::steady_clock::now() < until;) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // No reply within 2000 ms counts as "not owned yet" and the loop asks again.
    if (reply) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      owned = has;
      g_variant_unref(reply);
    }
    if (!owned) {
      // A keyring daemon that has exited will never take the name, so the wait ends early. This
      // call has also reaped it, and resetting the pid keeps stop() from signalling a number the
      // system may have reused.
      if (waitpid(keyring_, nullptr, WNOHANG) == keyring_) {
        keyring_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!owned) why_ = "gnome-keyring-daemon did not take org.freedesktop.secrets on the private bus";
  return owned;
}

}  // namespace vorel::test
