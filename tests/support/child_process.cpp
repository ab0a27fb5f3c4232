/*
 * Runs other programs for the tests, each with its own home folder, a limit on its time and its
 * output kept in files. runProcess starts the child, waits for it and reads the files back; the
 * window variants put xvfb-run in front of the command and then take the same path.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it stands outside the namespace because it names
// the C library's variable.
extern char** environ;

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace vorel::test {

namespace {

const char kXvfbRun[] = "/usr/bin/xvfb-run";

}  // namespace

int waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  // To kill() and waitpid(), zero and negative ids mean groups of processes, so a failed start
  // must not get that far.
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;  // not our child, or already reaped
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The program must be given as a path, since execve does not search PATH. The caller has to
// collect the returned child, as waitForChild does.
pid_t startProcess(std::vector<std::string> argv, const std::string& home, const std::string& outPath,
                   const std::string& errPath) {
  std::filesystem::create_directories(home);
  std::vector<char*> rawArgs;
  for (auto& a : argv) rawArgs.push_back(a.data());
  rawArgs.push_back(nullptr);
  // The environment is made before the fork (tests may run server threads:
  // the child does nothing but redirect and exec). No display of the
  // caller's: the headless view, or xvfb-run's own display.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("VOREL_HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("VOREL_HOME=" + home);
  std::vector<char*> rawEnv;
  // Pointers are taken only once env is complete: adding an entry could move the strings.
  for (auto& e : env) rawEnv.push_back(e.data());
  rawEnv.push_back(nullptr);
  // Close-on-exec keeps these descriptors out of started programs; the dup2 copies on 1 and 2 do
  // not inherit the flag.
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    execve(rawArgs[0], rawArgs.data(), rawEnv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  close(out);
  close(err);
  return pid;
}

ProcessRun runProcess(std::vector<std::string> argv, const std::string& home, int timeoutSeconds) {
  ProcessRun run;
  const std::string outPath = home + "/run.out";
  const std::string errPath = home + "/run.err";
  const pid_t pid = startProcess(std::move(argv), home, outPath, errPath);
  if (pid < 0) return run;
  run.exitCode = waitForChild(pid, std::chrono::seconds(timeoutSeconds));
  // Read after a timeout too, so what the child wrote before it was killed is kept.
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

bool canRunWindows() { return access(kXvfbRun, X_OK) == 0; }

ProcessRun runProcessInWindow(std::vector<std::string> argv, const std::string& home, int timeoutSeconds) {
  return runProcessOnScreen(std::move(argv), home, timeoutSeconds, 1280, 1024);
}

ProcessRun runProcessOnScreen(std::vector<std::string> argv, const std::string& home, int timeoutSeconds, int width,
                              int height) {
  if (!canRunWindows()) {
    ProcessRun run;
    run.err = std::string(kXvfbRun) + " is not installed";
    return run;
  }
  const std::string screen = "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -a picks a free display number, so runs side by side do not collide; -s takes the server's
  // options as one argument.
  argv.insert(argv.begin(), {kXvfbRun, "-a", "-s", screen});
  return runProcess(std::move(argv), home, timeoutSeconds);
}

}  // namespace vorel::test
