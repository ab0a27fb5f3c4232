#pragma once
// Runs a program of the build as a child process, as a user or a script
// would: its own data root, no display of the caller's, a time limit.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorel::test {

struct ProcessRun {
  int exitCode = -1;   // -1: killed (time-out) or not started
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv (argv[0] a path); VOREL_HOME is `home`, where its output is
// kept too. Killed after `timeoutSeconds`.
ProcessRun runProcess(std::vector<std::string> argv, const std::string& home, int timeoutSeconds);

// Starts argv as runProcess does, its standard output and error going to
// the files named, and returns at once: the child's process id (-1 when it
// could not start). waitForChild reaps it.
pid_t startProcess(std::vector<std::string> argv, const std::string& home, const std::string& outPath,
                   const std::string& errPath);

// The same under a display of its own (`xvfb-run -a argv...`). Not started
// (exitCode -1, err says why) when xvfb-run is not installed.
// The display is 1280 x 1024 at 24 bits, the tests' own (the pictures they
// compare with were taken on it), not whatever a version of xvfb-run picks;
// OnScreen takes another size (a short screen).
ProcessRun runProcessInWindow(std::vector<std::string> argv, const std::string& home, int timeoutSeconds);
ProcessRun runProcessOnScreen(std::vector<std::string> argv, const std::string& home, int timeoutSeconds, int width,
                              int height);
bool canRunWindows();

// Waits up to `limit` for a child to end, then kills it (SIGKILL); it is
// reaped either way, so no test hangs on a child that will not stop. Its
// exit code, or -1 when it was killed or ended by a signal.
int waitForChild(pid_t pid, std::chrono::milliseconds limit);

}  // namespace vorel::test
