// A picture a game drew stays on screen until the game draws again, as in
// a browser: pages that draw from a timer, or draw a few animation frames
// and stop, run in vorel-player (direct and through the GL batch); every
// frame the player presented after the first picture, and the last one,
// must show that picture, never a cleared screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// A quad over the whole view in green on a WebGL main canvas; `schedule`
// calls draw() as the page wants.
std::string webglPage(const std::string& schedule) {
  return "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
         "var gl = document.getElementById('c').getContext('webgl');"
         "function draw() {"
         "  gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
         "  console.log('drew');"
         "}" +
         schedule + "</script>";
}

// The same on a canvas an engine makes after its probe of WebGL took the
// screen: the canvas draws on a surface of its own, shown on the screen
// once it joins the document, which it may do before its first GL call.
std::string ownSurfacePage(const std::string& schedule, bool callsGLBeforeJoining) {
  return std::string("<script>") +
         "var probe = document.createElement('canvas').getContext('webgl');"
         "probe.clear(probe.COLOR_BUFFER_BIT);"
         "var canvas = document.createElement('canvas'); canvas.width = 64; canvas.height = 64;"
         "var gl = canvas.getContext('webgl');" +
         (callsGLBeforeJoining ? "gl.viewport(0, 0, 64, 64);" : "") +
         "document.body.appendChild(canvas);"
         "function draw() {"
         "  gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
         "  console.log('drew');"
         "}" +
         schedule + "</script>";
}

// The same on a 2D main canvas.
std::string canvas2dPage(const std::string& schedule) {
  return "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
         "var c = document.getElementById('c').getContext('2d');"
         "function draw() { c.fillStyle = '#00ff00'; c.fillRect(0, 0, 64, 64); console.log('drew'); }" +
         schedule + "</script>";
}

const char* kOnceFromATimer = "setTimeout(draw, 0);";
const char* kEveryThirdOfASecond = "setTimeout(draw, 0); setInterval(draw, 300);";
const char* kThreeAnimationFramesThenStop =
    "var left = 3;"
    "function frame() { draw(); if (--left > 0) requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);";

struct FramesRun {
  test::PlayerRun run;
  std::vector<test::Picture> presented;  // in order
  test::Picture last;
};

FramesRun runFrames(const std::string& body, bool batched) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), "<html><body>" + body + "</body></html>");
  const std::string frames = dir.file("frames"), shot = dir.file("shot.png");
  // 60 frames: a second at the display's pace, so the interval fires
  // between frames in which nothing is drawn.
  std::vector<std::string> args = {"--headless", "--size",       "64x64", "--frames", "60",
                                   "--console",  "--frames-dir", frames,  "--screenshot", shot};
  if (batched) args.push_back("--gl-batch");
  args.push_back(dir.file("page"));
  FramesRun result;
  result.run = test::runPlayer(args, dir.file("home"));
  std::vector<std::string> names;
  if (std::filesystem::is_directory(frames)) {
    for (const auto& entry : std::filesystem::directory_iterator(frames)) names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) result.presented.push_back(test::readPicture(name));
  result.last = test::readPicture(shot);
  return result;
}

