// What the application lays over the game, drawn into a headless GL frame
// at content scale 2: each item shows its colours where its frame lies and
// nothing elsewhere, a toast fades with its clock, the HUD's message fades
// with its panel, the game's GL state is as it was afterwards, and the
// dimming comes and goes with a modal alert.

#include "runtime/host/game_overlay_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

int red(uint32_t p) { return int(p >> 24); }
int green(uint32_t p) { return int((p >> 16) & 255); }
int blue(uint32_t p) { return int((p >> 8) & 255); }
bool isBlue(uint32_t p) { return p == test::kBlue; }
bool isWhite(uint32_t p) { return red(p) > 230 && green(p) > 230 && blue(p) > 230; }
bool isOrange(uint32_t p) { return red(p) > 230 && green(p) > 110 && green(p) < 160 && blue(p) < 30; }

class GameOverlayPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlays.setClock([this] { return now; });
    overlays.setViewSize({400, 360});
  }
  void TearDown() override {
    screens.reset();
  }
  // The game's blue frame with the overlays over it; pixels are at scale 2.
  RgbaImage frame() {
    gl.context->makeCurrent();
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, gl.context->getDefaultFramebuffer());
    test::currentCalls().clearColor(0, 0, 1, 1);
    test::currentCalls().clear(GL_COLOR_BUFFER_BIT);
    painter.draw(gl.context.get());
    return gl.present();
  }
  // A point in view points, read at scale 2.
  static uint32_t at(const RgbaImage& image, double x, double y) {
    return image.pixel(static_cast<int32_t>(x * 2), static_cast<int32_t>(y * 2));
  }

  double now = 100;
  test::MainGL gl{400, 360, 2};
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  FontStore fonts;        // the view fonts the overlays' text is drawn in
  GameOverlayPainter painter{overlays, fonts};  // its textures go before the context
};

