// A game page run by the player on a headless view: an input element that
// gets focus is edited with text typed on the view, its "input" and "blur"
// events follow; a touch elsewhere ends the editing; the sensors a page
// starts deliver readings until the runtime pauses, and again after it
// resumes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/motion_sensors.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/util/options.h"
#include "runtime/host/host_native_context.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/host/sensors.h"
#include "runtime/files/game_files.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

class TextInputPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_JS_DEBUG) console.emplace_back(text);
    });
  }
  void TearDown() override {
    if (facade) facade->destroy();
    facade.reset();
    removeLogObserver(token);
  }

  // Starts the page and runs until it says "page done"; the player's
  // sensors read the acceleration given.
  bool start(const std::string& script, std::optional<device::MotionVector> acceleration = std::nullopt) {
    test::writeFile(game.file("index.html"),
                    "<html><body><canvas id=\"stage\"></canvas><script>" + script +
                        ";console.log('page done');</script></body></html>");
    // The run's own game files: no test sees the packages another opened.
    facade = std::make_unique<RuntimeFacade>(
        test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), home.path()), keyboard, overlays,
        screens);
    if (acceleration) facade->player()->motionSensors().injectAcceleration(*acceleration);
    GLViewOptions view;
    view.width = 200;
    view.height = 100;
    facade->player()->setViewOptions(view, true);
    facade->createGameView();
    facade->config().preloadPath = game.path();
    facade->config().showFPS = false;
    if (!facade->startGame("file://" + game.path() + "/index.html")) return false;
    return test::runMainLoopUntil([this] { return said("page done"); });
  }

  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : console)
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool said(const std::string& text) const { return count(text) > 0; }

  GLView* view() { return facade->player()->view(); }

  test::TempDir home;
  test::TempDir game;
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<RuntimeFacade> facade;
  std::vector<std::string> console;
  int token = 0;
};

TEST_F(TextInputPlayerTest, TypingOnTheViewEditsTheFocusedInputElement) {
  ASSERT_TRUE(start(
      "var box = document.createElement('input');"
      "box.setAttribute('maxlength', '4');"
      "box.style.width = '100px'; box.style.height = '20px';"
      "document.body.appendChild(box);"
      "box.addEventListener('input', function () { console.log('typed [' + box.value + ']'); });"
      "box.addEventListener('blur', function () { console.log('blurred [' + box.value + ']'); });"
      "box.focus()"));
  ASSERT_TRUE(view()->textInputActive());
  EXPECT_TRUE(view()->typeText("ab"));
  EXPECT_TRUE(view()->typeText("c\xE4\xB8\xAD" "d"));  // cut to four units
  EXPECT_TRUE(view()->pressKey(kViewKeyBackspace));
  EXPECT_TRUE(said("typed [ab]"));
  EXPECT_TRUE(said("typed [abc\xE4\xB8\xAD]"));
  EXPECT_TRUE(said("typed [abc]"));
  // Return ends the editing: the element is blurred and typing goes nowhere.
  EXPECT_TRUE(view()->pressKey(kViewKeyReturn));
  EXPECT_EQ(count("blurred [abc]"), 1u);
  EXPECT_FALSE(view()->textInputActive());
  EXPECT_FALSE(view()->typeText("x"));
}

TEST_F(TextInputPlayerTest, ATouchOutsideTheBoxEndsTheEditing) {
  ASSERT_TRUE(start(
      "var box = document.createElement('input');"
      "box.style.width = '50px'; box.style.height = '20px';"
      "document.body.appendChild(box);"
      "box.addEventListener('blur', function () { console.log('blurred'); });"
      "box.focus()"));
  ASSERT_TRUE(view()->textInputActive());
  ViewEvent touch;
  touch.type = ViewEventType::TouchesBegan;
  touch.touches.push_back(ViewTouch{7, 180, 90, 0});
  view()->postEvent(touch);
  // What the program's loop does with the window's events.
  facade->player()->processViewEvents();
  EXPECT_EQ(count("blurred"), 1u);
  EXPECT_FALSE(view()->textInputActive());
}

