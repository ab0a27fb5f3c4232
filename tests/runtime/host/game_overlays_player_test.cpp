// A game run by the player on a headless view with the application's
// overlays over it: the presented frame (what --screenshot writes) shows a
// toast and the floating button over the game's picture; a touch on the
// button is the button's and never the game's; a modal alert dims the game
// and keeps its touches away until it closes, cancelling a touch the game
// had. The script's alerts show through the screens one at a time, each
// with its Cancel button, the next when one closes, and leave with the run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/alerts.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/util/options.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/files/game_files.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

int red(uint32_t p) { return int(p >> 24); }
int green(uint32_t p) { return int((p >> 16) & 255); }
int blue(uint32_t p) { return int((p >> 8) & 255); }
bool isGameBlue(uint32_t p) { return red(p) < 10 && green(p) < 10 && blue(p) > 245; }

// Fills its screen blue every frame and says what touches it gets.
const char* kGame =
    "var c = document.getElementById('stage');"
    "var g = c.getContext('2d');"
    "function frame() { g.fillStyle = '#0000ff'; g.fillRect(0, 0, 4000, 4000); requestAnimationFrame(frame); }"
    "frame();"
    "['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {"
    "  c.addEventListener(type, function () { console.log('game ' + type); });"
    "});";

class GameOverlaysPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_JS_DEBUG) console.emplace_back(text);
    });
    // The run's own game files: no test sees the packages another opened.
    facade = std::make_unique<RuntimeFacade>(
        test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), home.path()), keyboard, overlays,
        screens);
    GLViewOptions options;
    options.width = 240;
    options.height = 160;
    facade->player()->setViewOptions(options, true);
    facade->createGameView();
    view()->setKeepPresentedFrames(true);
    facade->config().preloadPath = game.path();
    facade->config().showFPS = false;
  }
  void TearDown() override {
    if (facade) facade->destroy();
    facade.reset();
    removeLogObserver(token);
    screens.reset();
  }

  bool start(const std::string& more = "") {
    test::writeFile(game.file("index.html"), std::string("<html><body><canvas id=\"stage\"></canvas><script>") +
                                                 kGame + more + ";console.log('page done');</script></body></html>");
    return facade->startGame("file://" + game.path() + "/index.html") &&
           test::runMainLoopUntil([this] { return said("page done") && view()->presentCount() > 0; });
  }
  // Runs until two more frames were presented, then reads the last.
  RgbaImage nextFrame() {
    const uint64_t target = view()->presentCount() + 2;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return view()->presentCount() >= target; }));
    return latest();
  }
  RgbaImage latest() {
    RgbaImage image;
    view()->presentedFrame(&image);
    return image;
  }
  void touch(ViewEventType type, float x, float y, uint64_t finger = 1) {
    ViewEvent event;
    event.type = type;
    event.touches.push_back(ViewTouch{finger, x, y, 0});
    view()->postEvent(event);
    facade->player()->processViewEvents();
  }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : console)
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool said(const std::string& text) const { return count(text) > 0; }
  GLView* view() { return facade->player()->view(); }

  static GameFloatingButton buttonAt(double x, double y) {
    GameFloatingButton button;
    button.visible = true;
    button.frame = {x, y, 60, 90};
    button.look = GameFloatingButton::Look::Dragged;
    button.alpha = 1;
    return button;
  }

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

TEST_F(GameOverlaysPlayerTest, TheScreenshotShowsAToastAndTheFloatingButtonOverTheGame) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(test::runMainLoopUntil([this] { return isGameBlue(latest().pixel(5, 5)); }));
  // The overlays learnt the view's size from the player.
  EXPECT_EQ(overlays.viewSize(), (UiSize{240, 160}));
  overlays.setClock([] { return 50.0; });  // the toast stays fully shown
  overlays.showToast("Saved");
  overlays.setFloatingButton(buttonAt(10, 10));
  RgbaImage shot = nextFrame();
  std::string error;
  ASSERT_TRUE(writePng(home.file("shot.png"), shot, &error)) << error;

  const UiRect box = overlays.toasts().at(0).layout.box;
  const uint32_t toastEdge = shot.pixel(int(box.x + 2), int(box.y + box.height / 2));
  EXPECT_TRUE(red(toastEdge) < 20 && blue(toastEdge) < 20) << std::hex << toastEdge;
  bool text = false;
  for (int x = int(box.x); x < int(box.right()) && !text; ++x)
    for (int y = int(box.y); y < int(box.bottom()) && !text; ++y) text = shot.pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(text) << "the toast's white text";
  const uint32_t ring = shot.pixel(40 + 22, 55);
  EXPECT_TRUE(red(ring) > 230 && green(ring) > 110 && green(ring) < 160 && blue(ring) < 30) << std::hex << ring;
  EXPECT_EQ(shot.pixel(40, 55), 0xFFFFFFFFu) << "the button's white centre";
  EXPECT_TRUE(isGameBlue(shot.pixel(5, 150))) << "the game around them";
  EXPECT_TRUE(isGameBlue(shot.pixel(100, 20)));
}

