#include "tests/player/player_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace vorel::test {

std::string playerPath() {
#ifdef VOREL_PLAYER_PATH
  return VOREL_PLAYER_PATH;
#else
  return "vorel-player";
#endif
}

namespace {

const char kXvfbRun[] = "/usr/bin/xvfb-run";

PlayerRun runProgram(std::vector<std::string> argv, const std::string& home,
                     int timeoutSeconds) {
  PlayerRun run;
  std::filesystem::create_directories(home);
  const std::string outPath = home + "/player.out";
  const std::string errPath = home + "/player.err";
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
  for (auto& e : env) rawEnv.push_back(e.data());
  rawEnv.push_back(nullptr);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return run;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    execve(rawArgs[0], rawArgs.data(), rawEnv.data());
    _exit(127);
  }
  close(out);
  close(err);
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

}  // namespace

PlayerRun runPlayer(const std::vector<std::string>& args, const std::string& home,
                    int timeoutSeconds) {
  std::vector<std::string> argv{playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, home, timeoutSeconds);
}

bool canRunWindows() { return access(kXvfbRun, X_OK) == 0; }

PlayerRun runPlayerInWindow(const std::vector<std::string>& args, const std::string& home,
                            int timeoutSeconds) {
  if (!canRunWindows()) {
    PlayerRun run;
    run.err = std::string(kXvfbRun) + " is not installed";
    return run;
  }
  std::vector<std::string> argv{kXvfbRun, "-a", playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, home, timeoutSeconds);
}

uint32_t Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

Picture readPicture(const std::string& path) {
  Picture picture;
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return picture;
  picture.width = w;
  picture.height = h;
  picture.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return picture;
}

PictureDiff comparePictures(const Picture& a, const Picture& b, int channelTolerance) {
  PictureDiff diff;
  if (a.empty() || a.width != b.width || a.height != b.height) return diff;
  diff.sameSize = true;
  size_t differing = 0;
  int largest = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) {
      int d = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
      if (d > worst) worst = d;
    }
    if (worst > largest) largest = worst;
    if (worst > channelTolerance) ++differing;
  }
  diff.largestChannelDelta = largest;
  diff.differingShare = pixels ? double(differing) / double(pixels) : 0;
  return diff;
}

void expectMatchesReference(const std::string& screenshot, const std::string& name,
                            int channelTolerance, double maxDifferingShare) {
  const std::string reference = sourceDir() + "/tests/fixtures/reference/" + name + ".png";
  Picture shot = readPicture(screenshot);
  ASSERT_FALSE(shot.empty()) << "no screenshot at " << screenshot;
  const char* update = getenv("VOREL_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
    std::filesystem::copy_file(screenshot, reference,
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("reference %s written\n", reference.c_str());
    return;
  }
  Picture expected = readPicture(reference);
  ASSERT_FALSE(expected.empty()) << "no reference image " << reference
                                 << " (VOREL_UPDATE_REFERENCES=1 writes it)";
  PictureDiff diff = comparePictures(shot, expected, channelTolerance);
  ASSERT_TRUE(diff.sameSize) << shot.width << "x" << shot.height << " against "
                             << expected.width << "x" << expected.height;
  EXPECT_LE(diff.differingShare, maxDifferingShare)
      << name << ": " << diff.differingShare * 100 << "% of the pixels differ by more than "
      << channelTolerance << " (largest difference " << diff.largestChannelDelta
      << "); the screenshot is " << screenshot;
}

void copyTree(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

}  // namespace vorel::test
