/*
 * Turns Linux memory figures into a one-time warning on the notification bus. The constructor
 * settles which control-group folder to read; a run loop timer, or a direct caller, then runs
 * check, which reads the figures, judges them and compares the result with the previous one.
 * Figures that can't be read travel as -1, so each judgement has to rule that value out. The
 * pressed state has no lock, so checks belong on one thread.
 */
#include "platform/device/memory_pressure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/foundation/notification_bus.h"

namespace vorel::device {

const char* const kMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;
// Usage of a limited group from which on memory counts as pressed.
constexpr double kLimitShare = 0.9;
// Share of the last ten seconds in which some task waited for memory.
constexpr double kPressureAvg10 = 10.0;

// A missing file and an empty one both give "", which the parsers below report as -1.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file that holds one number of bytes, as MiB; -1 when missing, "max"
// or not a number. Limits near the largest 64-bit value (v1's "no limit")
// count as none.
double readBytesFile(const std::string& path) {
  std::string text = readText(path);
  if (text.empty()) return -1;
  const char* start = text.c_str();
  char* end = nullptr;
  unsigned long long bytes = strtoull(start, &end, 10);
  // "max" has no leading digits, so end stays at start. Only a newline or the end may follow the
  // number: "536870912\n" gives 512 MiB.
  if (end == start || (*end != '\n' && *end != '\0')) return -1;
  if (bytes >= (1ULL << 62)) return -1;
  return static_cast<double>(bytes) / kBytesPerMiB;
}

// MemAvailable of a meminfo text, in MiB; -1 when missing.
double availableOf(const std::string& meminfo) {
  const char* key = "MemAvailable:";
  size_t at = meminfo.find(key);
  // The key counts only at the start of a line, not inside a longer name.
  if (at == std::string::npos || (at > 0 && meminfo[at - 1] != '\n')) return -1;
  const char* start = meminfo.c_str() + at + strlen(key);
  char* end = nullptr;
  long long kb = strtoll(start, &end, 10);
  if (end == start || kb < 0) return -1;
  // The file gives kilobytes, so 2097152 becomes 2048 MiB.
  return static_cast<double>(kb) / 1024.0;
}

// "some avg10=X ..." of a pressure file; -1 when missing.
double someAvg10Of(const std::string& pressure) {
  // rfind from position 0 tests whether the text starts with "some "; otherwise the line must
  // follow a newline.
  size_t line = pressure.rfind("some ", 0) == 0 ? 0 : pressure.find("\nsome ");
  if (line == std::string::npos) return -1;
  size_t at = pressure.find("avg10=", line);
  if (at == std::string::npos) return -1;
  const char* start = pressure.c_str() + at + 6;
  char* end = nullptr;
  double value = strtod(start, &end);
  return end == start ? -1 : value;
}

}  // namespace

MemoryPressureWatcher::MemoryPressureWatcher(NotificationBus& bus, MemoryPressureSources sources)
    : bus_(bus), sources_(std::move(sources)) {
  // Looked up once, so a later move of the process to another group isn't followed.
  if (sources_.cgroupDir.empty()) {
    sources_.cgroupDir = cgroupDirFromText(readText("/proc/self/cgroup"), "/sys/fs/cgroup");
  }
}

MemoryPressureWatcher::~MemoryPressureWatcher() { stop(); }

std::string MemoryPressureWatcher::cgroupDirFromText(const std::string& text, const std::string& root) {
  std::istringstream lines(text);
  std::string line, unified, memoryV1;
  while (std::getline(lines, line)) {
    // hierarchy-id:controllers:path
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string id = line.substr(0, first);
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // A path that climbs with "/../" could lead outside root, so its line is ignored.
    if (path.empty() || path[0] != '/' || path.find("/../") != std::string::npos) continue;
    if (id == "0" && controllers.empty()) {
      unified = root + (path == "/" ? "" : path);
    } else {
      std::istringstream names(controllers);
      std::string name;
      while (std::getline(names, name, ',')) {
        // Version 1 may list several controllers together: "4:cpu,memory:/app" under
        // "/sys/fs/cgroup" gives "/sys/fs/cgroup/memory/app".
        if (name == "memory") memoryV1 = root + "/memory" + (path == "/" ? "" : path);
      }
    }
  }
  // A v1 memory controller carries the limit when there is one; the unified
  // hierarchy otherwise.
  return memoryV1.empty() ? unified : memoryV1;
}

MemoryFigures MemoryPressureWatcher::read() const {
  MemoryFigures figures;
  const std::string& dir = sources_.cgroupDir;
  if (!dir.empty()) {
    figures.limitMiB = readBytesFile(dir + "/memory.max");
    // A missing or unlimited memory.max leads to the version 1 names, so the folder's version
    // needn't be known.
    if (figures.limitMiB >= 0) {
      figures.usedMiB = readBytesFile(dir + "/memory.current");
    } else {
      figures.limitMiB = readBytesFile(dir + "/memory.limit_in_bytes");
      if (figures.limitMiB >= 0) figures.usedMiB = readBytesFile(dir + "/memory.usage_in_bytes");
    }
    figures.pressureAvg10 = someAvg10Of(readText(dir + "/memory.pressure"));
  }
  figures.availableMiB = availableOf(readText(sources_.meminfo));
  return figures;
}

bool MemoryPressureWatcher::isPressed(const MemoryFigures& f) const {
  if (f.pressureAvg10 >= kPressureAvg10) return true;
  // With a limit and a usage figure this answer is final, and the machine's available memory isn't
  // consulted. A limit of 512 MiB counts as pressed from 460.8 MiB.
  if (f.limitMiB > 0 && f.usedMiB >= 0) return f.usedMiB >= kLimitShare * f.limitMiB;
  return f.availableMiB >= 0 && f.availableMiB < sources_.thresholdMiB;
}

bool MemoryPressureWatcher::check() {
  bool pressed = isPressed(read());
  bool warn = pressed && !pressed_;
  // Updated before posting, so an observer that asks pressed() during the warning gets the new
  // state. A calm check resets it and arms the next warning.
  pressed_ = pressed;
  if (warn) {
    Notification warning;
    warning.name = kMemoryWarningNotification;
    bus_.post(warning);
  }
  return warn;
}

void MemoryPressureWatcher::start(RunLoop& loop, double seconds) {
  // Cancels a timer from an earlier start, so restarting changes the interval instead of adding a
  // second timer.
  stop();
  loop_ = &loop;
  auto interval = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds));
  timer_ = loop.addRepeatingTimer(interval, [this] { check(); });
}

void MemoryPressureWatcher::stop() {
  // The loop is held by plain pointer and must still exist here. Cancelling matters because the
  // timer's callback captures this; the destructor relies on it.
  if (loop_ && timer_) loop_->cancelTimer(timer_);
  loop_ = nullptr;
  timer_ = 0;
}

}  // namespace vorel::device
