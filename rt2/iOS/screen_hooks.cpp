#include "rt2/iOS/screen_hooks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

#include "platform/ui/game_overlay_presenter.h"
#include "platform/ui/overlay_presenter.h"
#include "platform/ui/ui_text.h"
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

}  // namespace

void connectScreenLayer() {
  setUiTextMeasurer(measureInSystemFont);
  setOverlayPresenter(std::make_shared<GameOverlayPresenter>());
}

void disconnectScreenLayer() {
  setOverlayPresenter(nullptr);
  setUiTextMeasurer(nullptr);
}

}  // namespace vorel
