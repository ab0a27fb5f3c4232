// The frame loop vorel-player and vorel-app share, over a game on a
// headless view: it ends after the asked frames, when the program ends
// itself or its own pass says so, and when a frame cannot be written;
// every presented frame becomes a PNG file of its own and the screenshot
// is the last frame. The checks of the flags both programs take refuse a
// missing bundle folder and a frames folder that cannot be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/program/frame_loop.h"
#include "runtime/host/program/program_setup.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/host/render_ticker.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// A new colour on every frame: red counts the frames up.
const char* const kCountingGame =
    "<html><body><canvas id=\"stage\" width=\"32\" height=\"24\"></canvas><script>"
    "var g = document.getElementById('stage').getContext('2d'); var n = 0;"
    "function frame() { n++; g.fillStyle = 'rgb(' + (n * 9 % 256) + ',0,200)'; g.fillRect(0, 0, 32, 24);"
    "  requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(dir.file("game/index.html"), kCountingGame);
    facade = std::make_unique<RuntimeFacade>(test::withFolders(test::assembledRuntime(), dir.file("home")), keyboard,
                                             overlays, screens);
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    facade->player()->setViewOptions(options, true);
    facade->createGameView();
    facade->config().preloadPath = dir.file("game");
    facade->config().showFPS = false;
  }
  void TearDown() override {
    facade->destroy();
    facade.reset();
  }

  GamePlayer* player() { return facade->player(); }
  bool start(const FrameLoopOptions& options) {
    keepFramesFor(player()->view(), options);
    return facade->startGame("file://" + dir.file("game") + "/index.html");
  }
  std::vector<std::string> framesWritten(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<RuntimeFacade> facade;
};

TEST_F(FrameLoopTest, EndsAfterTheAskedFramesWritingEachPresentedFrame) {
  FrameLoopOptions options;
  options.frames = 8;
  options.framesDir = dir.file("frames");
  options.screenshot = dir.file("shot.png");
  options.ticksFile = dir.file("ticks");
  ASSERT_TRUE(makeFramesFolder("test", options.framesDir));
  ASSERT_TRUE(start(options));
  EXPECT_EQ(runFrameLoop("test", player(), options), FrameLoopEnd::Frames);
  EXPECT_GE(player()->getDirectorCaller()->tickCount(), 8u);
  // The ticks file holds the loop's count as it ended.
  EXPECT_EQ(test::readFile(options.ticksFile), std::to_string(player()->getDirectorCaller()->tickCount()) + "\n");

  std::vector<std::string> frames = framesWritten(options.framesDir);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames.front(), options.framesDir + "/frame_00000.png");
  char lastName[32];
  snprintf(lastName, sizeof lastName, "/frame_%05zu.png", frames.size() - 1);
  EXPECT_EQ(frames.back(), options.framesDir + lastName);
  // Each file is a frame of its own: the game's red rises from one to the next.
  std::set<int> reds;
  for (const std::string& frame : frames) {
    test::Picture picture = test::readPicture(frame);
    ASSERT_EQ(picture.width, 32) << frame;
    ASSERT_EQ(picture.height, 24) << frame;
    reds.insert(int(picture.at(16, 12) >> 24));
  }
  EXPECT_EQ(reds.size(), frames.size());

  ASSERT_TRUE(writeScreenshot("test", player(), options));
  test::Picture shot = test::readPicture(options.screenshot);
  test::Picture last = test::readPicture(frames.back());
  EXPECT_EQ(shot.at(16, 12), last.at(16, 12));
}

TEST_F(FrameLoopTest, TheProgramEndsItByItsHooks) {
  struct Case {
    const char* name;
    long endedAfter;     // passes until ended() turns true (-1 never)
    long refusedAfter;   // passes until afterPass() refuses (-1 never)
    long passesRun;      // afterPass calls seen
  };
  const Case cases[] = {
      {"ended by the program", 5, -1, 5},
      {"refused by its pass", -1, 3, 3},
  };
  ASSERT_TRUE(start({}));
  for (const Case& c : cases) {
    long passes = 0;
    FrameLoopHooks hooks;
    hooks.ended = [&] { return c.endedAfter >= 0 && passes >= c.endedAfter; };
    hooks.afterPass = [&] {
      ++passes;
      return c.refusedAfter < 0 || passes < c.refusedAfter;
    };
    FrameLoopOptions unbounded;
    EXPECT_EQ(runFrameLoop("test", player(), unbounded, hooks), FrameLoopEnd::Program) << c.name;
    EXPECT_EQ(passes, c.passesRun) << c.name;
  }
}

TEST_F(FrameLoopTest, AFrameThatCannotBeWrittenEndsTheLoopAndSaysSo) {
  FrameLoopOptions options;
  options.frames = 100000;
  options.framesDir = dir.file("gone");  // never made
  ASSERT_TRUE(start(options));
  testing::internal::CaptureStderr();
  FrameLoopEnd end = runFrameLoop("test", player(), options);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(end, FrameLoopEnd::WriteFailed);
  EXPECT_NE(said.find("test: could not write " + options.framesDir + "/frame_00000.png"), std::string::npos) << said;
  EXPECT_LT(player()->getDirectorCaller()->tickCount(), 100000u);

  options.screenshot = dir.file("gone/shot.png");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeScreenshot("test", player(), options));
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("test: could not write " + options.screenshot), std::string::npos) << said;
}

TEST(ProgramFlags, BundleAndFramesFoldersAreCheckedBeforeTheRun) {
  test::TempDir dir;
  test::writeFile(dir.file("a-file"), "x");
  std::filesystem::create_directories(dir.file("bundle"));
  struct Case {
    const char* name;
    bool bundle;  // the bundle check, else the frames folder
    std::string folder;
    bool accepted;
    std::string said;  // on stderr
  };
  const Case cases[] = {
      {"no bundle given", true, "", true, ""},
      {"a bundle folder", true, dir.file("bundle"), true, ""},
      {"a missing bundle folder", true, dir.file("nowhere"), false,
       "prog: bundle folder " + dir.file("nowhere") + " does not exist"},
      {"a file as the bundle", true, dir.file("a-file"), false,
       "prog: bundle folder " + dir.file("a-file") + " does not exist"},
      {"no frames folder", false, "", true, ""},
      {"a frames folder made", false, dir.file("frames"), true, ""},
      {"a frames folder there", false, dir.file("bundle"), true, ""},
      {"a frames folder under a file", false, dir.file("a-file/frames"), false,
       "prog: cannot create " + dir.file("a-file/frames") + ": Not a directory"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    AppFolders folders = AppFolders::atRoot(dir.file("home"));
    bool accepted = c.bundle ? useBundleFolder("prog", c.folder, &folders) : makeFramesFolder("prog", c.folder);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.accepted) << c.name;
    if (c.said.empty()) {
      EXPECT_EQ(said, "") << c.name;
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    }
    if (accepted && !c.folder.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.name;
    }
  }
  // The bundle is taken by its absolute path, also when given relative.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  AppFolders folders = AppFolders::atRoot(dir.file("home"));
  EXPECT_TRUE(useBundleFolder("prog", "bundle", &folders));
  std::filesystem::current_path(before);
  EXPECT_EQ(folders.bundle(), std::filesystem::canonical(dir.file("bundle")).string());
}

}  // namespace
}  // namespace vorel
