#pragma once
// A display link: calls its target on the main run loop once per screen
// refresh, or once every `frameInterval` refreshes. Without a screen to
// follow (headless) the refresh is a timer of the given period, 1/60 s by
// default; with a window it is the window's refresh period.
//
// Main thread: created, started and invalidated on the run loop's thread.

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/foundation/run_loop.h"

namespace vorel {

class DisplayLink {
 public:
  using Target = std::function<void()>;

  DisplayLink(RunLoop& loop, Target target);
  ~DisplayLink();  // invalidates
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // The target runs every `interval` refreshes; below 1 counts as 1.
  void setFrameInterval(int32_t interval);
  int32_t frameInterval() const { return frameInterval_; }
  // Seconds between refreshes (1/60 when not given; 0 or less keeps 1/60).
  void setRefreshPeriod(double seconds);

  void start();       // adds the link to the run loop
  void invalidate();  // removes it; the target is never called again
  bool isRunning() const { return timer_ != 0; }

  // One screen refresh: counts it and calls the target on every
  // frameInterval-th one. The timer calls this; hosts whose refresh comes
  // from elsewhere (a swap that waits for vsync) may call it directly.
  void refresh();
  uint64_t refreshCount() const { return refreshes_; }

 private:
  RunLoop& loop_;
  Target target_;
  int32_t frameInterval_ = 1;
  std::chrono::nanoseconds period_{16666667};
  TimerId timer_ = 0;
  uint64_t refreshes_ = 0;
};

}  // namespace vorel
