/*
 * Estimates text size by counting characters, without a font, and implements a presenter that
 * draws nothing and stores what it is asked to do. Its measureText is that estimate. Ended fades
 * stay in their list; fadesFinished is the index of the oldest one still pending.
 */
#include "platform/ui/overlay_presenter.h"

#include <algorithm>
#include <cmath>

namespace vorel {

OverlaySize estimateTextSize(const std::string& text, double fontSize, OverlaySize maxSize) {
  double lineHeight = fontSize * 1.2;
  double widest = 0, lineWidth = 0;
  int lines = text.empty() ? 0 : 1;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      widest = std::max(widest, lineWidth);
      lineWidth = 0;
      ++lines;
      ++i;
      continue;
    }
    // The lead byte gives the length of the UTF-8 sequence; a stray continuation byte counts as
    // one character.
    size_t step = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    double advance = c < 0x80 ? fontSize * 0.5 : fontSize;
    // Breaks before the character that does not fit, even inside a word. An empty line never
    // breaks, so an over-wide character still gets a place. At size 10 and width 12, "abc" gives
    // lines of 10 and 5.
    if (maxSize.width > 0 && lineWidth + advance > maxSize.width && lineWidth > 0) {
      widest = std::max(widest, lineWidth);
      lineWidth = 0;
      ++lines;
    }
    lineWidth += advance;
    i += step;
  }
  widest = std::max(widest, lineWidth);
  double height = lines * lineHeight;
  if (maxSize.height > 0) height = std::min(height, maxSize.height);
  if (maxSize.width > 0) widest = std::min(widest, maxSize.width);
  return {std::ceil(widest), std::ceil(height)};
}

void RecordingOverlayPresenter::showPanel(const OverlayPanel& panel) {
  panels.push_back(panel);
  showing = true;
}

void RecordingOverlayPresenter::removePanel() {
  ++removals;
  showing = false;
}

void RecordingOverlayPresenter::fadeBackPanel(double toAlpha, double seconds, std::function<void()> done) {
  fades.push_back({toAlpha, seconds, std::move(done)});
}

OverlaySize RecordingOverlayPresenter::measureText(const std::string& text, double fontSize, OverlaySize maxSize) {
  return estimateTextSize(text, fontSize, maxSize);
}

void RecordingOverlayPresenter::presentAlert(const OverlayAlert& alert) { alerts.push_back(alert); }

bool RecordingOverlayPresenter::finishFade() {
  if (fadesFinished >= fades.size()) return false;
  // Copied and counted before the call: the callback may ask for another fade, which can move the
  // vector's elements.
  std::function<void()> done = fades[fadesFinished++].done;
  if (done) done();
  return true;
}

bool RecordingOverlayPresenter::pressButton(const std::string& title) {
  if (alerts.empty()) return false;
  for (const OverlayAlertButton& button : alerts.back().buttons) {
    if (button.title != title) continue;
    if (button.handler) button.handler();
    return true;
  }
  return false;
}

}  // namespace vorel
