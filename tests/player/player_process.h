// Runs the vorel-player program as a child process, as a user or a script
// would, and compares its screenshots with reference images.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorel::test {

struct PlayerRun {
  int exitCode = -1;   // -1: killed (time-out) or not started
  std::string out;     // standard output
  std::string err;     // standard error
};

// The built player (its path comes from the build).
std::string playerPath();

// Runs the player with `args`; the data root is `home`. Killed after
// `timeoutSeconds`.
PlayerRun runPlayer(const std::vector<std::string>& args, const std::string& home,
                    int timeoutSeconds = 120);

// The same under a display of its own: `xvfb-run -a <player> args`, with
// no headless view forced. Not started (exitCode -1, err says why) when
// xvfb-run is not installed.
PlayerRun runPlayerInWindow(const std::vector<std::string>& args, const std::string& home,
                            int timeoutSeconds = 120);
bool canRunWindows();

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
  bool empty() const { return rgba.empty(); }
  uint32_t at(int x, int y) const;  // 0xRRGGBBAA
};

Picture readPicture(const std::string& path);

struct PictureDiff {
  bool sameSize = false;
  double differingShare = 1;  // pixels beyond the channel tolerance / all
  int largestChannelDelta = 255;
};

PictureDiff comparePictures(const Picture& a, const Picture& b, int channelTolerance);

// Compares `screenshot` with tests/fixtures/reference/<name>.png. With
// VOREL_UPDATE_REFERENCES=1 the screenshot becomes the reference instead
// (never in CI). Fails the current test with the measures when they
// differ by more than the tolerances.
void expectMatchesReference(const std::string& screenshot, const std::string& name,
                            int channelTolerance = 24, double maxDifferingShare = 0.01);

// Copies a file or a folder tree.
void copyTree(const std::string& from, const std::string& to);

}  // namespace vorel::test
