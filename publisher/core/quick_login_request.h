#pragma once
// The companion app's quick login is a round trip: this program opens the
// app, and the app comes back later through a URL that carries an account
// and its password. Any program on the desktop can hand the application
// such a URL, so a returning account is taken only while a quick login this
// program started is pending: one return per request, within kLifetime of
// the request. Main thread only.

#include <chrono>

namespace vorel::publisher::QuickLoginRequest {

inline constexpr std::chrono::minutes kLifetime{5};

using Clock = std::chrono::steady_clock;

// A quick login was just handed to the companion app (or its web page).
void begin(Clock::time_point now = Clock::now());
// Whether a request is pending at that time; a pending request is used up
// by the call that answers true.
bool takePending(Clock::time_point now = Clock::now());
bool pending(Clock::time_point now = Clock::now());
// Forgets any pending request (tests, the SDK's end).
void reset();

}  // namespace vorel::publisher::QuickLoginRequest
