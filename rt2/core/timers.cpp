#include "rt2/core/timers.h"

#include <algorithm>

#include "rt2/core/core_object.h"
#include "rt2/core/native_context.h"

namespace vorel {

Timers::~Timers() { clear(); }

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
  timer->remaining = delay;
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

void Timers::update(float dt) {
  if (!pending_.empty()) {
    active_.insert(active_.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  if (active_.empty()) return;
  const int32_t ms = static_cast<int32_t>(dt * 1000);
  bool anyRemoved = false;
  // Only the timers present now take part; callbacks that add timers put
  // them in pending, so `active_` does not grow during the pass.
  const size_t count = active_.size();
  for (size_t i = 0; i < count; ++i) {
    Timer* timer = active_[i];
    if (timer->removed) {
      anyRemoved = true;
      continue;
    }
    timer->remaining -= ms;
    if (timer->remaining > 0) continue;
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
      timer->remaining = timer->delay;  // the overshoot is dropped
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

int32_t addTimer(FunctionHandle* callback, int32_t delay, bool repeat) {
  if (!callback) return 0;
  NativeContext* ctx = currentContext();
  if (!ctx || !ctx->timers) return 0;
  return ctx->timers->add(repeat, delay, callback);
}

bool removeTimer(int32_t id) {
  NativeContext* ctx = currentContext();
  if (!ctx || !ctx->timers) return false;
  return ctx->timers->remove(id);
}

}  // namespace vorel
