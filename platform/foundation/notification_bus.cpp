/*
 * Keeps a mutex-guarded list of observers and runs the matching ones inside the call that posts.
 * Tokens from addObserver lead removeObserver back to an entry. A post first copies the matching
 * shared entries under mutex_, then calls them one by one with the lock released, so an observer
 * added during a post first hears a later one.
 */
#include "platform/foundation/notification_bus.h"

#include <algorithm>

#include "platform/foundation/log.h"

namespace vorel {

std::optional<std::string> Notification::string(const std::string& key) const {
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<int64_t> Notification::integer(const std::string& key) const {
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  if (const int64_t* i = std::get_if<int64_t>(&it->second)) return *i;
  return std::nullopt;
}

std::optional<double> Notification::number(const std::string& key) const {
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  if (const double* d = std::get_if<double>(&it->second)) return *d;
  // An integer is widened to double here, exact up to 2^53. integer() does no conversion the other
  // way, so a stored 3.0 reads there as nothing.
  if (const int64_t* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> Notification::boolean(const std::string& key) const {
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

NotificationBus::NotificationBus() = default;
NotificationBus::~NotificationBus() = default;

int NotificationBus::addObserver(const std::string& name, const void* object, NotificationObserver observer) {
  if (!observer) {
    logMessage(LOG_WARNING, "notification observer for \"%s\" has no function; not added", name.c_str());
    // Tokens start at 1, so 0 tells the caller that nothing was added. Calling an empty
    // std::function would throw std::bad_function_call out of a later post.
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  int token = nextToken_++;
  // Shared ownership keeps the entry and its function alive for a post that has already copied it,
  // even when the observer removes itself while running.
  entries_.push_back(std::make_shared<Entry>(Entry{token, name, object, std::move(observer)}));
  return token;
}

void NotificationBus::removeObserver(int token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->token == token; });
  if (it == entries_.end()) return;
  // A post in progress holds its own list; the flag keeps it from calling
  // this observer from now on.
  (*it)->removed = true;
  entries_.erase(it);
}

void NotificationBus::post(const Notification& notification) {
  // Observers run without the lock, so they may add, remove and post.
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_) {
      bool nameMatches = e->name.empty() || e->name == notification.name;
      // An observer tied to an object doesn't hear posts whose object is null; only one registered
      // with null hears those as well.
      bool objectMatches = e->object == nullptr || e->object == notification.object;
      if (nameMatches && objectMatches) matching.push_back(e);
    }
  }
  for (const auto& e : matching) {
    {
      // The lock covers just the flag and is released before the call: std::mutex isn't recursive,
      // so an observer calling back into the bus would otherwise deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      if (e->removed) continue;
    }
    e->observer(notification);
  }
}

void NotificationBus::post(const std::string& name, const void* object, UserInfo userInfo) {
  Notification n;
  n.name = name;
  n.object = object;
  n.userInfo = std::move(userInfo);
  post(n);
}

size_t NotificationBus::observerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace vorel
