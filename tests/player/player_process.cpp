/*
 * Runs vorel-player as a child process and gathers what it leaves behind: exit code, output,
 * screenshot and tick count. Most runs build an argument list and block until the child ends.
 * runPlayerUntilLine instead starts the child with its output going to files, polls those files,
 * and stops the player itself. The line helpers then pick a page's own lines out of the output.
 */
#include "tests/player/player_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace vorel::test {

PageRun runPageBody(const std::string& body, bool batched, const std::string& size, int frames,
                    const std::vector<std::string>& launcher) {
  TempDir dir;
  writeFile(dir.file("page/index.html"), "<html><body>" + body + "</body></html>");
  const std::string shot = dir.file("shot.png");
  std::vector<std::string> args = {"--headless", "--size", size, "--frames", std::to_string(frames),
                                   "--console", "--screenshot", shot};
  if (batched) args.push_back("--gl-batch");
  args.push_back(dir.file("page"));
  PageRun result;
  if (launcher.empty()) {
    result.run = runPlayer(args, dir.file("home"));
  } else {
    // The launcher comes first, then the player and its arguments, so the launcher sees the player
    // as the command to run. This path has a bound of 120 seconds, not runPlayer's 600.
    std::vector<std::string> argv = launcher;
    argv.push_back(playerPath());
    argv.insert(argv.end(), args.begin(), args.end());
    result.run = runProcess(argv, dir.file("home"), 120);
  }
  result.picture = readPicture(shot);
  return result;
}

std::vector<std::string> memoryBoundLauncher(int megabytes) {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string bounded = std::string(options ? options : "");
  // Options already set are kept, with the limit joined on after a colon.
  if (!bounded.empty()) bounded += ":";
  bounded += "hard_rss_limit_mb=" + std::to_string(megabytes);
  return {"/usr/bin/env", "ASAN_OPTIONS=" + bounded};
#else
  // The value is widened before the shift, since 2048 megabytes are 2147483648 bytes, more than a
  // 32-bit int holds. The "--" ends prlimit's own options.
  return {"/usr/bin/prlimit", "--as=" + std::to_string(uint64_t(megabytes) << 20), "--"};
#endif
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then moves past the end and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> sortedLinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines = linesStartingWith(text, prefix);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string playerPath() {
#ifdef VOREL_PLAYER_PATH
  return VOREL_PLAYER_PATH;
#else
  return "vorel-player";
#endif
}

PlayerRun runPlayer(const std::vector<std::string>& args, const std::string& home,
                    int timeoutSeconds) {
  std::vector<std::string> argv{playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, home, timeoutSeconds);
}

PlayerRun runPlayerInWindow(const std::vector<std::string>& args, const std::string& home,
                            int timeoutSeconds) {
  std::vector<std::string> argv{playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcessInWindow(argv, home, timeoutSeconds);
}

namespace {

// The player's count of frame ticks (0 before the first).
uint64_t ticksIn(const std::string& ticksFile) {
  return std::strtoull(readFile(ticksFile).c_str(), nullptr, 10);
}

}  // namespace

PlayerRunToLine runPlayerUntilLine(const std::vector<std::string>& args, const std::string& home,
                                   const std::string& line, const std::string& ticksFile, int timeoutSeconds) {
  std::vector<std::string> argv{playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string outPath = home + ".out";
  const std::string errPath = home + ".err";
  PlayerRunToLine result;
  const pid_t pid = startProcess(argv, home, outPath, errPath);
  if (pid <= 0) {
    result.run.err = "the player did not start";
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // With the newline included, neither a half-written line nor a longer one that begins the same
  // way matches.
  const std::string wanted = line + "\n";
  uint64_t ticksAtLine = 0;
  bool ended = false;
  int status = 0;
  // Polled: the child writes to a file; each look is bounded by the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG keeps the poll from blocking. Once this call has collected the child, its pid must
    // not be signalled or waited for again, which is what ended records.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (!result.sawLine) {
      const std::string out = readFile(outPath);
      // The wanted text must begin a line, either the first or one after a newline.
      if (out.rfind(wanted, 0) == 0 || out.find("\n" + wanted) != std::string::npos) {
        result.sawLine = true;
        // The count is taken after the line was seen, so a reading of 40 means waiting until 42.
        ticksAtLine = ticksIn(ticksFile);
      }
    } else if (ticksIn(ticksFile) >= ticksAtLine + 2) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended) {
    result.run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    kill(pid, SIGTERM);
    // SIGTERM lets the player write its screenshot, so it gets up to 60 seconds to finish.
    result.run.exitCode = waitForChild(pid, std::chrono::seconds(60));
  }
  // Read again after the end, to include what was printed since the last poll.
  result.run.out = readFile(outPath);
  result.run.err = readFile(errPath);
  return result;
}

void copyTree(const std::string& from, const std::string& to) {
  // The copy does not create missing parent folders of its target, so they are made first.
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

}  // namespace vorel::test
