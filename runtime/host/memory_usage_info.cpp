/*
 * Turns memory warnings and the process's resident size into a low-memory state with two
 * thresholds: a warning switches it on, a small enough size switches it off. The total is read
 * once at construction, the resident size again whenever it is asked for. lowMemory() clears the
 * warning flag by an atomic exchange, so a warning from another thread is not lost between reading
 * and clearing.
 */
#include "runtime/host/memory_usage_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"

namespace vorel {

MemoryUsageInfo::MemoryUsageInfo(NotificationBus& bus) : MemoryUsageInfo(bus, "/proc/meminfo", "/proc/self/status") {}

MemoryUsageInfo::MemoryUsageInfo(NotificationBus& bus, const std::string& meminfoPath, const std::string& statusPath)
    : statusPath_(statusPath), bus_(bus) {
  double total = readKilobyteField(meminfoPath, "MemTotal");
  if (total < 0) {
    logMessage(LOG_WARNING, "memory: MemTotal unreadable in %s", meminfoPath.c_str());
    total = 0;
  }
  totalMemory_ = total;
  warningToken_ = bus_.addObserver(
      device::kMemoryWarningNotification, [this](const Notification&) { handleMemoryWarning(); });
}

MemoryUsageInfo::~MemoryUsageInfo() { bus_.removeObserver(warningToken_); }

double MemoryUsageInfo::readKilobyteField(const std::string& path, const std::string& key) {
  FILE* f = fopen(path.c_str(), "re");
  if (!f) return -1;
  char line[256];
  double result = -1;
  while (fgets(line, sizeof line, f)) {
    size_t n = key.size();
    // The colon must follow the key directly, so a longer name that merely starts with it does not
    // match. After a match of n characters, line[n] is at worst the terminator.
    if (strncmp(line, key.c_str(), n) != 0 || line[n] != ':') continue;
    char* end = nullptr;
    const char* value = line + n + 1;
    long long kb = strtoll(value, &end, 10);
    // strtoll leaves end at value when it finds no digits, and -1 stays. 16314136 kB gives about
    // 15931.8 MiB.
    if (end != value && kb >= 0) result = static_cast<double>(kb) / 1024.0;
    break;
  }
  fclose(f);
  return result;
}

double MemoryUsageInfo::usedMemory() const {
  double used = readKilobyteField(statusPath_, "VmRSS");
  return used < 0 ? 0 : used;
}

bool MemoryUsageInfo::lowMemory() {
  if (lowMemory_) {
    // A warning during low memory keeps it on for this check and is then
    // forgotten; otherwise one such warning would pin low memory on for
    // the rest of the process.
    if (didReceiveMemoryWarning_.exchange(false)) return true;
    if (usedMemory() < 0.4 * totalMemory_) {
      lowMemory_ = false;
      logMessage(LOG_ALWAYS, "_lowMemory = false;");
    }
  } else if (didReceiveMemoryWarning_.exchange(false)) {
    lowMemory_ = true;
    logMessage(LOG_ALWAYS, "_lowMemory = true;");
  }
  return lowMemory_;
}

}  // namespace vorel
