#pragma once
// Simple alerts raised by scripts (vorel_native.alert): a queue of
// messages shown one at a time, in order. Showing one logs it and hands it
// to the host (the window layer draws it); the host reports the press of
// its one button with pressButton, which shows the next message.
//
// The player owns one queue for the screens it shows on and hands it to
// each context it makes; a context made without one keeps its own. Main
// thread, but safe from any.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vorel {

namespace device {
class Device;
}

struct AlertInfo {
  std::string title;        // empty
  std::string message;
  std::string buttonTitle;  // the translated "Cancel"
};

struct AlertHost {
  std::function<void(const AlertInfo&)> show;
  std::function<void()> dismiss;  // hide the shown alert at once
};

class ScriptAlerts {
 public:
  // The button's title is in the first preferred language of the device
  // given (none: of the environment).
  explicit ScriptAlerts(std::shared_ptr<const device::Device> device = nullptr) : device_(std::move(device)) {}
  ScriptAlerts(const ScriptAlerts&) = delete;
  ScriptAlerts& operator=(const ScriptAlerts&) = delete;

  // Installs the host's hooks (empty ones: alerts are only logged).
  void setHost(AlertHost host);
  // Queues the message; shows it when it is the only one queued. A null
  // message is taken as empty.
  void show(const char* utf8Message);
  // The button of the shown alert: the first message goes, and the next
  // one, if any, is shown.
  void pressButton();
  // When an alert is shown: hides it, empties the queue and forgets it (the
  // runtime's stop).
  void dismiss();

  std::optional<AlertInfo> current() const;
  size_t queuedCount() const;

 private:
  // Makes the first queued message the shown alert. Called with the lock
  // held; returns what to hand to the host once the lock is released.
  std::optional<AlertInfo> showFirstLocked();

  mutable std::mutex mutex_;
  std::deque<std::string> messages_;
  std::optional<AlertInfo> shown_;
  AlertHost host_;
  const std::shared_ptr<const device::Device> device_;
};

// Logs an alert's message as it is shown.
void logAlert(const std::string& message);

}  // namespace vorel
