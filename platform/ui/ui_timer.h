#pragma once
// The clock that screen models keep time on: repeating timers whose ticks
// run on the main thread. The default source is the main run loop; tests
// hand a model a ManualTimerSource and move its time forward by hand, so a
// 120-second report or a 60-second count-down is checked without waiting.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace vorel {

using UiTimerId = uint64_t;  // 0 is never a timer

class UiTimerSource {
 public:
  using Duration = std::chrono::milliseconds;
  virtual ~UiTimerSource() = default;
  // Calls tick first after firstDelay (0: at the next turn), then every
  // interval, until cancelled.
  virtual UiTimerId startRepeating(Duration firstDelay, Duration interval, std::function<void()> tick) = 0;
  // Cancelling from inside the timer's own tick is allowed.
  virtual void cancel(UiTimerId id) = 0;
  // The source's clock, for what moves with time between ticks (the
  // steady clock for the main loop's).
  virtual double seconds() const = 0;
};

// Timers on RunLoop::main().
UiTimerSource& mainLoopTimerSource();

// Time moves only when advance() is called; due ticks run inside it, in
// time order.
class ManualTimerSource : public UiTimerSource {
 public:
  UiTimerId startRepeating(Duration firstDelay, Duration interval, std::function<void()> tick) override;
  void cancel(UiTimerId id) override;
  // Moves the clock forward, running every tick that falls due on the way.
  void advance(Duration by);
  Duration now() const { return now_; }
  double seconds() const override { return std::chrono::duration<double>(now_).count(); }
  size_t activeCount() const { return timers_.size(); }

 private:
  struct Timer {
    Duration due;
    Duration interval;
    std::function<void()> tick;
  };
  Duration now_{0};
  UiTimerId nextId_ = 1;
  std::map<UiTimerId, Timer> timers_;
};

}  // namespace vorel
