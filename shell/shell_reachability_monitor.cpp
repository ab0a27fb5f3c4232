#include "shell/shell_reachability_monitor.h"

#include <chrono>
#include <mutex>

#include "rt2/io/reachability.h"

namespace vorel {

namespace {

std::mutex& providerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<int()>& providerSlot() {
  static std::function<int()> provider;
  return provider;
}

int currentStatus() {
  std::function<int()> provider;
  {
    std::lock_guard<std::mutex> lock(providerMutex());
    provider = providerSlot();
  }
  if (provider) return provider();
  return static_cast<int>(NetworkStateListener().getNetworkStatus());
}

}  // namespace

ShellReachabilityMonitor& ShellReachabilityMonitor::sharedManager() {
  static ShellReachabilityMonitor* shared = new ShellReachabilityMonitor();  // lives for the process
  return *shared;
}

ShellReachabilityMonitor::~ShellReachabilityMonitor() { stopMonitoring(); }

void ShellReachabilityMonitor::setStatusProviderForTesting(std::function<int()> provider) {
  std::lock_guard<std::mutex> lock(providerMutex());
  providerSlot() = std::move(provider);
}

void ShellReachabilityMonitor::setReachabilityStatusChangeBlock(Callback callback) { callback_ = std::move(callback); }

void ShellReachabilityMonitor::startMonitoring() {
  if (timer_ != 0) return;
  last_ = -2;
  std::weak_ptr<bool> alive = alive_;
  auto tick = [this, alive] {
    if (alive.lock()) check();
  };
  timer_ = RunLoop::main().addRepeatingTimer(std::chrono::seconds(1), tick);
  RunLoop::main().post(tick);  // the current status, once known
}

void ShellReachabilityMonitor::stopMonitoring() {
  if (timer_ == 0) return;
  RunLoop::main().cancelTimer(timer_);
  timer_ = 0;
}

void ShellReachabilityMonitor::check() {
  if (timer_ == 0) return;  // stopped before this turn came
  int status = currentStatus();
  if (status == last_) return;
  last_ = status;
  if (callback_) {
    Callback callback = callback_;  // the callback may replace itself
    callback(status);
  }
}

}  // namespace vorel
