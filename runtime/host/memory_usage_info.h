#pragma once
// The low-memory state that the player checks once per frame and hands to
// the texture manager.
//
// A memory warning (the system's, posted as the device layer's
// kMemoryWarningNotification, which reaches handleMemoryWarning; or one
// that a test or the host injects) turns low memory on at the next check; low
// memory ends at a check with no new warning and the process's resident
// size below 40 % of physical memory. A warning that arrives while low
// memory is on is consumed by the next check (low memory stays on for it),
// so a later quiet check can still end the period.
//
// Sizes come from /proc: MemTotal of /proc/meminfo and VmRSS of
// /proc/self/status (both files can be replaced for tests). Main thread
// only, except handleMemoryWarning, which any thread may call.

#include <atomic>
#include <string>

#include "platform/foundation/notification_bus.h"

namespace vorel {

class MemoryUsageInfo {
 public:
  // Hears the warnings posted on the bus (its player's), which outlives it.
  explicit MemoryUsageInfo(NotificationBus& bus);
  MemoryUsageInfo(NotificationBus& bus, const std::string& meminfoPath, const std::string& statusPath);
  // Stops observing the system's warnings.
  ~MemoryUsageInfo();
  MemoryUsageInfo(const MemoryUsageInfo&) = delete;
  MemoryUsageInfo& operator=(const MemoryUsageInfo&) = delete;

  // Physical memory in MiB (0 when unreadable).
  double getTotalMemorySize() const { return totalMemory_; }
  // The process's resident size in MiB; 0 when the query fails.
  double usedMemory() const;
  // See above; writes "_lowMemory = true;" / "_lowMemory = false;" to the
  // system log when the state changes.
  bool lowMemory();
  void handleMemoryWarning() {
    didReceiveMemoryWarning_ = true;
    warningForScripts_ = true;
  }
  // Whether a warning came since the last call: the game's scripts hear
  // of each one once.
  bool takeWarningForScripts() { return warningForScripts_.exchange(false); }

  // A "kB" line of a /proc file ("MemTotal:  16314136 kB") as MiB; -1 when
  // the key is missing or its value is not a number.
  static double readKilobyteField(const std::string& path, const std::string& key);

 private:
  std::atomic<bool> didReceiveMemoryWarning_{false};
  std::atomic<bool> warningForScripts_{false};
  bool lowMemory_ = false;
  double totalMemory_ = 0;
  std::string statusPath_;
  NotificationBus& bus_;
  int warningToken_ = 0;
};

}  // namespace vorel
