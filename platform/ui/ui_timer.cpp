/*
 * Provides two clocks for repeating ticks: one on the main run loop, one moved by hand. Both hand
 * out their own ids, counted from 1, and keep a map from id to timer, so a cancelled or unknown id
 * is simply not found.
 */
#include "platform/ui/ui_timer.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/foundation/run_loop.h"

namespace vorel {

namespace {

// The first tick is a one-shot; the repeating timer is armed by it, so the
// id handed out stays valid across the switch.
class MainLoopTimerSource : public UiTimerSource {
 public:
  UiTimerId startRepeating(Duration firstDelay, Duration interval, std::function<void()> tick) override {
    UiTimerId id = nextId_++;
    auto shared = std::make_shared<std::function<void()>>(std::move(tick));
    TimerId first = RunLoop::main().postAfter(firstDelay, [this, id, interval, shared] {
      auto it = loopIds_.find(id);
      if (it == loopIds_.end()) return;
      // The entry is switched to the repeating timer before the first tick runs, so a tick that
      // cancels its own id stops the repetition too.
      it->second = RunLoop::main().addRepeatingTimer(interval, [shared] { (*shared)(); });
      (*shared)();
    });
    loopIds_[id] = first;
    return id;
  }

  void cancel(UiTimerId id) override {
    auto it = loopIds_.find(id);
    if (it == loopIds_.end()) return;
    RunLoop::main().cancelTimer(it->second);
    loopIds_.erase(it);
  }

  double seconds() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

 private:
  UiTimerId nextId_ = 1;
  std::map<UiTimerId, TimerId> loopIds_;
};

}  // namespace

UiTimerSource& mainLoopTimerSource() {
  static MainLoopTimerSource* source = new MainLoopTimerSource;  // lives as long as the main loop
  return *source;
}

UiTimerId ManualTimerSource::startRepeating(Duration firstDelay, Duration interval,
                                            std::function<void()> tick) {
  UiTimerId id = nextId_++;
  // An interval of zero would never move due past the end, and advance() would loop forever.
  if (interval <= Duration::zero()) interval = Duration(1);
  timers_[id] = Timer{now_ + firstDelay, interval, std::move(tick)};
  return id;
}

void ManualTimerSource::cancel(UiTimerId id) { timers_.erase(id); }

void ManualTimerSource::advance(Duration by) {
  const Duration end = now_ + by;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // The earliest due timer wins, and the lowest id on a tie. The search restarts after each
      // tick because ticks may add or cancel timers. With first delay 0 and interval 1000,
      // advance(2500) ticks at 0, 1000 and 2000.
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    now_ = next->second.due;
    next->second.due += next->second.interval;
    // A copy: the tick may cancel its own timer.
    auto tick = next->second.tick;
    tick();
  }
  now_ = end;
}

}  // namespace vorel
