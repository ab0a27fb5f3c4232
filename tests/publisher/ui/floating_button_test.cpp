// The floating button over the game: where a release snaps it, what a tap
// and a drag do, the touches it takes from the game, and the online-time
// report on a clock the test moves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {
namespace {

using namespace std::chrono_literals;

class FloatingButtonTest : public ::testing::Test {
 protected:
  void TearDown() override {
    screens.reset();
    RunLoop::main().runOnce();
  }
  Screens screens;        // what shows the toasts
  GameOverlays overlays;  // what the buttons are drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  // A drag from the button's centre to the point, then the release.
  static void drag(FloatingButton& button, UiPoint to) {
    UiPoint from = button.center();
    button.touchesMoved(from);                                  // the first move only counts
    button.touchesMoved({from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2});
    button.touchesMoved(to);
    button.endTouch();
  }
};

TEST_F(FloatingButtonTest, StartsHalfBeyondTheRightEdgeDocked) {
  FloatingButton button(overlays, {480, 320});
  EXPECT_EQ(button.frame(), (UiRect{450, 30, 60, 90}));
  EXPECT_EQ(button.status, 0);
  EXPECT_EQ(button.screenFlag, 0);
  EXPECT_EQ(button.alpha(), 0.5);
  FloatingButton portrait(overlays, {320, 480});
  EXPECT_EQ(portrait.screenFlag, 1);
}

// The view shrinks and grows again: a button at an edge keeps to it both
// ways, one elsewhere stays where it was, kept whole in the view; the
// picture drawn is there at once.
TEST_F(FloatingButtonTest, ItKeepsToItsEdgeWhenTheViewShrinksAndGrowsAgain) {
  struct Case {
    UiPoint release;  // where a drag leaves it on the 720 x 480 view (none: as it starts)
    UiPoint small, large;  // its centre on the 500 x 300 view, then on the 720 x 480 one again
  } cases[] = {
      {{-1, -1}, {500, 75}, {720, 75}},      // docked right as it starts
      {{700, 200}, {500, 200}, {720, 200}},  // snapped to the right
      {{10, 200}, {0, 200}, {0, 200}},       // to the left
      {{300, 470}, {300, 300}, {300, 480}},  // to the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.release.x << "," << c.release.y);
    overlays.setViewSize({720, 480});
    FloatingButton button(overlays, {720, 480});
    button.show();
    if (c.release.x >= 0) drag(button, c.release);
    overlays.setViewSize({500, 300});
    EXPECT_EQ(button.center().x, c.small.x);
    EXPECT_EQ(button.center().y, c.small.y);
    EXPECT_EQ(overlays.floatingButtonShown(), button.frame()) << "the button travels after the view";
    overlays.setViewSize({720, 480});
    EXPECT_EQ(button.center().x, c.large.x);
    EXPECT_EQ(button.center().y, c.large.y);
    EXPECT_EQ(button.keyWindowWidth, 720);
  }
}

TEST_F(FloatingButtonTest, ReleasesSnapByTheEdgeRules) {
  struct Case {
    UiSize window;
    UiPoint release;
    int edge;
    UiPoint center;  // where it ends
    int status;
  } cases[] = {
      // Within 60 of the right: right, unless bottom or top is nearer.
      {{480, 320}, {440, 160}, FloatingButton::kRight, {480, 160}, 0},
      {{480, 320}, {440, 300}, FloatingButton::kBottom, {440, 320}, 0},
      {{480, 320}, {440, 20}, FloatingButton::kTop, {440, 0}, 0},
      // Within 60 of the left.
      {{480, 320}, {40, 160}, FloatingButton::kLeft, {0, 160}, 0},
      {{480, 320}, {40, 30}, FloatingButton::kTop, {40, 0}, 0},
      {{480, 320}, {40, 290}, FloatingButton::kBottom, {40, 320}, 0},
      // Away from left and right.
      {{480, 320}, {240, 300}, FloatingButton::kBottom, {240, 320}, 0},
      {{480, 320}, {240, 40}, FloatingButton::kTop, {240, 0}, 0},
      // The middle: free and whole.
      {{480, 320}, {240, 160}, FloatingButton::kNone, {240, 160}, 1},
      // In portrait the top keeps it whole at y 60.
      {{320, 480}, {160, 40}, FloatingButton::kTop, {160, 60}, 1},
  };
  for (const Case& c : cases) {
    FloatingButton button(overlays, c.window);
    drag(button, c.release);
    std::string where = std::to_string(c.release.x) + "," + std::to_string(c.release.y);
    EXPECT_EQ(button.buttonAnimation, c.edge == FloatingButton::kTop && c.status == 1 ? FloatingButton::kNone : c.edge)
        << where;
    EXPECT_EQ(button.center().x, c.center.x) << where;
    EXPECT_EQ(button.center().y, c.center.y) << where;
    EXPECT_EQ(button.status, c.status) << where;
    EXPECT_FALSE(button.isMoving);
  }
}

TEST_F(FloatingButtonTest, LandscapeWithASafeAreaKeepsTheLeftDockWhole) {
  FloatingButton button(overlays, {480, 320});
  button.bottomSafeAreaInset = 21;
  drag(button, {40, 160});
  EXPECT_EQ(button.center().x, 60);
  EXPECT_EQ(button.status, 1);
}

TEST_F(FloatingButtonTest, AShortMoveIsATapThatOpensTheUserCentre) {
  FloatingButton button(overlays, {480, 320});
  int opened = 0;
  button.openUserCentre = [&] { ++opened; };
  UiPoint c = button.center();
  button.touchesMoved(c);
  button.touchesMoved({c.x - 20, c.y + 10});  // under 30 points away
  button.endTouch();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(button.center().x, c.x) << "a tap does not move it";
  EXPECT_FALSE(button.visible()) << "hidden while the user centre shows";
}

TEST_F(FloatingButtonTest, ADragShowsTheDragLookThenTheEdgeLookAndMovesAt600PointsASecond) {
  FloatingButton button(overlays, {480, 320});
  UiPoint c = button.center();
  button.touchesMoved(c);
  button.touchesMoved({c.x - 40, c.y});
  EXPECT_EQ(button.alpha(), 0.51);
  EXPECT_EQ(button.look(), GameFloatingButton::Look::Dragged);
  EXPECT_DOUBLE_EQ(button.lastMoveSeconds(), 40 / 600.0);
  button.touchesMoved({40, c.y});
  button.endTouch();
  EXPECT_EQ(button.look(), GameFloatingButton::Look::DockedLeft);
  EXPECT_EQ(button.alpha(), 0.5);
  EXPECT_DOUBLE_EQ(button.lastMoveSeconds(), 0.1);
}

// What the player sees of each move: the button travels from where it
// shows, at 600 points a second behind the finger and in 0.1 s when it
// snaps, never jumping.
TEST_F(FloatingButtonTest, ThePlayerSeesEachMoveTravelFromWhereTheButtonShows) {
  double now = 10;
  overlays.setClock([&] { return now; });
  overlays.setViewSize({480, 320});
  FloatingButton button(overlays);
  button.show();
  // Where the frame drawn at that time shows it, frames drawn every 1/32 s
  // (a steady frame loop) since the time before.
  auto shownX = [&](double at) {
    while (now + 1 / 32.0 < at) {
      now += 1 / 32.0;
      overlays.floatingButtonFrame();
    }
    now = at;
    return overlays.floatingButtonFrame().x;
  };
  const UiPoint c = button.center();  // (480, 75)
  button.touchesMoved(c);
  button.touchesMoved({c.x - 300, c.y});
  EXPECT_DOUBLE_EQ(shownX(10), 450) << "it starts where it was";
  EXPECT_DOUBLE_EQ(shownX(10.25), 300) << "150 points in a quarter second";
  EXPECT_DOUBLE_EQ(shownX(10.5), 150);
  EXPECT_DOUBLE_EQ(shownX(11), 150);
  // The finger goes on before the button arrives: the next move starts
  // where the button shows then.
  now = 10.25;
  button.touchesMoved({40, c.y});
  EXPECT_DOUBLE_EQ(shownX(10.25), 300);
  EXPECT_GT(shownX(10.3), 10);
  EXPECT_LT(shownX(10.3), 300);
  // Released near the left edge: a snap of 0.1 s to half beyond it.
  now = 10.3;
  const double before = shownX(10.3);
  button.endTouch();
  EXPECT_EQ(button.buttonAnimation, FloatingButton::kLeft);
  EXPECT_DOUBLE_EQ(shownX(10.3), before);
  EXPECT_GT(shownX(10.35), -30);
  EXPECT_LT(shownX(10.35), before);
  EXPECT_DOUBLE_EQ(shownX(10.4), -30);
  // Docked left, its picture is the half inside the view.
  const UiRect picture = overlays.floatingButton().pictureFrame(overlays.floatingButtonFrame(), {480, 320});
  EXPECT_EQ(picture, (UiRect{0, 75 - 15, 30, 30}));
}

// A frame loop that stalls (a busy machine) sees the button move on by a
// frame's step after the stall, not jump to where the clock says: a frame
// moves it by 50 ms of its travel at most, and the frames after go on at
// the clock's pace from there.
TEST_F(FloatingButtonTest, AStalledFrameLoopSeesTheButtonMoveOnAStepNotJump) {
  double now = 10;
  overlays.setClock([&] { return now; });
  overlays.setViewSize({480, 320});
  FloatingButton button(overlays);
  button.show();
  const UiPoint c = button.center();  // (480, 75)
  button.touchesMoved(c);
  button.touchesMoved({c.x - 300, c.y});  // 300 points in half a second
  EXPECT_NEAR(overlays.floatingButtonFrame().x, 450, 1e-9);
  now = 10.125;
  EXPECT_NEAR(overlays.floatingButtonShown().x, 450 - 30, 1e-9) << "where the next frame would show it";
  EXPECT_NEAR(overlays.floatingButtonFrame().x, 450 - 30, 1e-9) << "50 ms of travel, not 125";
  now = 10.15;
  EXPECT_NEAR(overlays.floatingButtonFrame().x, 450 - 45, 1e-9);
  // Ten seconds without a frame: still a step, and still on its way.
  now = 20.15;
  EXPECT_NEAR(overlays.floatingButtonFrame().x, 450 - 75, 1e-9);
  EXPECT_TRUE(overlays.floatingButtonMoving());
  // A move asked after the stall starts where the player saw it.
  button.touchesMoved({40, c.y});
  EXPECT_NEAR(overlays.floatingButtonFrame().x, 450 - 75, 1e-9);
}

TEST_F(FloatingButtonTest, TouchesOnTheButtonNeverReachTheGameAndOthersDo) {
  overlays.setViewSize({480, 320});
  FloatingButton button(overlays);
  button.show();
  EXPECT_TRUE(overlays.floatingButton().visible);
  EXPECT_FALSE(overlays.offerTouch(GameTouchPhase::Began, 100, 100)) << "off the button: the game's";
  EXPECT_FALSE(overlays.offerTouch(GameTouchPhase::Ended, 100, 100));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Began, 470, 60));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Moved, 470, 60));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Moved, 300, 100));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Moved, 240, 160));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Ended, 240, 160));
  EXPECT_EQ(overlays.floatingButton().frame, (UiRect{210, 115, 60, 90})) << "left free in the middle";
  button.hide();
  EXPECT_FALSE(overlays.offerTouch(GameTouchPhase::Began, 240, 160)) << "a hidden button takes nothing";
}

