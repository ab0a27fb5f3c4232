#pragma once
// The context's script timers behind setTimeout and setInterval.
//
// Timers advance once per frame by the frame time, not by a clock of their
// own, so they stand still while the runtime is paused. A timer added
// during an update waits in `pending` and joins `active` at the next
// update; removal only marks a timer, and the update compacts the list
// once at its end. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorel {

class FunctionHandle;

struct Timer {
  int32_t id = 0;
  int32_t delay = 0;                    // milliseconds
  FunctionHandle* callback = nullptr;   // acquired (referenced and protected)
  bool repeat = false;
  bool removed = false;
  int32_t remaining = 0;                // milliseconds until due
};

class Timers {
 public:
  Timers() = default;
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  bool start() { return true; }
  // A new timer with the next id (1, 2, 3 ... per context). The callback
  // gets one reference and a protection of its own.
  int32_t add(bool repeat, int32_t delay, FunctionHandle* callback);
  // Marks the timer removed and releases its callback; false when no live
  // timer has that id.
  bool remove(int32_t id);
  // Advances every timer present when the pass begins by dt seconds and
  // fires the due ones. A frame longer than the delay fires a timer once.
  void update(float dt);
  // Releases every callback and frees every timer.
  void clear();

  size_t activeCount() const { return active_.size(); }
  size_t pendingCount() const { return pending_.size(); }
  uint32_t lastId() const { return lastId_; }

 private:
  static void releaseCallback(Timer* timer);

  uint32_t lastId_ = 0;
  std::vector<Timer*> active_;
  std::vector<Timer*> pending_;
};

// vorel_native.addTimer on the current context's timers: 0 without a
// callback or without timers.
int32_t addTimer(FunctionHandle* callback, int32_t delay, bool repeat);
// vorel_native.removeTimer: an unknown, fired or removed id does nothing.
bool removeTimer(int32_t id);

}  // namespace vorel
