#include "tests/player/player_process.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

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
  if (!bounded.empty()) bounded += ":";
  bounded += "hard_rss_limit_mb=" + std::to_string(megabytes);
  return {"/usr/bin/env", "ASAN_OPTIONS=" + bounded};
#else
  return {"/usr/bin/prlimit", "--as=" + std::to_string(uint64_t(megabytes) << 20), "--"};
#endif
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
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

void copyTree(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

}  // namespace vorel::test