TEST(KeptPicture, FramesWithoutDrawingKeepTheLastPicture) {
  struct Case {
    const char* name;
    std::string page;
  };
  const Case cases[] = {
      {"WebGL, drawn once from a timer", webglPage(kOnceFromATimer)},
      {"WebGL, redrawn by an interval", webglPage(kEveryThirdOfASecond)},
      {"WebGL, three animation frames", webglPage(kThreeAnimationFramesThenStop)},
      {"WebGL on a surface of its own, drawn once from a timer", ownSurfacePage(kOnceFromATimer, true)},
      {"WebGL on a surface of its own shown before its first GL call, redrawn by an interval",
       ownSurfacePage(kEveryThirdOfASecond, false)},
      {"2D, drawn once from a timer", canvas2dPage(kOnceFromATimer)},
      {"2D, redrawn by an interval", canvas2dPage(kEveryThirdOfASecond)},
      {"2D, three animation frames", canvas2dPage(kThreeAnimationFramesThenStop)},
  };
  const uint32_t green = 0x00FF00FFu;
  for (const Case& c : cases) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (batched ? ", with --gl-batch" : ", direct"));
      FramesRun run = runFrames(c.page, batched);
      ASSERT_EQ(run.run.exitCode, 0) << run.run.err;
      ASSERT_NE(run.run.out.find("drew"), std::string::npos) << run.run.out;
      size_t first = 0;
      while (first < run.presented.size() &&
             (run.presented[first].empty() || run.presented[first].at(32, 32) != green)) {
        ++first;
      }
      ASSERT_LT(first, run.presented.size()) << "no presented frame shows the picture";
      for (size_t i = first; i < run.presented.size(); ++i) {
        ASSERT_FALSE(run.presented[i].empty()) << "frame " << i;
        for (auto [x, y] : {std::pair{32, 32}, {1, 1}, {62, 62}}) {
          EXPECT_EQ(run.presented[i].at(x, y), green) << "frame " << i << " of " << run.presented.size()
                                                      << " at " << x << "," << y;
        }
      }
      ASSERT_FALSE(run.last.empty());
      EXPECT_EQ(run.last.at(32, 32), green);
    }
  }
}

// A mini-game that draws its WebGL canvas once, green under a red band of
// 20 rows at the top (so a picture upside down shows), and then draws no
// more, its animation frames going on empty; `later` runs at frame 10 of
// them (a toast shown, say), `evenLater` at frame 20.
std::string idleMiniGame(const std::string& later, const std::string& evenLater) {
  return "var canvas = wx.createCanvas();"
         "var gl = canvas.getContext('webgl');"
         "var frame = 0;"
         "function step() {"
         "  ++frame;"
         "  if (frame === 1) {"
         "    gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
         "    gl.enable(gl.SCISSOR_TEST); gl.scissor(0, gl.drawingBufferHeight - 20, gl.drawingBufferWidth, 20);"
         "    gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); gl.disable(gl.SCISSOR_TEST);"
         "    console.log('drew');"
         "  }"
         "  if (frame === 10) { " + later + " }"
         "  if (frame === 20) { " + evenLater + " }"
         "  requestAnimationFrame(step);"
         "}"
         "requestAnimationFrame(step);";
}

// The idle mini-game's picture at row y.
uint32_t gamePictureAt(int y) { return y < 20 ? 0xFF0000FFu : 0x00FF00FFu; }

// Pixels that are not the game's picture.
int notTheGamePicture(const test::Picture& picture) {
  int n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) n += picture.at(x, y) != gamePictureAt(y);
  return n;
}

// What the runtime lays over the game (a toast) is drawn, and taken away,
// while the game draws nothing: over the game's kept picture, never over a
// cleared screen nor left out.
TEST(KeptPicture, ToastsOverAGameThatDrawsNothingComeAndGo) {
  const std::string toast = "wx.showToast({ title: 'Saved', duration: 600000 });";
  struct Case {
    const char* name;
    std::string later, evenLater;
    bool toastShown;
  };
  const Case cases[] = {
      {"shown", toast, "", true},
      {"shown, then hidden", toast, "wx.hideToast();", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::writeFile(dir.file("game/game.js"), idleMiniGame(c.later, c.evenLater));
    test::writeFile(dir.file("game/game.json"), "{}");
    const std::string shot = dir.file("shot.png");
    test::PlayerRun run = test::runPlayer({"--headless", "--size", "200x200", "--frames", "40", "--console",
                                           "--screenshot", shot, dir.file("game")},
                                          dir.file("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_NE(run.out.find("drew"), std::string::npos) << run.out;
    const test::Picture last = test::readPicture(shot);
    ASSERT_EQ(last.width, 200);
    for (auto [x, y] : {std::pair{1, 1}, {198, 1}, {1, 198}, {198, 198}}) {
      EXPECT_EQ(last.at(x, y), gamePictureAt(y)) << "the game's picture at " << x << "," << y;
    }
    if (c.toastShown) {
      EXPECT_GT(notTheGamePicture(last), 200) << "the toast is drawn over the game";
    } else {
      EXPECT_EQ(notTheGamePicture(last), 0) << "nothing is left over the game";
    }
  }
}

}  // namespace
}  // namespace vorel
