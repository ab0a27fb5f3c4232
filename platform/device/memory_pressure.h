#pragma once
// The system's memory warning, as a phone raises it when the application
// should give memory back. Linux sends no such warning, so the watcher
// reads the figures on every check:
//   - inside a memory-limited control group (v2: memory.max and
//     memory.current; v1: memory.limit_in_bytes and memory.usage_in_bytes),
//     usage at or above 90 % of the limit;
//   - without a limit, MemAvailable of /proc/meminfo below the threshold
//     (MiB; 256 unless the caller gives another);
//   - in either case, a control group (v2) whose memory.pressure reports
//     "some avg10" of 10 % or more: tasks stalled waiting for memory.
// A check that finds memory pressed after a calm one posts
// kMemoryWarningNotification on the notification bus given; while
// memory stays pressed no further warning is posted. The first check
// counts as coming after a calm one.
//
// The files are read from the roots given (tests point them at folders
// of their own). Main thread: checks run on the main run loop's timer.

#include <cstdint>
#include <string>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/run_loop.h"

namespace vorel::device {

extern const char* const kMemoryWarningNotification;  // "ApplicationDidReceiveMemoryWarningNotification"

struct MemoryPressureSources {
  // The process's control-group folder; "" finds it from /proc/self/cgroup
  // under /sys/fs/cgroup.
  std::string cgroupDir;
  std::string meminfo = "/proc/meminfo";
  double thresholdMiB = 256;
};

// What one check read; -1 where a figure was not there.
struct MemoryFigures {
  double limitMiB = -1;
  double usedMiB = -1;
  double availableMiB = -1;
  double pressureAvg10 = -1;
};

class MemoryPressureWatcher {
 public:
  // Warnings go to the bus (the player's), which outlives the watcher.
  explicit MemoryPressureWatcher(NotificationBus& bus, MemoryPressureSources sources = {});
  // Stops the timer.
  ~MemoryPressureWatcher();
  MemoryPressureWatcher(const MemoryPressureWatcher&) = delete;
  MemoryPressureWatcher& operator=(const MemoryPressureWatcher&) = delete;

  // Checks every `seconds` on the run loop until stopped or destroyed.
  void start(RunLoop& loop, double seconds);
  void stop();

  // One check now; true when it posted a warning.
  bool check();
  bool pressed() const { return pressed_; }
  MemoryFigures read() const;
  // Whether the figures say memory is pressed (see above).
  bool isPressed(const MemoryFigures& figures) const;

  // The control-group folder of the process named by a /proc/self/cgroup
  // text ("0::/path" for v2, "N:memory:/path" for v1) under `root`; ""
  // when the text names none.
  static std::string cgroupDirFromText(const std::string& text, const std::string& root);

 private:
  NotificationBus& bus_;
  MemoryPressureSources sources_;
  bool pressed_ = false;
  RunLoop* loop_ = nullptr;
  TimerId timer_ = 0;
};

}  // namespace vorel::device
