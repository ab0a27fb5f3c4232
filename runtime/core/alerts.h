#pragma once
// Simple alerts raised by scripts (vorel_native.alert): a queue of
// messages shown one at a time, in order. Showing one logs it and hands it
// to the host (the window layer draws it); the host reports the press of
// its one button with pressAlertButton, which shows the next message.
// Main thread, but safe from any.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vorel {

struct AlertInfo {
  std::string title;        // empty
  std::string message;
  std::string buttonTitle;  // the translated "Cancel"
};

struct AlertHost {
  std::function<void(const AlertInfo&)> show;
  std::function<void()> dismiss;  // hide the shown alert at once
};
// Installs the host's hooks (empty ones: alerts are only logged).
void setAlertHost(AlertHost host);

// Queues the message; shows it when it is the only one queued. A null
// message is taken as empty.
void showAlert(const char* utf8Message);
// The button of the shown alert: the first message goes, and the next one,
// if any, is shown.
void pressAlertButton();
// When an alert is shown: hides it, empties the queue and forgets it (the
// runtime's stop).
void dismissAlerts();

std::optional<AlertInfo> currentAlert();
size_t queuedAlertCount();

}  // namespace vorel
