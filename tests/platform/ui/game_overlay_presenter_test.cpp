// The overlay presenter of a running game: the shell's HUD panel becomes
// the HUD drawn over the game, its fades reach their alpha on the main run
// loop and then tell their caller, and its alerts are the screen layer's,
// one at a time, each button running its own handler.

#include "platform/ui/game_overlay_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

class GameOverlayPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
  }
  void TearDown() override {
    screens.reset();
    RunLoop::main().runOnce();
  }
  std::shared_ptr<RecordingScreenPresenter> recording;
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  GameOverlayPresenter presenter{overlays, screens};
};

TEST_F(GameOverlayPresenterTest, ThePanelIsTheHudOverTheGameUntilRemoved) {
  overlays.setViewSize({480, 320});
  EXPECT_EQ(presenter.screenSize(), (OverlaySize{480, 320}));
  OverlayPanel panel;
  panel.message = "Saved";
  panel.labelHidden = false;
  panel.backFrame = {10, 20, 100, 40};
  panel.backAlpha = 0.5;
  const uint64_t before = overlays.revision();
  presenter.showPanel(panel);
  ASSERT_NE(overlays.hud(), nullptr);
  EXPECT_EQ(overlays.hud()->message, "Saved");
  EXPECT_EQ(overlays.hud()->backFrame, panel.backFrame);
  EXPECT_GT(overlays.revision(), before) << "the painter redraws it";
  presenter.removePanel();
  EXPECT_EQ(overlays.hud(), nullptr);
}

TEST_F(GameOverlayPresenterTest, AFadeReachesItsAlphaThenTellsItsCaller) {
  struct Case {
    double from, to, seconds;
  } cases[] = {{0, 1, 0.05}, {1, 0, 0.05}, {0.3, 0.8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    OverlayPanel panel;
    panel.backAlpha = c.from;
    presenter.showPanel(panel);
    std::vector<double> seen;
    int done = 0;
    presenter.fadeBackPanel(c.to, c.seconds, [&] {
      ++done;
      seen.push_back(overlays.hud()->backAlpha);
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done > 0; }, 5s));
    RunLoop::main().runFor(40ms);  // no second call
    EXPECT_EQ(done, 1);
    EXPECT_DOUBLE_EQ(seen.at(0), c.to);
  }
}

TEST_F(GameOverlayPresenterTest, ARemovedPanelStopsItsFadeAndStaysAway) {
  OverlayPanel panel;
  presenter.showPanel(panel);
  bool done = false;
  presenter.fadeBackPanel(1, 0.02, [&] { done = true; });
  presenter.removePanel();
  RunLoop::main().runFor(60ms);
  EXPECT_FALSE(done);
  EXPECT_EQ(overlays.hud(), nullptr);
}

TEST_F(GameOverlayPresenterTest, AlertsAreTheScreensOneAtATimeAndEachButtonRunsItsHandler) {
  std::vector<std::string> pressed;
  auto ask = [&](const std::string& title) {
    OverlayAlert alert;
    alert.title = title;
    alert.message = "text";
    alert.buttons.push_back({"OK", OverlayAlertButton::Style::Default, [&, title] { pressed.push_back(title + " OK"); }});
    alert.buttons.push_back({"No", OverlayAlertButton::Style::Cancel, [&, title] { pressed.push_back(title + " No"); }});
    alert.buttons.push_back({"Drop", OverlayAlertButton::Style::Destructive, nullptr});
    presenter.presentAlert(alert);
  };
  ask("first");
  ask("second");
  EXPECT_EQ(recording->lines, (std::vector<std::string>{"alert first: text [OK|No|Drop]"}));
  ASSERT_NE(screens.currentAlert(), nullptr);
  const std::vector<UiAlertButton>& buttons = screens.currentAlert()->buttons;
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[1].style, UiAlertButton::Style::Cancel);
  EXPECT_EQ(buttons[2].style, UiAlertButton::Style::Destructive);
  EXPECT_TRUE(overlays.dimmed());
  screens.pressAlertButton(1);
  screens.pressAlertButton(2);  // a button without a handler
  EXPECT_EQ(pressed, (std::vector<std::string>{"first No"}));
  EXPECT_EQ(screens.currentAlert(), nullptr);
  EXPECT_FALSE(overlays.dimmed());
}

}  // namespace
}  // namespace vorel
