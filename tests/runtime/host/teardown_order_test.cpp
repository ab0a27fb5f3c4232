// Teardown with GL objects still alive: a context deleted without a stop
// first, and the player's GL scope entered while a canvas's own GL context
// (not the host's) is the current one. Neither may leave a deleted GL
// context or object in use; AddressSanitizer reports the use after free.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/motion_sensors.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/platform_gl_context.h"
#include "platform/ui/game_overlays.h"
#include "runtime/host/fps_board.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"
#include "runtime/host/host_native_context.h"
#include "runtime/host/game_player.h"
#include "runtime/files/game_files.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/text/font_store.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

class TeardownOrderTest : public ::testing::Test {
 protected:
  // The test's player, made on first use with the parts the test program
  // assembled; deleting it destroys what it still runs.
  GamePlayer* thePlayer() {
    if (!player)
      player = std::make_unique<GamePlayer>(testParts(), keyboard, overlays, screens);
    return player.get();
  }
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  FontStore fonts;        // the host views' fonts
  FpsBoardHolder boards;
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<GamePlayer> player;

  void SetUp() override {
    gameFiles_->setWorkDirectory(dir.file("work"));
    token = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_JS_DEBUG) console.emplace_back(text);
    });
  }
  void TearDown() override {
    player.reset();
    removeLogObserver(token);
  }
  // The assembled parts with the test's files, options and folders.
  RuntimeParts testParts() const {
    return test::withFolders(test::assembledRuntimeWith(gameFiles_, runOptions_), dir.path());
  }

  bool said(const std::string& text) const {
    for (const auto& line : console) {
      if (line == text) return true;
    }
    return false;
  }

  test::TempDir dir;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  std::vector<std::string> console;
  int token = 0;
};

TEST_F(TeardownOrderTest, ContextDeletedWithoutStopReleasesItsShared2dContextFirst) {
  device::MotionHub motion;
  auto* context = new HostNativeContext(testParts(), overlays, fonts, motion, boards);
  context->start();
  Shared2dContext* shared = context->getShared2dContext();
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(context->glContext, nullptr);
  // Something else current, as after a frame of another context.
  PlatformGLContext::setCurrentContext(nullptr);
  // The shared 2D context deletes its GL objects on the way out: the main
  // GL context must still be there.
  delete context;  // the sanitizer build reports a use after free or a leak
}

TEST_F(TeardownOrderTest, ScopeGivesBackNoContextOfTheRuntimesShareGroup) {
  GamePlayer* p = thePlayer();
  GLViewOptions options;
  options.width = 32;
  options.height = 24;
  p->setViewOptions(options, true);
  ASSERT_NE(p->createNativeView(false), nullptr);
  runOptions_->set("preloadPath", dir.file("game"));
  test::writeFile(dir.file("game/index.html"), "<html><body></body></html>");
  runOptions_->set("Entry", "file://" + dir.file("game/index.html"));
  p->start();
  PlatformGLContext* main = p->hostContext()->glContext->getPlatformContext();
  ASSERT_NE(main, nullptr);
  struct Case {
    const char* name;
    bool sameGroup;  // a canvas's context of the runtime, or the host's own
  };
  const Case cases[] = {{"canvas context of the runtime", true}, {"host context", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* other = new PlatformGLContext(kGLRenderingAPIOpenGLES2,
                                  c.sameGroup ? main->sharegroup() : nullptr);
    ASSERT_TRUE(PlatformGLContext::setCurrentContext(other));
    p->enterPlatformGLContext();
    if (c.sameGroup) {
      // Deleted inside the scope, as a stop deletes a canvas's context:
      // the scope's end must not make it current again (AddressSanitizer
      // reports the use after free otherwise).
      PlatformGLContext::setCurrentContext(main);
      delete other;
      p->exitPlatformGLContext();
      EXPECT_EQ(PlatformGLContext::currentContext(), main);
    } else {
      // The host's own context is given back.
      p->exitPlatformGLContext();
      EXPECT_EQ(PlatformGLContext::currentContext(), other);
      PlatformGLContext::setCurrentContext(nullptr);
      delete other;
    }
  }
}

}  // namespace
}  // namespace vorel
