/*
 * Queues alert messages and presents them one at a time. The front of messages_ is the alert on
 * show and shown_ holds its details; pressing the button removes it and brings up the next. State
 * changes happen under mutex_, but the host's callbacks run on a copy after unlocking, so they may
 * call back into this class without deadlock.
 */
#include "runtime/core/alerts.h"

#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "runtime/core/button_titles.h"

namespace vorel {
namespace {

void present(const std::optional<AlertInfo>& info, const AlertHost& host) {
  if (!info) return;
  logAlert(info->message);
  if (host.show) host.show(*info);
}

}  // namespace

void logAlert(const std::string& message) { logMessage(LOG_WARNING, "alert: %s", message.c_str()); }

// The caller must hold mutex_. The message stays in the queue while shown, so queuedCount includes
// it.
std::optional<AlertInfo> ScriptAlerts::showFirstLocked() {
  if (messages_.empty()) return std::nullopt;
  AlertInfo info;
  info.message = messages_.front();
  info.buttonTitle =
      localizedString(device_ ? device_->preferredLanguages() : device::environmentLanguages(), "Cancel");
  shown_ = info;
  return info;
}

void ScriptAlerts::setHost(AlertHost host) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = std::move(host);
}

void ScriptAlerts::show(const char* utf8Message) {
  std::optional<AlertInfo> toShow;
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(utf8Message ? utf8Message : "");
    // With an empty queue, the first message is shown at once; a second makes the size 2 and waits
    // for pressButton.
    if (messages_.size() == 1 && !shown_) toShow = showFirstLocked();
    host = host_;
  }
  present(toShow, host);
}

void ScriptAlerts::pressButton() {
  std::optional<AlertInfo> toShow;
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A press with nothing on show must not remove a message.
    if (!shown_) return;
    shown_.reset();
    if (!messages_.empty()) messages_.pop_front();
    toShow = showFirstLocked();
    host = host_;
  }
  present(toShow, host);
}

void ScriptAlerts::dismiss() {
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_) return;
    shown_.reset();
    messages_.clear();
    host = host_;
  }
  if (host.dismiss) host.dismiss();
}

std::optional<AlertInfo> ScriptAlerts::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

size_t ScriptAlerts::queuedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace vorel