TEST_F(TextInputPlayerTest, TouchesOnTheKeyboardBarAreNotTheGames) {
  ASSERT_TRUE(start(
      "var ti = vorel_native.textInput;"
      "ti.wxnotify = function (k, v) { console.log('wx' + k + ':' + v); };"
      "document.getElementById('stage').addEventListener('touchstart', function () {"
      "  console.log('game touch'); });"
      "ti.show(3, -1, JSON.stringify({multiple: true, defaultValue: 'hey'}))"));
  auto touch = [this](ViewEventType type, float x, float y) {
    ViewEvent event;
    event.type = type;
    event.touches.push_back(ViewTouch{3, x, y, 0});
    view()->postEvent(event);
    facade->player()->processViewEvents();
  };
  // The send button lies at the bar's right end, on the view's bottom.
  touch(ViewEventType::TouchesBegan, 195, 98);
  touch(ViewEventType::TouchesEnded, 195, 98);
  EXPECT_EQ(count("wx3:hey"), 1u);
  EXPECT_EQ(count("wx4:hey"), 1u);
  // The bar is gone: a touch there is the game's again.
  touch(ViewEventType::TouchesBegan, 195, 98);
  touch(ViewEventType::TouchesEnded, 195, 98);
  ASSERT_TRUE(test::runMainLoopUntil([this] { return said("game touch"); }));
  EXPECT_EQ(count("game touch"), 1u);
  EXPECT_EQ(count("wx3:"), 1u);
}

TEST_F(TextInputPlayerTest, ANewViewSizeEndsTheEditing) {
  ASSERT_TRUE(start(
      "var box = document.createElement('input');"
      "box.style.width = '50px'; box.style.height = '20px';"
      "document.body.appendChild(box);"
      "box.addEventListener('blur', function () { console.log('blurred'); });"
      "box.focus()"));
  ASSERT_TRUE(view()->textInputActive());
  // The same size again changes nothing.
  view()->setSize(200, 100);
  facade->player()->processViewEvents();
  EXPECT_EQ(count("blurred"), 0u);
  view()->setSize(300, 160);
  facade->player()->processViewEvents();
  EXPECT_EQ(count("blurred"), 1u);
  EXPECT_FALSE(view()->textInputActive());
}

TEST_F(TextInputPlayerTest, SensorsStopWhileTheRuntimeIsPaused) {
  ASSERT_TRUE(start(
      "var before = vorel_native.invokeCallback;"
      "vorel_native.invokeCallback = function (text) {"
      "  var m = JSON.parse(text);"
      "  if (m.functionName === 'RTGlobalEvent') { console.log('sensor ' + m.value); return; }"
      "  if (before) return before.apply(this, arguments);"
      "};"
      "vorel_native.startSensor(1, 1)",
      device::MotionVector{0.5, 0, -1}));
  HostNativeContext* context = facade->player()->hostContext();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->sensors, nullptr);
  const std::string event = R"(sensor {"cmd": "AccelerometerChange","data":{"x":0.5,"y":0.0,"z":-1.0}})";
  ASSERT_TRUE(test::runMainLoopUntil([&] { return said(event); }));

  facade->pause();
  EXPECT_FALSE(context->sensors->motion().isActive(device::MotionSensor::Accelerometer));
  const size_t paused = count(event);
  for (int i = 0; i < 20; ++i) RunLoop::main().runOnce(std::chrono::milliseconds(5));
  EXPECT_EQ(count(event), paused);

  facade->resume();
  EXPECT_TRUE(context->sensors->motion().isActive(device::MotionSensor::Accelerometer));
  ASSERT_TRUE(test::runMainLoopUntil([&] { return count(event) > paused; }));
}

}  // namespace
}  // namespace vorel
