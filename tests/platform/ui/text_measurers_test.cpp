// Each surface measures text with its own measurer: two screens' hosts in
// one process (one in windows, one recorded) each lay their text out as
// their own presenter or link says, and the overlays over the game lay
// theirs out in the font they are drawn in, whatever the screens use.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlay_presenter.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/ui_text.h"

namespace vorel {
namespace {

// A fixed advance per byte and a fixed line: geometry without a font
// engine, each measurer told apart by its advance.
UiTextMeasurer perByte(double advance, double line) {
  return [advance, line](const std::string& text, double, bool, double) {
    return UiSize{advance * static_cast<double>(text.size()), line};
  };
}

// A recording presenter that lays text out itself, as GTK's does.
class MeasuringPresenter : public RecordingScreenPresenter {
 public:
  explicit MeasuringPresenter(UiTextMeasurer measurer) : measurer_(std::move(measurer)) {}
  UiTextMeasurer textMeasurer() const override { return measurer_; }

 private:
  UiTextMeasurer measurer_;
};

TEST(TextMeasurers, TwoScreensInOneProcessEachMeasureWithTheirOwn) {
  Screens windowed, recorded, bare;
  windowed.setPresenter(std::make_shared<MeasuringPresenter>(perByte(7, 17)));
  windowed.setTextMeasurer(perByte(3, 13));  // the presenter's measure wins
  recorded.setTextMeasurer(perByte(10, 20));
  const UiSize estimate = estimateUiText("abcd", 16, 0);
  struct Case {
    const char* name;
    Screens& screens;
    UiSize size;
  } cases[] = {
      {"the presenter's own", windowed, {28, 17}},
      {"the one set on it", recorded, {40, 20}},
      {"none: the estimate", bare, estimate},
  };
  for (const Case& c : cases) EXPECT_EQ(c.screens.measureText("abcd", 16), c.size) << c.name;

  // Its presenter gone (back to recording), a host measures with the one
  // set on it again; the other host is untouched.
  windowed.setPresenter(nullptr);
  EXPECT_EQ(windowed.measureText("abcd", 16), (UiSize{12, 13}));
  EXPECT_EQ(recorded.measureText("abcd", 16), (UiSize{40, 20}));
  windowed.setTextMeasurer(nullptr);
  EXPECT_EQ(windowed.measureText("abcd", 16), estimate);
}

TEST(TextMeasurers, TheOverlaysLayOutInTheirOwnFontWhateverTheScreensUse) {
  GameOverlays overlays;
  overlays.setClock([] { return 10.0; });
  overlays.setViewSize({320, 480});
  Screens screens;
  screens.setPresenter(std::make_shared<MeasuringPresenter>(perByte(7, 17)));
  ScreensOverGame link(screens, overlays);
  overlays.setTextMeasurer(perByte(10, 20));

  // No screen shows: the screens' toast is drawn over the game, laid out
  // as the overlays measure.
  screens.toast("0123456789");
  ASSERT_EQ(overlays.toasts().size(), 1u);
  EXPECT_EQ(overlays.toasts()[0].layout.label, (UiRect{10, 10, 100, 20}));
  EXPECT_EQ(layoutToast(screens.textMeasurer(), "0123456789", {320, 480}).label, (UiRect{10, 10, 70, 17}))
      << "a toast in the screens' windows is laid out as they measure";

  // The shell's HUD text over the game is measured so too.
  GameOverlayPresenter presenter(overlays, screens);
  EXPECT_EQ(presenter.measureText("abcd", 17, {240, 300}), (OverlaySize{40, 20}));
  EXPECT_EQ(presenter.measureText("abcd", 17, {240, 10}), (OverlaySize{40, 10})) << "cut to the height given";
  screens.reset();
  RunLoop::main().runOnce();
}

// A toast laid out again for a new view size (the view turned) keeps its
// kind: one with an icon keeps its icon's panel, one without stays plain.
TEST(TextMeasurers, ToastsKeepTheirKindWhenTheViewChangesSize) {
  GameOverlays overlays;
  overlays.setTextMeasurer(perByte(10, 20));
  overlays.setViewSize({320, 480});
  overlays.showToast("Saved", 5, GameToast::Icon::Success);
  overlays.showToast("Plain", 5);
  overlays.setViewSize({480, 320});
  ASSERT_EQ(overlays.toasts().size(), 2u);
  const UiToastLayout withIcon = layoutIconToast(overlays.textMeasurer(), "Saved", {480, 320});
  const UiToastLayout plain = layoutToast(overlays.textMeasurer(), "Plain", {480, 320});
  EXPECT_EQ(overlays.toasts()[0].layout.box, withIcon.box);
  EXPECT_EQ(overlays.toasts()[0].layout.icon, withIcon.icon);
  EXPECT_GT(overlays.toasts()[0].layout.icon.width, 0);
  EXPECT_EQ(overlays.toasts()[1].layout.box, plain.box);
  EXPECT_EQ(overlays.toasts()[1].layout.icon.width, 0);
}

}  // namespace
}  // namespace vorel