TEST_F(GameOverlaysPlayerTest, ATouchOnTheFloatingButtonIsTheButtons) {
  ASSERT_TRUE(start());
  overlays.setFloatingButton(buttonAt(10, 10));
  std::vector<std::string> heard;
  overlays.setTouchHandler([&](GameTouchPhase phase, double x, double y) {
    const UiRect f = overlays.floatingButton().frame;
    if (phase == GameTouchPhase::Began && (x < f.x || y < f.y || x >= f.right() || y >= f.bottom())) return false;
    heard.push_back(std::to_string(int(phase)) + "@" + std::to_string(int(x)) + "," + std::to_string(int(y)));
    return true;
  });
  touch(ViewEventType::TouchesBegan, 40, 50);
  touch(ViewEventType::TouchesMoved, 120, 60);
  touch(ViewEventType::TouchesEnded, 120, 60);
  EXPECT_EQ(heard, (std::vector<std::string>{"0@40,50", "1@120,60", "2@120,60"}));
  // Elsewhere the game has it.
  touch(ViewEventType::TouchesBegan, 200, 120, 2);
  touch(ViewEventType::TouchesEnded, 200, 120, 2);
  ASSERT_TRUE(test::runMainLoopUntil([this] { return said("game touchend"); }));
  EXPECT_EQ(count("game touchstart"), 1u);
  EXPECT_EQ(count("game touchmove"), 0u);
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(GameOverlaysPlayerTest, AModalAlertDimsTheGameAndKeepsItsTouchesAway) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(test::runMainLoopUntil([this] { return isGameBlue(latest().pixel(120, 80)); }));
  touch(ViewEventType::TouchesBegan, 200, 120, 7);
  ASSERT_TRUE(test::runMainLoopUntil([this] { return said("game touchstart"); }));
  UiAlert alert;
  alert.message = "Leave the game?";
  alert.buttons.push_back({"Stay", UiAlertButton::Style::Cancel});
  screens.alert(alert);
  const uint32_t dimmed = nextFrame().pixel(120, 80);
  EXPECT_LT(blue(dimmed), 170) << std::hex << dimmed;
  EXPECT_GT(blue(dimmed), 140) << std::hex << dimmed;
  // The finger the game had is cancelled once; nothing else reaches it.
  touch(ViewEventType::TouchesMoved, 190, 110, 7);
  touch(ViewEventType::TouchesEnded, 190, 110, 7);
  touch(ViewEventType::TouchesBegan, 100, 100, 8);
  screens.pressAlertButton(0);
  // A finger that came down under the alert stays away after it too.
  touch(ViewEventType::TouchesEnded, 100, 100, 8);
  EXPECT_TRUE(isGameBlue(nextFrame().pixel(120, 80)));
  touch(ViewEventType::TouchesBegan, 50, 50, 9);
  touch(ViewEventType::TouchesEnded, 50, 50, 9);
  ASSERT_TRUE(test::runMainLoopUntil([this] { return said("game touchend"); }));
  EXPECT_EQ(count("game touchcancel"), 1u);
  EXPECT_EQ(count("game touchmove"), 0u);
  EXPECT_EQ(count("game touchstart"), 2u);
  EXPECT_EQ(count("game touchend"), 1u);
}

TEST_F(GameOverlaysPlayerTest, TheScriptsAlertsShowOneAtATimeAndLeaveWithTheRun) {
  auto recording = std::make_shared<RecordingScreenPresenter>();
  screens.setPresenter(recording);
  ASSERT_TRUE(start("alert('first'); alert('second'); alert('third');"));
  std::shared_ptr<ScriptAlerts> alerts = facade->player()->alerts();
  ASSERT_TRUE(test::runMainLoopUntil([this] { return screens.currentAlert() != nullptr; }));
  const std::string cancel = alerts->current()->buttonTitle;
  ASSERT_FALSE(cancel.empty());
  EXPECT_EQ(recording->lines, (std::vector<std::string>{"alert : first [" + cancel + "]"}));
  const UiAlert* shown = screens.currentAlert();
  ASSERT_EQ(shown->buttons.size(), 1u);
  EXPECT_EQ(shown->buttons[0].style, UiAlertButton::Style::Cancel);
  EXPECT_TRUE(overlays.dimmed());
  // Its Cancel closes it; the queue's next message shows.
  screens.pressAlertButton(0);
  ASSERT_TRUE(test::runMainLoopUntil([this] { return screens.currentAlert() != nullptr; }));
  EXPECT_EQ(screens.currentAlert()->message, "second");
  EXPECT_EQ(alerts->current()->message, "second");
  // Another's alert waits behind the script's and stays when the run ends.
  UiAlert other;
  other.message = "from the application";
  screens.alert(other);
  facade->destroy();
  facade.reset();
  ASSERT_TRUE(test::runMainLoopUntil([this] {
    return screens.currentAlert() && screens.currentAlert()->message == "from the application";
  }));
  EXPECT_EQ(screens.queuedAlertCount(), 1u);
  EXPECT_FALSE(alerts->current().has_value());
  EXPECT_EQ(alerts->queuedCount(), 0u);
}

}  // namespace
}  // namespace vorel
