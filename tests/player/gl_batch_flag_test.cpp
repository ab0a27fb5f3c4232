// vorel-player --gl-batch: the game's 2D and WebGL calls go through the GL
// batch, and a page draws the same as without it.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Says whether its context records into the batch (a batched context has a
// batch id), then draws a red square on green each frame (on
// a canvas of the default size, which fills the view).
const char* kPage =
    "<html><body><canvas id=\"c\"></canvas><script>"
    "var ctx = document.getElementById('c').getContext('2d');"
    "console.log('batched ' + (typeof ctx.nid === 'number'));"
    "function frame() {"
    "  ctx.fillStyle = '#00ff00'; ctx.fillRect(0, 0, 64, 64);"
    "  ctx.fillStyle = '#ff0000'; ctx.fillRect(16, 16, 32, 32);"
    "  requestAnimationFrame(frame);"
    "}"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

TEST(PlayerGLBatch, TheFlagSwitchesTheBatchOnAndThePageDrawsTheSame) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kPage);
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "without");
    const std::string shot = dir.file(batched ? "batched.png" : "direct.png");
    std::vector<std::string> args = {"--headless", "--size", "300x150", "--frames", "20", "--console",
                                     "--screenshot", shot};
    if (batched) args.push_back("--gl-batch");
    args.push_back(dir.file("page"));
    test::PlayerRun run = test::runPlayer(args, dir.file("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(batched ? "batched true" : "batched false"), std::string::npos) << run.out;
    test::Picture picture = test::readPicture(shot);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.at(32, 32), 0xFF0000FFu);
    EXPECT_EQ(picture.at(2, 2), 0x00FF00FFu);
  }
}

}  // namespace
}  // namespace vorel
