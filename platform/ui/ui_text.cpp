#include "platform/ui/ui_text.h"

#include "platform/ui/overlay_presenter.h"

namespace vorel {

namespace {

UiTextMeasurer& measurerSlot() {
  static UiTextMeasurer measurer;
  return measurer;
}

}  // namespace

UiSize estimateUiText(const std::string& text, double fontSize, double maxWidth) {
  OverlaySize size = estimateTextSize(text, fontSize, {maxWidth, 0});
  return {size.width, size.height};
}

UiSize measureUiText(const std::string& text, double fontSize, bool bold, double maxWidth) {
  if (measurerSlot()) return measurerSlot()(text, fontSize, bold, maxWidth);
  return estimateUiText(text, fontSize, maxWidth);
}

void setUiTextMeasurer(UiTextMeasurer measurer) { measurerSlot() = std::move(measurer); }

UiToastLayout layoutToast(const std::string& text, UiSize view) {
  const double font = UiToastLayout::kFontSize;
  const double maxWidth = view.width - 40;
  UiSize oneLine = measureUiText(text, font, true, 0);
  UiSize label = oneLine;
  if (oneLine.width > maxWidth) label = {maxWidth, measureUiText(text, font, true, maxWidth).height};
  UiToastLayout layout;
  layout.label = {10, 10, label.width, label.height};
  layout.box = {(view.width - label.width - 20) * 0.5, (view.height - label.height - 20) / 3 * 2,
                label.width + 20, label.height + 20};
  return layout;
}

double toastAlpha(double seconds) {
  if (seconds < UiToastLayout::kDelay) return 1;
  double t = (seconds - UiToastLayout::kDelay) / UiToastLayout::kFade;
  return t >= 1 ? 0 : 1 - t;
}

}  // namespace vorel
