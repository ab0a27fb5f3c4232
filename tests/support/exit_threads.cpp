/*
 * Counts the threads of a test process while it works and at its exit, by having a parent test
 * start its own executable again for one test. An environment variable marks the child and names a
 * report file. The child appends one line for each count, and the parent reads them back once the
 * child has ended.
 */
#include "tests/support/exit_threads.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace vorel::test {

namespace {

constexpr const char* kReportVariable = "VOREL_EXIT_THREADS_REPORT";

void appendReport(const char* word, int count) {
  const char* path = getenv(kReportVariable);
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s %d\n", word, count);
    fclose(f);
  }
}

void reportAtExit() { appendReport("exit", currentThreadCount()); }

}  // namespace

// Linux keeps one entry per thread under that path, the caller's included, so a process with just
// its main thread gives 1.
int currentThreadCount() {
  int count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++count;
  }
  return count;
}

bool startExitThreadsChild() {
  if (!getenv(kReportVariable)) return false;
  // Exit handlers run in reverse order of registration, so this one counts after those registered
  // later have run. Registered late, it would count threads that are still to be ended.
  std::atexit(reportAtExit);
  return true;
}

void noteThreadsWhileRunning() { appendReport("running", currentThreadCount()); }

ExitThreads runChildAndCountExitThreads(const std::string& testName) {
  ExitThreads result;
  TempDir dir;
  const std::string report = dir.file("report");
  const std::string filter = "--gtest_filter=" + testName;
  const std::string variable = std::string(kReportVariable) + "=" + report;
  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return result;
  char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  // env holds bare pointers, so variable has to live until posix_spawn has returned.
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) return result;
  // A child stuck at its exit is the fault these tests look for: killed
  // after a bound, it fails the test instead of hanging it.
  int exitCode = waitForChild(pid, std::chrono::seconds(120));
  if (exitCode < 0) return result;
  result.ran = true;
  result.exitCode = exitCode;
  FILE* f = fopen(report.c_str(), "r");
  if (!f) return result;
  char word[16];
  int count = 0;
  while (fscanf(f, "%15s %d", word, &count) == 2) {
    if (std::string(word) == "running") result.whileRunning = count;
    if (std::string(word) == "exit") result.atExit = count;
  }
  fclose(f);
  return result;
}

}  // namespace vorel::test
