#pragma once
// The application's idle timer: whether the system may dim the screen and
// let it sleep while no input arrives. Scripts turn it off to keep the
// screen on during play (vorel_native.setKeepScreenOn).
//
// The window layer installs the back end that does it on its display;
// until one is installed, and without a window, only the choice is kept,
// and it is applied when a back end arrives. Each program keeps one in its
// device (platform/device/device.h). Any thread.

#include <functional>
#include <mutex>

namespace vorel::device {

class IdleTimer {
 public:
  IdleTimer() = default;
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // true: the screen stays on.
  void setDisabled(bool disabled);
  bool disabled() const;
  // Whether a script or the host has made a choice.
  bool chosen() const;

  // The back end receives each choice (and, when installed, the choice made
  // before); an empty function removes it.
  void setBackend(std::function<void(bool disabled)> apply);

 private:
  mutable std::mutex mutex_;
  bool disabled_ = false;
  bool chosen_ = false;
  std::function<void(bool)> backend_;
};

}  // namespace vorel::device