TEST_F(FloatingButtonTest, OnlineTimeIsReportedEvery120SecondsFromTheSecondTickUntilTheLimit) {
  ManualTimerSource clock;
  FloatingButton button(overlays, {480, 320});
  std::vector<double> reportedAt;
  std::function<void(const ReplyValue&)> limitReached;
  button.reportOnlineTime = [&](std::function<void(const ReplyValue&)> callback) {
    reportedAt.push_back(std::chrono::duration<double>(clock.now()).count());
    limitReached = std::move(callback);
  };
  button.startTimer(clock);
  clock.advance(0ms);
  EXPECT_TRUE(reportedAt.empty()) << "the first tick, at the login, reports nothing";
  clock.advance(119s);
  EXPECT_TRUE(reportedAt.empty());
  clock.advance(1s);
  clock.advance(240s);
  EXPECT_EQ(reportedAt, (std::vector<double>{120, 240, 360}));
  // A reply other than the limit calls nothing; the limit stops the timer
  // and the stop cover stays.
  limitReached(ReplyValue::text("今日时长已用完"));
  EXPECT_FALSE(button.timerRunning());
  EXPECT_TRUE(overlays.stopCover().visible);
  EXPECT_EQ(overlays.stopCover().title, FloatingButton::kStopTitle);
  clock.advance(600s);
  EXPECT_EQ(reportedAt.size(), 3u) << "no tick after the limit";
  // Nothing under the cover reaches the game.
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Began, 10, 10));
}

