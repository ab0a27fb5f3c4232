// SIGTERM and SIGINT end the program: after the grace period of work when
// the main loop never sees the request, after the close-down bound once it
// has seen it and closes down (or when it waits that long without seeing
// it), and never while an orderly close-down takes longer than the grace
// period, nor while the program waits for its turn past the grace period
// before it sees the request. Each case runs in a child process of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/termination_signals.h"

namespace vorel {
namespace {

enum class Then { WorkPastTheGrace, HangForever, SpinForever, WaitThenSee };

// What the child does after its request; ends it with 0 when it finishes.
[[noreturn]] void runChild(bool signalled, bool seesTheRequest, Then then) {
  installTerminationSignals(1, then == Then::HangForever ? 1 : 60);
  if (signalled) raise(SIGTERM);
  if (seesTheRequest) closingDown();
  if (then == Then::HangForever) {
    for (;;) pause();
  }
  if (then == Then::SpinForever) {
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
  }
  // Longer than the one second grace period, using next to no processor
  // time (as a program does that a loaded machine keeps waiting); a
  // pending clock ends it first.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (then == Then::WaitThenSee) closingDown();
  _exit(0);
}

TEST(TerminationSignals, TheGraceAndTheCloseDownBoundEndTheProgram) {
  struct Case {
    const char* name;
    bool signalled;
    bool seesTheRequest;
    Then then;
    int status;
  };
  const Case cases[] = {
      {"a close-down longer than the grace ends normally", true, true, Then::WorkPastTheGrace, 0},
      {"a close-down that hangs ends after its bound", true, true, Then::HangForever, 128 + SIGTERM},
      {"a request never seen while waiting ends after the close-down bound", true, false, Then::HangForever,
       128 + SIGTERM},
      {"a request never seen while working ends after the grace", true, false, Then::SpinForever, 128 + SIGTERM},
      {"a request seen after waiting past the grace ends normally", true, false, Then::WaitThenSee, 0},
      {"a close-down without a request sets no bound", false, true, Then::WorkPastTheGrace, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) runChild(c.signalled, c.seesTheRequest, c.then);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
}

}  // namespace
}  // namespace vorel
