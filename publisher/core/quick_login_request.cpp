/*
 * Checks the start time against a window that includes both ends; takePending clears it whatever
 * pending answered.
 */
#include "publisher/core/quick_login_request.h"

namespace vorel::publisher {

bool QuickLoginRequest::pending(Clock::time_point now) const {
  return startedAt_ && now >= *startedAt_ && now - *startedAt_ <= kLifetime;
}

bool QuickLoginRequest::takePending(Clock::time_point now) {
  bool answer = pending(now);
  startedAt_.reset();
  return answer;
}

}  // namespace vorel::publisher
