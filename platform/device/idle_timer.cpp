#include "platform/device/idle_timer.h"

#include <mutex>
#include <utility>

namespace vorel::device {

namespace {
struct IdleTimerState {
  std::mutex mutex;
  bool disabled = false;
  bool chosen = false;
  std::function<void(bool)> backend;
};

IdleTimerState& state() {
  static auto* s = new IdleTimerState();
  return *s;
}
}  // namespace

void setIdleTimerDisabled(bool disabled) {
  std::function<void(bool)> backend;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().disabled = disabled;
    state().chosen = true;
    backend = state().backend;
  }
  // Called outside the lock: a back end may ask for the state.
  if (backend) backend(disabled);
}

bool idleTimerDisabled() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().disabled;
}

bool idleTimerChosen() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().chosen;
}

void setIdleTimerBackend(std::function<void(bool disabled)> apply) {
  bool chosen = false;
  bool disabled = false;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().backend = apply;
    chosen = state().chosen;
    disabled = state().disabled;
  }
  if (apply && chosen) apply(disabled);
}

void resetIdleTimer() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().disabled = false;
  state().chosen = false;
  state().backend = nullptr;
}

}  // namespace vorel::device
