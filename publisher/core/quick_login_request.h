#pragma once
// The companion app's quick login is a round trip: this program opens the
// app, and the app comes back later through a URL that carries an account
// and its password. Any program on the desktop can hand the application
// such a URL, so a returning account is taken only while a quick login this
// program started is pending: one return per request, within kLifetime of
// the request. The request lives in the PublisherParts the login window
// and the facade share. Main thread only.

#include <chrono>
#include <optional>

namespace vorel::publisher {

class QuickLoginRequest {
 public:
  static constexpr std::chrono::minutes kLifetime{5};

  using Clock = std::chrono::steady_clock;

  // A quick login was just handed to the companion app (or its web page).
  void begin(Clock::time_point now = Clock::now()) { startedAt_ = now; }
  // Whether a request is pending at that time; a pending request is used up
  // by the call that answers true.
  bool takePending(Clock::time_point now = Clock::now());
  bool pending(Clock::time_point now = Clock::now()) const;
  // Forgets any pending request.
  void reset() { startedAt_.reset(); }

 private:
  std::optional<Clock::time_point> startedAt_;
};

}  // namespace vorel::publisher
