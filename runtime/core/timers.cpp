#include "runtime/core/timers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/core/core_object.h"
#include "runtime/core/frame_clock.h"
#include "runtime/core/native_context.h"

namespace vorel {

namespace {
double frameLoopMilliseconds() { return FpsCounter::now().toSeconds() * 1000.0; }
}  // namespace

Timers::Timers() : clock_(frameLoopMilliseconds) {}

Timers::Timers(Clock clock) : clock_(clock ? std::move(clock) : Clock(frameLoopMilliseconds)) {}

Timers::~Timers() { clear(); }

double Timers::now() const {
  const double reading = pausedAt_ >= 0 ? pausedAt_ : clock_();
  return reading - pausedTotal_;
}

void Timers::pause() {
  if (pausedAt_ < 0) pausedAt_ = clock_();
}

void Timers::resume() {
  if (pausedAt_ < 0) return;
  pausedTotal_ += clock_() - pausedAt_;
  pausedAt_ = -1;
}

void Timers::releaseCallback(Timer* timer) {
  if (FunctionHandle* cb = timer->callback) {
    timer->callback = nullptr;
    cb->scriptRelease();
  }
}

int32_t Timers::add(bool repeat, int32_t delay, FunctionHandle* callback) {
  int32_t id = static_cast<int32_t>(++lastId_);
  auto* timer = new Timer;
  timer->id = id;
  timer->delay = delay;
  timer->callback = callback;
  if (callback) callback->scriptAcquire();
  timer->repeat = repeat;
  timer->removed = false;
  timer->due = now() + std::max(delay, 0);
  pending_.push_back(timer);
  return id;
}

bool Timers::remove(int32_t id) {
  // Ids grow, so a timer newer than every active one can only be pending.
  std::vector<Timer*>& list =
      (!active_.empty() && active_.back()->id >= id) ? active_ : pending_;
  for (Timer* timer : list) {
    if (timer->id == id && !timer->removed) {
      timer->removed = true;
      releaseCallback(timer);
      return true;
    }
  }
  return false;
}

void Timers::reschedule(Timer* timer, double now) {
  const double period = std::max(timer->delay, 0);
  if (period <= 0) {
    timer->due = now;  // due again at the next update
    return;
  }
  timer->due += period;
  // Periods already past (a long frame, a stall) are skipped, keeping the
  // interval's phase.
  if (timer->due <= now) timer->due += period * (std::floor((now - timer->due) / period) + 1);
}

void Timers::update(float /*dt*/) {
  if (!pending_.empty()) {
    active_.insert(active_.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  if (active_.empty()) return;
  const double now = this->now();
  bool anyRemoved = false;
  // Only the timers present now take part; callbacks that add timers put
  // them in pending, so `active_` does not change during the pass. It is in
  // the order the timers were added, which the stable sort keeps for ties.
  std::vector<Timer*> due;
  for (Timer* timer : active_) {
    if (timer->removed) {
      anyRemoved = true;
    } else if (timer->due <= now) {
      due.push_back(timer);
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) { return a->due < b->due; });
  for (Timer* timer : due) {
    if (timer->removed) continue;  // cleared by an earlier callback of this pass
    if (FunctionHandle* cb = timer->callback) {
      // The callback may clear its own timer; keep it alive for the call.
      cb->retain();
      cb->call(kScriptNone, nullptr, 0, nullptr);
      cb->release();
    }
    if (timer->removed) {
      // Cleared by its own callback (or an earlier one).
      anyRemoved = true;
    } else if (timer->repeat) {
      reschedule(timer, now);
    } else {
      timer->removed = true;
      releaseCallback(timer);
      anyRemoved = true;
    }
  }
  if (!anyRemoved) return;
  auto end = std::remove_if(active_.begin(), active_.end(), [](Timer* timer) {
    if (!timer->removed) return false;
    releaseCallback(timer);
    delete timer;
    return true;
  });
  active_.erase(end, active_.end());
}

void Timers::clear() {
  // Releasing a callback can run script finalizers but never re-enters the
  // timers, so the lists can be walked directly.
  for (auto* list : {&pending_, &active_}) {
    for (Timer* timer : *list) {
      releaseCallback(timer);
      delete timer;
    }
    list->clear();
  }
}

int32_t addTimer(NativeContext* ctx, FunctionHandle* callback, int32_t delay, bool repeat) {
  if (!callback) return 0;
  if (!ctx || !ctx->timers) return 0;
  return ctx->timers->add(repeat, delay, callback);
}

bool removeTimer(NativeContext* ctx, int32_t id) {
  if (!ctx || !ctx->timers) return false;
  return ctx->timers->remove(id);
}

}  // namespace vorel
