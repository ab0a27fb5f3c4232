/*
 * Turns the runtime's network status into a callback that fires on the main run loop only when the
 * value differs from the last one reported. Observer events, the first report after a start and
 * test overrides all end in check(), which drops repeats and does nothing while no observer is
 * registered.
 */
#include "shell/shell_reachability_monitor.h"

#include <mutex>

#include "platform/foundation/run_loop.h"
#include "runtime/net/reachability.h"

namespace vorel {

int ShellReachabilityMonitor::currentStatus() {
  {
    std::lock_guard<std::mutex> lock(testStatusMutex_);
    if (testStatus_) return *testStatus_;
  }
  return static_cast<int>(network_.status());
}

ShellReachabilityMonitor::~ShellReachabilityMonitor() { stopMonitoring(); }

void ShellReachabilityMonitor::setStatusForTesting(std::optional<int> status) {
  {
    std::lock_guard<std::mutex> lock(testStatusMutex_);
    testStatus_ = status;
  }
  // The posted block may run after this object is gone; the weak pointer then fails to lock and
  // `this` is not touched.
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([this, alive] {
    if (alive.lock()) check();
  });
}

void ShellReachabilityMonitor::setReachabilityStatusChangeBlock(Callback callback) { callback_ = std::move(callback); }

void ShellReachabilityMonitor::startMonitoring() {
  if (observer_ != 0) return;
  // No real status is -2, so the first check after each start reports.
  last_ = -2;
  std::weak_ptr<bool> alive = alive_;
  auto heard = [this, alive] {
    if (alive.lock()) check();
  };
  observer_ = network_.addObserver([heard](NetworkStatus) { heard(); });
  RunLoop::main().post(heard);  // the current status, once known
}

void ShellReachabilityMonitor::stopMonitoring() {
  if (observer_ == 0) return;
  network_.removeObserver(observer_);
  observer_ = 0;
}

void ShellReachabilityMonitor::check() {
  if (observer_ == 0) return;  // stopped before this turn came
  int status = currentStatus();
  if (status == last_) return;
  // Stored before the call, so a check made from inside the callback does not report the same
  // status again.
  last_ = status;
  if (callback_) {
    Callback callback = callback_;  // the callback may replace itself
    callback(status);
  }
}

}  // namespace vorel
