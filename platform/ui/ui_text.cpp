/*
 * Sizes text and places a toast, with or without an icon, in a view. Both layouts measure through
 * measureUiText, first on one line and again with wrapping only when that is too wide. Nothing is
 * kept between calls; the box is relative to the view, the label and icon to the box.
 */
#include "platform/ui/ui_text.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/overlay_presenter.h"
#include "platform/ui/text_wrap.h"

namespace vorel {

UiSize estimateUiText(const std::string& text, double fontSize, double maxWidth) {
  OverlaySize size = estimateTextSize(text, fontSize, {maxWidth, 0});
  return {size.width, size.height};
}

UiSize measureUiText(const UiTextMeasurer& measurer, const std::string& text, double fontSize, bool bold,
                     double maxWidth) {
  if (measurer) return measurer(text, fontSize, bold, maxWidth);
  return estimateUiText(text, fontSize, maxWidth);
}

std::string toastText(const std::string& text, UiSize view) {
  const double font = UiToastLayout::kFontSize;
  // In a 375 by 667 view, floor(335 / 3.2) = 104 characters by 40 lines cuts the text at 4160. The
  // lower bound of 1 keeps a tiny view from giving a zero or negative count.
  const double perLine = std::max(1.0, std::floor((view.width - 40) / (font / 5)));
  const double lines = std::max(1.0, std::floor((view.height - 20) / font));
  return firstCharacters(text, static_cast<size_t>(std::min(perLine * lines, 1e6)));
}

UiToastLayout layoutToast(const UiTextMeasurer& measurer, const std::string& text, UiSize view) {
  const double font = UiToastLayout::kFontSize;
  const double maxWidth = view.width - 40;
  UiSize oneLine = measureUiText(measurer, text, font, true, 0);
  UiSize label = oneLine;
  if (oneLine.width > maxWidth) label = {maxWidth, measureUiText(measurer, text, font, true, maxWidth).height};
  label.height = std::min(label.height, std::max(font, view.height - 20));
  UiToastLayout layout;
  layout.label = {10, 10, label.width, label.height};
  // A 100 by 20 label in a 375 by 667 view gives a 120 by 40 box at x 127.5, y 418.
  layout.box = {(view.width - label.width - 20) * 0.5, (view.height - label.height - 20) / 3 * 2,
                label.width + 20, label.height + 20};
  return layout;
}

UiToastLayout layoutIconToast(const UiTextMeasurer& measurer, const std::string& text, UiSize view) {
  const double font = UiToastLayout::kFontSize, side = UiToastLayout::kIconSide;
  const double maxWidth = std::max(UiToastLayout::kIconBoxSide, view.width - 40) - 20;
  UiSize label = text.empty() ? UiSize{} : measureUiText(measurer, text, font, true, 0);
  if (label.width > maxWidth) label = {maxWidth, measureUiText(measurer, text, font, true, maxWidth).height};
  // Empty text keeps height 0 here, which the lines below take to mean that there is no label.
  label.height = std::min(label.height, std::max(font, view.height - (22 + side + 12 + 16)));
  const double width = std::max(UiToastLayout::kIconBoxSide, label.width + 20);
  // The icon 22 points below the top; a label 12 below the icon and 16
  // above the bottom; without a label the icon sits in the middle.
  const double height = std::max(UiToastLayout::kIconBoxSide, label.height > 0 ? 22 + side + 12 + label.height + 16 : 0);
  UiToastLayout layout;
  layout.box = {(view.width - width) / 2, (view.height - height) / 2, width, height};
  // Without a label the box is 120 high and the icon starts at (120 - 40) / 2 = 40.
  const double iconTop = label.height > 0 ? 22 : (height - side) / 2;
  layout.icon = {(width - side) / 2, iconTop, side, side};
  layout.label = {(width - label.width) / 2, iconTop + side + 12, label.width, label.height};
  return layout;
}

double toastAlpha(double seconds) {
  if (seconds < UiToastLayout::kDelay) return 1;
  // At 1.3 seconds t is 0.5, so the alpha is 0.5; it reaches 0 at 2.3 seconds.
  double t = (seconds - UiToastLayout::kDelay) / UiToastLayout::kFade;
  return t >= 1 ? 0 : 1 - t;
}

}  // namespace vorel