TEST_F(FloatingButtonTest, ANewLoginReplacesTheRunningTimerAndALogoutStopsIt) {
  ManualTimerSource clock;
  FloatingButton button(overlays, {480, 320});
  int reports = 0;
  button.reportOnlineTime = [&](std::function<void(const ReplyValue&)>) { ++reports; };
  button.startTimer(clock);
  clock.advance(60s);
  button.startTimer(clock);
  EXPECT_EQ(clock.activeCount(), 1u);
  clock.advance(120s);
  EXPECT_EQ(reports, 1) << "one report per 120 s, not two timers'";
  std::vector<std::string> told;
  button.onLoginFailure = [&](const std::string& message, const std::string& code) { told = {message, code}; };
  button.userCentreLoggedOut();
  EXPECT_EQ(told, (std::vector<std::string>{"注销", "-9"}));
  EXPECT_FALSE(button.timerRunning());
  EXPECT_EQ(clock.activeCount(), 0u);
}

TEST_F(FloatingButtonTest, MessagesGoOverTheGameWhenNoScreenShows) {
  overlays.setClock([] { return 100.0; });
  Toast::showMessage(screens, "");
  EXPECT_TRUE(overlays.toasts().empty()) << "an empty text shows nothing";
  Toast::showMessage(screens, "服务器错误");
  ASSERT_EQ(overlays.toasts().size(), 1u);
  EXPECT_EQ(overlays.toasts()[0].text, "服务器错误");
  EXPECT_GT(Toast::widthOfText(screens, "", 0, 0), 0) << "measured as 无";
  EXPECT_EQ(Toast::widthOfText(screens, "", 20, 0), Toast::widthOfText(screens, "无", 20, 13));
}

}  // namespace
}  // namespace vorel::publisher
