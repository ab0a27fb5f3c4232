#pragma once
// Threads left running when a test executable exits. A parent test runs
// one test of its own executable in a child process; the child notes how
// many threads it has while it works and again after every exit handler
// registered later than its own note (the ones that end services' threads).

#include <string>

namespace vorel::test {

struct ExitThreads {
  bool ran = false;        // the child ran and exited normally
  int exitCode = -1;
  int whileRunning = -1;   // threads when the child test ended
  int atExit = -1;         // threads after the later exit handlers
};

// Runs `testName` ("Suite.Test") of this executable as the child.
ExitThreads runChildAndCountExitThreads(const std::string& testName);

// In the child test: false when this process is no such child (the test
// then skips). Call first, before anything starts a thread.
bool startExitThreadsChild();
// In the child test, at its end.
void noteThreadsWhileRunning();

int currentThreadCount();

}  // namespace vorel::test
