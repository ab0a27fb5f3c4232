#pragma once
// Runs the main run loop in short turns until a condition holds or a
// deadline passes. The condition is checked between turns, so it may wait
// for what other threads do (log lines, files) as well as for the loop's
// own work.

#include <chrono>
#include <functional>

#include "platform/foundation/run_loop.h"

namespace vorel::test {

// The limit stops a wait that will never end; a busy machine (a CI run at
// a load of 50 took over 10 s to start a page and draw its first frames)
// only makes the wait longer.
inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    RunLoop::main().runOnce(std::chrono::milliseconds(4));
  }
  return done();
}

}  // namespace vorel::test