TEST_F(GameOverlayPainterTest, EachItemShowsWhereItsFrameLies) {
  GameFloatingButton button;
  button.visible = true;
  button.frame = {20, 10, 60, 90};
  button.look = GameFloatingButton::Look::Dragged;
  button.alpha = 1;
  GameProgress progress;
  progress.visible = true;
  progress.fraction = 0.5;
  progress.text = "1/2";
  struct Case {
    const char* name;
    std::function<void()> show;
    double x, y;  // points
    bool (*expected)(uint32_t);
  } cases[] = {
      {"button's outer ring", [&] { overlays.setFloatingButton(button); }, 50 + 22, 55, isOrange},
      {"button's white ring", [&] { overlays.setFloatingButton(button); }, 50 + 16, 55, isWhite},
      {"button's centre", [&] { overlays.setFloatingButton(button); }, 50, 55, isWhite},
      {"beside the button", [&] { overlays.setFloatingButton(button); }, 50 + 35, 55, isBlue},
      // The done part is the bright one; the rest of the track stays dim.
      {"progress bar's filled half", [&] { overlays.setProgress(progress); }, 60, 360 - 15, isWhite},
      {"progress bar's empty half", [&] { overlays.setProgress(progress); }, 300, 360 - 15,
       [](uint32_t p) { return red(p) > 40 && red(p) < 120 && red(p) == green(p); }},
      {"above the progress panel", [&] { overlays.setProgress(progress); }, 180, 360 - 55, isBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlays.reset();
    overlays.setClock([this] { return now; });
    c.show();
    RgbaImage image = frame();
    uint32_t p = at(image, c.x, c.y);
    EXPECT_TRUE(c.expected(p)) << std::hex << p;
  }
}

// The button's picture in each frame drawn: where its move has come to by
// the overlays' clock (frames drawn every 1/32 s), and whole inside the
// view when docked at an edge.
TEST_F(GameOverlayPainterTest, TheFloatingButtonIsSeenOnItsWayAndWholeAtTheEdge) {
  // Orange pixels of a row, first and last, in points.
  auto orangeSpan = [](const RgbaImage& image, double y) {
    std::pair<double, double> span{-1, -1};
    for (int x = 0; x < image.width; ++x) {
      if (!isOrange(image.pixel(x, static_cast<int32_t>(y * 2)))) continue;
      if (span.first < 0) span.first = x / 2.0;
      span.second = x / 2.0;
    }
    return span;
  };
  GameFloatingButton button;
  button.visible = true;
  button.alpha = 1;
  button.look = GameFloatingButton::Look::Dragged;
  button.from = {20, 100, 60, 90};
  button.frame = {320, 100, 60, 90};
  button.movedAt = now;
  button.seconds = 0.5;
  overlays.setFloatingButton(button);
  struct Case {
    double after;   // seconds into the move
    double centre;  // where the picture's middle is seen
  } cases[] = {{0, 50}, {0.25, 200}, {0.4, 290}, {0.5, 350}, {2, 350}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    while (now + 1 / 32.0 < 100 + c.after) {
      now += 1 / 32.0;
      painter.draw(gl.context.get());
    }
    now = 100 + c.after;
    auto span = orangeSpan(frame(), 145);
    ASSERT_GE(span.first, 0);
    EXPECT_NEAR((span.first + span.second) / 2, c.centre, 1.5);
  }

  // Docked at the right edge, half its frame beyond it: the picture fills
  // the half inside, a whole circle.
  overlays.reset();
  overlays.setClock([this] { return now; });
  button.look = GameFloatingButton::Look::DockedRight;
  button.frame = {400 - 30, 30, 60, 90};
  button.seconds = 0;
  overlays.setFloatingButton(button);
  auto right = orangeSpan(frame(), 75);
  ASSERT_GE(right.first, 0);
  EXPECT_GT(right.first, 400 - 30 - 1);
  EXPECT_LT(right.second, 400 - 1) << "the picture runs to the view's edge";
  EXPECT_NEAR(right.second - right.first, 27, 2) << "a whole circle, not half of one";
  // Docked at the top (its centre on the edge): still whole.
  button.frame = {200, -45, 60, 90};
  overlays.setFloatingButton(button);
  RgbaImage top = frame();
  EXPECT_TRUE(isOrange(at(top, 215, 3))) << std::hex << at(top, 215, 3);
  EXPECT_TRUE(isOrange(at(top, 215, 27))) << std::hex << at(top, 215, 27);
}

TEST_F(GameOverlayPainterTest, TheStopCoverDarkensTheGameAroundAWhiteCard) {
  overlays.setStopCover({true, "Stop", "Time is up"});
  RgbaImage image = frame();
  // Black at 0.2 over blue around the 300-point card in the middle; the
  // card white below its texts.
  uint32_t around = at(image, 20, 10);
  EXPECT_EQ(red(around), 0);
  EXPECT_NEAR(blue(around), 204, 2);
  EXPECT_TRUE(isWhite(at(image, 60, 230)));
  EXPECT_FALSE(isWhite(at(image, 40, 230)));
}

TEST_F(GameOverlayPainterTest, AToastFadesWithItsClockAndGoes) {
  overlays.showToast("Saved");
  const UiRect box = overlays.toasts().at(0).layout.box;
  const double x = box.x + 2, y = box.y + box.height / 2;  // inside, left of the text
  struct Case {
    double after;
    int blueAt;  // the game's blue left through the black box
  } cases[] = {{0, 0}, {UiToastLayout::kDelay + UiToastLayout::kFade / 2, 128}, {10, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    now = 100 + c.after;
    RgbaImage image = frame();
    EXPECT_NEAR(blue(at(image, x, y)), c.blueAt, 3);
    EXPECT_TRUE(isBlue(at(image, box.x - 2, y)));
  }
  EXPECT_TRUE(overlays.toasts().empty());
  // Some text pixel is white while the toast shows fully.
  now = 100;
  overlays.showToast("Saved");
  RgbaImage image = frame();
  bool white = false;
  for (double px = box.x; px < box.right() && !white; px += 0.5)
    for (double py = box.y; py < box.bottom() && !white; py += 0.5) white = isWhite(at(image, px, py));
  EXPECT_TRUE(white);
}

TEST_F(GameOverlayPainterTest, TheHudMessageFadesWithItsPanelAndLeavesNothingBehind) {
  OverlayPanel panel;
  panel.message = "Loading";
  panel.labelHidden = false;
  panel.labelFrame = {15, 15, 70, 20};
  panel.backFrame = {70, 50, 100, 50};
  panel.backAlpha = 1;
  overlays.setHud(&panel);
  EXPECT_LT(blue(at(frame(), 72, 52)), 90);  // black at 0.7 over blue
  panel.backAlpha = 0;
  overlays.setHud(&panel);
  EXPECT_TRUE(isBlue(at(frame(), 72, 52)));
  // Taken away: the panel's old picture does not come back.
  overlays.setHud(nullptr);
  EXPECT_TRUE(isBlue(at(frame(), 72, 52)));
  EXPECT_TRUE(isBlue(at(frame(), 120, 75)));
}

TEST_F(GameOverlayPainterTest, AModalAlertDimsTheGameUntilItCloses) {
  UiAlert alert;
  alert.message = "Are you sure?";
  alert.buttons.push_back({"OK", UiAlertButton::Style::Default});
  screens.alert(alert);
  uint32_t dimmed = at(frame(), 200, 180);
  EXPECT_EQ(red(dimmed), 0);
  EXPECT_NEAR(blue(dimmed), 153, 2);  // black at 0.4 over blue
  screens.pressAlertButton(0);
  EXPECT_TRUE(isBlue(at(frame(), 200, 180)));
}

TEST_F(GameOverlayPainterTest, TheGamesGLStateIsAsItWas) {
  overlays.showToast("Saved");
  overlays.setStopCover({true, "Stop", "Time is up"});
  gl.context->makeCurrent();
  test::currentCalls().viewport(1, 2, 30, 40);
  test::currentCalls().enable(GL_SCISSOR_TEST);
  test::currentCalls().scissor(0, 0, 4, 4);
  test::currentCalls().blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  painter.draw(gl.context.get());
  const GLStateShadow& shadow = *gl.context->getStateShadow();
  EXPECT_EQ(shadow.viewport, (ShadowBox{1, 2, 30, 40}));
  EXPECT_TRUE(shadow.isEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(shadow.isEnabled(GL_BLEND));
  EXPECT_EQ(shadow.program, 0u);
  EXPECT_EQ(shadow.blendSrcRGB, static_cast<GLenum>(GL_SRC_ALPHA));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 30);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  test::currentCalls().disable(GL_SCISSOR_TEST);
}

}  // namespace
}  // namespace vorel
