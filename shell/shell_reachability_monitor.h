#pragma once
// The reachability monitor the shell's HTTP client offers: statuses -1
// (undetermined), 0 (not reachable), 1 (cellular) and 2 (WiFi). Once
// started it calls its one callback on the main run loop with the current
// status, then on every change, until stopped. It reads the runtime's
// reachability monitor (polled once a second: that monitor's single change
// callback belongs to the player). Main thread.

#include <functional>
#include <memory>

#include "platform/foundation/run_loop.h"

namespace vorel {

class ShellReachabilityMonitor {
 public:
  using Callback = std::function<void(int status)>;

  static ShellReachabilityMonitor& sharedManager();

  void setReachabilityStatusChangeBlock(Callback callback);
  void startMonitoring();
  void stopMonitoring();
  bool monitoring() const { return timer_ != 0; }

  // Tests give the status here instead of the runtime's monitor; an empty
  // function goes back to it.
  static void setStatusProviderForTesting(std::function<int()> provider);

  ~ShellReachabilityMonitor();

 private:
  void check();

  Callback callback_;
  TimerId timer_ = 0;
  int last_ = -2;  // nothing reported yet
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel
