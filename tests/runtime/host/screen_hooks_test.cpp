// The player's link to the screen layer lays the overlays' text out in the
// system font of the player's own view fonts, and the recorded screens'
// too; screens whose presenter lays text out itself (GTK's Pango) keep
// that measure whenever a player connects or goes, and the overlays keep
// the font they are drawn in, whatever the screens use.

#include "runtime/host/screen_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_text.h"
#include "runtime/core/alerts.h"
#include "runtime/core/host_bridge.h"
#include "runtime/host/system_font.h"
#include "runtime/render/text/font_store.h"

namespace vorel {
namespace {

// A presenter that lays its screens' text out itself, as GTK's does: seven
// points a byte, lines of 17.
class MeasuringPresenter : public RecordingScreenPresenter {
 public:
  UiTextMeasurer textMeasurer() const override {
    return [](const std::string& text, double, bool, double) {
      return UiSize{7.0 * static_cast<double>(text.size()), 17};
    };
  }
};

class ScreenHooksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    disconnectScreenLayer(overlays, screens, *alerts);
    screens.reset();
    RunLoop::main().runOnce();
  }
  // The text on one line in the system font of the view fonts.
  UiSize inSystemFont(const std::string& text, float size) {
    return {std::ceil(systemFontTextWidth(fonts, text, size)), std::ceil(systemFontLineHeight(fonts, size))};
  }

  GameOverlays overlays;
  Screens screens;
  FontStore fonts;  // the player's view fonts
  ExternalInterface bridge;
  std::shared_ptr<ScriptAlerts> alerts = std::make_shared<ScriptAlerts>();
};

TEST_F(ScreenHooksTest, TheOverlaysMeasureInTheViewFontsAndAPresentersOwnMeasureStays) {
  const std::string text = "Loading 加载";
  const UiSize estimate = estimateUiText(text, 16, 0);
  connectScreenLayer(overlays, screens, fonts, bridge, alerts, {});
  const UiSize systemFont = inSystemFont(text, 16);
  ASSERT_GT(systemFont.height, 0) << "the tests' fonts are installed";
  ASSERT_NE(systemFont, estimate);
  EXPECT_EQ(overlays.measureText(text, 16), systemFont);
  EXPECT_EQ(screens.measureText(text, 16), systemFont) << "recorded screens as the overlays";

  // Screens shown in windows from now on (GTK installed after the player
  // connected): theirs is the presenter's measure, the overlays keep the
  // font they are drawn in.
  screens.setPresenter(std::make_shared<MeasuringPresenter>());
  const UiSize presenters{7.0 * text.size(), 17};
  EXPECT_EQ(screens.measureText(text, 16), presenters);
  EXPECT_EQ(overlays.measureText(text, 16), systemFont);
  overlays.setViewSize({320, 480});
  overlays.showToast(text);
  ASSERT_EQ(overlays.toasts().size(), 1u);
  EXPECT_EQ(overlays.toasts()[0].layout.label.width, inSystemFont(text, UiToastLayout::kFontSize).width)
      << "the toast over the game is as wide as its text drawn";

  // A player that goes (or another that connects) leaves the presenter's
  // measure alone.
  disconnectScreenLayer(overlays, screens, *alerts);
  EXPECT_EQ(screens.measureText(text, 16), presenters);
  EXPECT_EQ(overlays.measureText(text, 16), estimate);
  FontStore otherFonts;
  connectScreenLayer(overlays, screens, otherFonts, bridge, alerts, {});
  EXPECT_EQ(screens.measureText(text, 16), presenters);
  EXPECT_EQ(overlays.measureText(text, 16), systemFont);

  // The windows closed: the recorded screens measure in the view fonts
  // again.
  screens.setPresenter(nullptr);
  EXPECT_EQ(screens.measureText(text, 16), systemFont);
}

// A game's toast or loading box with a very long title: the title is cut to
// what the box can show in the view, and the box stays inside the view
// (laying out and drawing the whole title froze the game).
TEST_F(ScreenHooksTest, LongTitlesAreCutToWhatTheBoxCanShow) {
  connectScreenLayer(overlays, screens, fonts, bridge, alerts, {});
  const UiSize view{320, 480};
  overlays.setViewSize(view);
  const std::string title(20000, 'w');
  const std::string json = "{\"title\":\"" + title + "\"}";
  // What the view can hold at most: a fifth of an em per character, an em
  // per line.
  const size_t bound = static_cast<size_t>((view.width - 40) / (UiToastLayout::kFontSize / 5)) *
                       static_cast<size_t>((view.height - 20) / UiToastLayout::kFontSize);
  auto inView = [&](UiRect box) { return box.x >= 0 && box.y >= 0 && box.right() <= view.width && box.bottom() <= view.height; };

  bridge.callHost("@wx.showToast", json);
  for (int turn = 0; turn < 100 && overlays.toasts().empty(); ++turn) RunLoop::main().runOnce();
  ASSERT_EQ(overlays.toasts().size(), 1u);
  const GameToast& toast = overlays.toasts()[0];
  EXPECT_LE(toast.text.size(), bound);
  EXPECT_GT(toast.text.size(), bound / 2) << "as much as the box shows";
  EXPECT_EQ(title.compare(0, toast.text.size(), toast.text), 0) << "the title's beginning";
  EXPECT_TRUE(inView(toast.layout.box));

  bridge.callHost("@wx.showLoading", json);
  for (int turn = 0; turn < 100 && !overlays.hud(); ++turn) RunLoop::main().runOnce();
  ASSERT_NE(overlays.hud(), nullptr);
  const OverlayPanel& panel = *overlays.hud();
  EXPECT_LE(panel.message.size(), bound);
  EXPECT_EQ(title.compare(0, panel.message.size(), panel.message), 0);
  EXPECT_TRUE(inView({panel.backFrame.x, panel.backFrame.y, panel.backFrame.width, panel.backFrame.height}));
}

}  // namespace
}  // namespace vorel
