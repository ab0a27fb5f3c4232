#pragma once
// The reachability monitor the shell's HTTP client offers: statuses -1
// (undetermined), 0 (not reachable), 1 (cellular) and 2 (WiFi). Once
// started it calls its one callback on the main run loop with the current
// status, then on every change, until stopped. It observes the runtime's
// reachability monitor it is given, which does the watching. One monitor is
// made where the program is assembled, on the program's runtime monitor,
// and handed to the installer. Main thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorel {

class ReachabilityMonitor;

class ShellReachabilityMonitor {
 public:
  using Callback = std::function<void(int status)>;

  // Reports what `network` (which outlives it) sees.
  explicit ShellReachabilityMonitor(ReachabilityMonitor& network) : network_(network) {}
  ShellReachabilityMonitor(const ShellReachabilityMonitor&) = delete;
  ShellReachabilityMonitor& operator=(const ShellReachabilityMonitor&) = delete;

  void setReachabilityStatusChangeBlock(Callback callback);
  void startMonitoring();
  void stopMonitoring();
  bool monitoring() const { return observer_ != 0; }

  // Tests give the status here instead of the runtime's monitor (a change
  // is reported as a real one would be), one it never gives (-1) too;
  // nullopt goes back to it.
  // Any thread.
  void setStatusForTesting(std::optional<int> status);

  ~ShellReachabilityMonitor();

 private:
  void check();
  int currentStatus();

  ReachabilityMonitor& network_;
  Callback callback_;
  int observer_ = 0;  // the runtime monitor's observer while monitoring
  int last_ = -2;     // nothing reported yet
  std::mutex testStatusMutex_;
  std::optional<int> testStatus_;  // given by a test
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel
