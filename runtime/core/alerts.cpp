#include "runtime/core/alerts.h"

#include <deque>
#include <mutex>

#include "platform/foundation/log.h"
#include "runtime/core/button_titles.h"

namespace vorel {
namespace {

struct AlertQueue {
  std::mutex mutex;
  std::deque<std::string> messages;
  std::optional<AlertInfo> shown;
  AlertHost host;
};

AlertQueue& queue() {
  static AlertQueue q;
  return q;
}

// Makes the first queued message the shown alert. Called with the lock
// held; returns what to hand to the host once the lock is released.
std::optional<AlertInfo> showFirstLocked(AlertQueue& q) {
  if (q.messages.empty()) return std::nullopt;
  AlertInfo info;
  info.message = q.messages.front();
  info.buttonTitle = localizedString("Cancel");
  q.shown = info;
  return info;
}

void present(const std::optional<AlertInfo>& info, const AlertHost& host) {
  if (!info) return;
  logMessage(LOG_WARNING, "alert: %s", info->message.c_str());
  if (host.show) host.show(*info);
}

}  // namespace

void setAlertHost(AlertHost host) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  queue().host = std::move(host);
}

void showAlert(const char* utf8Message) {
  AlertQueue& q = queue();
  std::optional<AlertInfo> toShow;
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.emplace_back(utf8Message ? utf8Message : "");
    if (q.messages.size() == 1 && !q.shown) toShow = showFirstLocked(q);
    host = q.host;
  }
  present(toShow, host);
}

void pressAlertButton() {
  AlertQueue& q = queue();
  std::optional<AlertInfo> toShow;
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.shown) return;
    q.shown.reset();
    if (!q.messages.empty()) q.messages.pop_front();
    toShow = showFirstLocked(q);
    host = q.host;
  }
  present(toShow, host);
}

void dismissAlerts() {
  AlertQueue& q = queue();
  AlertHost host;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.shown) return;
    q.shown.reset();
    q.messages.clear();
    host = q.host;
  }
  if (host.dismiss) host.dismiss();
}

std::optional<AlertInfo> currentAlert() {
  std::lock_guard<std::mutex> lock(queue().mutex);
  return queue().shown;
}

size_t queuedAlertCount() {
  std::lock_guard<std::mutex> lock(queue().mutex);
  return queue().messages.size();
}

}  // namespace vorel
