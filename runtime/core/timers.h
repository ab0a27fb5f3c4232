#pragma once
// The context's script timers behind setTimeout and setInterval.
//
// A timer is due at the time it was added plus its delay, on the timers'
// clock: a monotonic clock that stands still while the runtime is paused.
// Timers fire once per frame, at the frame's update, so a timer fires at
// the first update at or after its due time and never before it. Due
// timers fire in the order of their due times, ties in the order they were
// added. An interval's next due time is its previous one plus the period,
// so it keeps its period on average; periods that a long frame or stall
// missed are skipped, not run in a burst.
//
// A timer added during an update waits in `pending` and joins `active` at
// the next update; removal only marks a timer, and the update compacts the
// list once at its end. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorel {

class FunctionHandle;
class NativeContext;

struct Timer {
  int32_t id = 0;
  int32_t delay = 0;                    // milliseconds
  FunctionHandle* callback = nullptr;   // acquired (referenced and protected)
  bool repeat = false;
  bool removed = false;
  double due = 0;                       // milliseconds on the timers' clock
};

class Timers {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<double()>;

  // The default clock is the frame loop's (FpsCounter::now()).
  Timers();
  explicit Timers(Clock clock);
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  bool start() { return true; }
  // A new timer with the next id (1, 2, 3 ... per context), due `delay`
  // milliseconds from now (a negative delay counts as 0). The callback gets
  // one reference and a protection of its own.
  int32_t add(bool repeat, int32_t delay, FunctionHandle* callback);
  // Marks the timer removed and releases its callback; false when no live
  // timer has that id.
  bool remove(int32_t id);
  // Fires the due timers among those present when the pass begins. The
  // timers read their own clock; dt, the frame time, is not needed.
  void update(float dt);
  // While paused the clock stands still: the time between pause and resume
  // does not count towards any delay.
  void pause();
  void resume();
  // Releases every callback and frees every timer.
  void clear();

  // The timers' clock: milliseconds, paused time taken out.
  double now() const;
  size_t activeCount() const { return active_.size(); }
  size_t pendingCount() const { return pending_.size(); }
  uint32_t lastId() const { return lastId_; }

 private:
  static void releaseCallback(Timer* timer);
  void reschedule(Timer* timer, double now);

  Clock clock_;
  double pausedTotal_ = 0;
  double pausedAt_ = -1;  // clock reading at pause; -1 while running
  uint32_t lastId_ = 0;
  std::vector<Timer*> active_;
  std::vector<Timer*> pending_;
};

// vorel_native.addTimer on the context's timers: 0 without a callback,
// a context or its timers.
int32_t addTimer(NativeContext* ctx, FunctionHandle* callback, int32_t delay, bool repeat);
// vorel_native.removeTimer: an unknown, fired or removed id does nothing.
bool removeTimer(NativeContext* ctx, int32_t id);

}  // namespace vorel
