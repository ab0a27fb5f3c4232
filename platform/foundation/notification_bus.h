#pragma once
// Named notifications that components broadcast to whoever listens (login
// results, download progress, script-to-host calls). A post reaches every
// matching observer synchronously, on the posting thread, in the order the
// observers were added. Any thread.
//
// A bus belongs to what the program assembles (the application, a player):
// its parts are handed it and post and listen there, so two players in one
// process never hear each other.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorel {

using NotificationValue = std::variant<std::string, int64_t, double, bool>;
using UserInfo = std::map<std::string, NotificationValue>;

struct Notification {
  std::string name;
  // The object the notification is about (its sender or subject); compared
  // by identity, never owned. Valid during the post only.
  const void* object = nullptr;
  UserInfo userInfo;

  // A user-info string, or nothing when the key is missing or holds
  // another kind of value.
  std::optional<std::string> string(const std::string& key) const;
  std::optional<int64_t> integer(const std::string& key) const;
  std::optional<double> number(const std::string& key) const;  // integers too
  std::optional<bool> boolean(const std::string& key) const;
};

using NotificationObserver = std::function<void(const Notification&)>;

class NotificationBus {
 public:
  NotificationBus();
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // Observes notifications of that name (an empty name: every name) about
  // that object (null: any object). The token removes it.
  int addObserver(const std::string& name, const void* object, NotificationObserver observer);
  int addObserver(const std::string& name, NotificationObserver observer) {
    return addObserver(name, nullptr, std::move(observer));
  }
  // After this returns, the observer is not called by any post that starts
  // later, nor again by a post in progress on this thread. Unknown tokens
  // are ignored.
  void removeObserver(int token);

  void post(const Notification& notification);
  void post(const std::string& name, const void* object = nullptr, UserInfo userInfo = {});

  size_t observerCount() const;

 private:
  struct Entry {
    int token;
    std::string name;
    const void* object;
    NotificationObserver observer;
    bool removed = false;  // guarded by mutex_
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  int nextToken_ = 1;
};

}  // namespace vorel
