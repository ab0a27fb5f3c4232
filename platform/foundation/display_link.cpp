/*
 * Drives the target from a repeating run loop timer whose id doubles as the running flag: zero
 * means stopped, so a second start or invalidate does nothing.
 */
#include "platform/foundation/display_link.h"

namespace vorel {

DisplayLink::DisplayLink(RunLoop& loop, Target target) : loop_(loop), target_(std::move(target)) {}

DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::setFrameInterval(int32_t interval) { frameInterval_ = interval < 1 ? 1 : interval; }

void DisplayLink::setRefreshPeriod(double seconds) {
  if (seconds <= 0) seconds = 1.0 / 60.0;
  period_ = std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
  // A timer keeps the period it was added with, so a running one is replaced; the refresh count
  // carries on.
  if (isRunning()) {
    invalidate();
    start();
  }
}

void DisplayLink::start() {
  if (timer_) return;
  timer_ = loop_.addRepeatingTimer(period_, [this] { refresh(); });
}

void DisplayLink::invalidate() {
  if (!timer_) return;
  loop_.cancelTimer(timer_);
  timer_ = 0;
}

void DisplayLink::refresh() {
  ++refreshes_;
  if (refreshes_ % static_cast<uint64_t>(frameInterval_) != 0) return;
  if (target_) target_();
}

}  // namespace vorel
