/*
 * Keeps the keep-awake choice under a mutex and passes it to a replaceable back end. A choice made
 * before the back end arrives is remembered and delivered on installation.
 */
#include "platform/device/idle_timer.h"

#include <utility>

namespace vorel::device {

void IdleTimer::setDisabled(bool disabled) {
  std::function<void(bool)> backend;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    disabled_ = disabled;
    chosen_ = true;
    backend = backend_;
  }
  // Called outside the lock: a back end may ask for the state.
  if (backend) backend(disabled);
}

bool IdleTimer::disabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disabled_;
}

bool IdleTimer::chosen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chosen_;
}

void IdleTimer::setBackend(std::function<void(bool disabled)> apply) {
  bool chosen = false;
  bool disabled = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    backend_ = apply;
    chosen = chosen_;
    disabled = disabled_;
  }
  // With no choice made yet, the back end isn't called and the display keeps its own behaviour.
  if (apply && chosen) apply(disabled);
}

}  // namespace vorel::device
