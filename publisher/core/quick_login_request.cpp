#include "publisher/core/quick_login_request.h"

#include <optional>

namespace vorel::publisher::QuickLoginRequest {

namespace {
std::optional<Clock::time_point>& startedAt() {
  static std::optional<Clock::time_point> at;
  return at;
}
}  // namespace

void begin(Clock::time_point now) { startedAt() = now; }

bool pending(Clock::time_point now) {
  const auto& at = startedAt();
  return at && now >= *at && now - *at <= kLifetime;
}

bool takePending(Clock::time_point now) {
  bool answer = pending(now);
  startedAt().reset();
  return answer;
}

void reset() { startedAt().reset(); }

}  // namespace vorel::publisher::QuickLoginRequest
