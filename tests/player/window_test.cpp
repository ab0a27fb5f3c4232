// vorel-player in an SDL2 window on a display of its own (xvfb-run): the
// sample game runs there, its frames are presented and kept, and the run
// ends cleanly after the asked frames.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

TEST(PlayerWindow, SampleGameRunsInAWindow) {
  if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  test::TempDir dir;
  const std::string shot = dir.file("shot.png");
  test::PlayerRun run = test::runPlayerInWindow(
      {"--size", "240x160", "--frames", "60", "--console", "--screenshot", shot,
       test::sourceDir() + "/samples/game"},
      dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A window it was: no fall-back to the headless view.
  EXPECT_EQ(run.err.find("running headless"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Coin Hop: best score so far 0"), std::string::npos) << run.out;
  test::Picture picture = test::readPicture(shot);
  ASSERT_EQ(picture.width, 240);
  ASSERT_EQ(picture.height, 160);
  // Below the clouds and above the bushes the sky is mostly blue; the
  // bottom row, under the hint, is the ground tile's earth.
  auto shareOfRow = [&picture](int y, bool (*test)(int r, int g, int b)) {
    int hits = 0;
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.at(x, y);
      if (test(int(p >> 24), int((p >> 16) & 0xff), int((p >> 8) & 0xff))) ++hits;
    }
    return double(hits) / picture.width;
  };
  EXPECT_GT(shareOfRow(86, [](int r, int, int b) { return b > r + 40; }), 0.5);
  EXPECT_GT(shareOfRow(158, [](int r, int g, int b) { return r + g > 2 * b + 40; }), 0.8);
}

}  // namespace
}  // namespace vorel
