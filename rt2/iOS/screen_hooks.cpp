#include "rt2/iOS/screen_hooks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlay_presenter.h"
#include "platform/ui/overlay_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_text.h"
#include "rt2/core/alerts.h"
#include "rt2/iOS/system_font.h"

namespace vorel {

namespace {

// The overlays over the game are drawn in the system font: laid out in it
// too, a toast's text fits the box made for it.
UiSize measureInSystemFont(const std::string& text, double fontSize, bool, double maxWidth) {
  const float size = static_cast<float>(fontSize);
  const float lineHeight = systemFontLineHeight(size);
  if (lineHeight <= 0) return estimateUiText(text, fontSize, maxWidth);
  double widest = 0;
  const std::vector<std::string> lines = wrapSystemFontText(text, size, static_cast<float>(maxWidth));
  for (const std::string& line : lines) widest = std::max<double>(widest, systemFontTextWidth(line, size));
  return {std::ceil(widest), std::ceil(lineHeight * static_cast<double>(lines.size()))};
}

// The queue may be fed from any thread; the screens live on the main one,
// where each step is posted in the order it came.
void showScriptAlert(const AlertInfo& info) {
  UiAlert alert;
  alert.title = info.title;
  alert.message = info.message;
  alert.buttons.push_back({info.buttonTitle, UiAlertButton::Style::Cancel});
  alert.owner = kScriptAlertOwner;
  // Its one button closes it; the queue then shows its next message.
  alert.onPress = [](size_t, const std::string&) { pressAlertButton(); };
  RunLoop::main().post([alert = std::move(alert)] { Screens::shared().alert(alert); });
}

void withdrawScriptAlerts() {
  RunLoop::main().post([] { Screens::shared().withdrawAlerts(kScriptAlertOwner); });
}

}  // namespace

void connectScreenLayer() {
  setUiTextMeasurer(measureInSystemFont);
  setOverlayPresenter(std::make_shared<GameOverlayPresenter>());
  setAlertHost({showScriptAlert, withdrawScriptAlerts});
}

void disconnectScreenLayer() {
  setAlertHost({});
  setOverlayPresenter(nullptr);
  setUiTextMeasurer(nullptr);
}

}  // namespace vorel
