/*
 * Passes the shell's panel, text measuring and alerts on to the overlays and the screen layer. The
 * panel is kept here as a copy, which showPanel fills, fade steps alter and the overlays are given
 * again after each change. One timer at most drives a fade.
 */
#include "platform/ui/game_overlay_presenter.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_text.h"

namespace vorel {

// The timer's callback uses this object, so it must not outlive it.
GameOverlayPresenter::~GameOverlayPresenter() { stopFade(); }

// Zero means no fade is running, so calling this again does nothing.
void GameOverlayPresenter::stopFade() {
  if (fade_) RunLoop::main().cancelTimer(fade_);
  fade_ = 0;
}

void GameOverlayPresenter::showPanel(const OverlayPanel& panel) {
  panel_ = panel;
  shown_ = true;
  overlays_.setHud(&panel_);
}

void GameOverlayPresenter::removePanel() {
  stopFade();
  shown_ = false;
  overlays_.setHud(nullptr);
}

// Replacing or removing a running fade drops its done without calling it. Even with zero seconds,
// done waits for the first timer step.
void GameOverlayPresenter::fadeBackPanel(double toAlpha, double seconds, std::function<void()> done) {
  stopFade();
  const double from = panel_.backAlpha;
  const auto start = std::chrono::steady_clock::now();
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  // About sixty steps a second; the last sets the target and tells done.
  fade_ = RunLoop::main().addRepeatingTimer(std::chrono::milliseconds(16), [this, from, toAlpha, seconds, start, finish] {
    double t = seconds > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / seconds : 1;
    // Progress comes from the clock, not from counted steps: from 0 to 0.6 over 0.3 s, a step at
    // 0.15 s sets 0.3, and one at 0.4 s is capped at 0.6.
    panel_.backAlpha = from + (toAlpha - from) * std::min(t, 1.0);
    // The overlays hold their own copy, so each step must hand the panel over again.
    if (shown_) overlays_.setHud(&panel_);
    if (t < 1) return;
    // Cleared before done runs, so that done can start another fade without having it cancelled
    // here.
    stopFade();
    if (*finish) (*finish)();
  });
}

OverlaySize GameOverlayPresenter::measureText(const std::string& text, double fontSize, OverlaySize maxSize) {
  UiSize size = overlays_.measureText(text, fontSize, true, maxSize.width);
  // A height of zero or less means no limit.
  if (maxSize.height > 0) size.height = std::min(size.height, maxSize.height);
  return {size.width, size.height};
}

OverlaySize GameOverlayPresenter::screenSize() {
  UiSize size = overlays_.viewSize();
  return {size.width, size.height};
}

void GameOverlayPresenter::presentAlert(const OverlayAlert& alert) {
  UiAlert shown;
  shown.title = alert.title;
  shown.message = alert.message;
  std::vector<std::function<void()>> handlers;
  for (const OverlayAlertButton& button : alert.buttons) {
    UiAlertButton::Style style = button.style == OverlayAlertButton::Style::Cancel        ? UiAlertButton::Style::Cancel
                                 : button.style == OverlayAlertButton::Style::Destructive ? UiAlertButton::Style::Destructive
                                                                                          : UiAlertButton::Style::Default;
    shown.buttons.push_back({button.title, style});
    handlers.push_back(button.handler);
  }
  // Handlers are copied in button order, so the pressed index finds its own after the caller's
  // alert is gone.
  shown.onPress = [handlers](size_t index, const std::string&) {
    if (index < handlers.size() && handlers[index]) handlers[index]();
  };
  screens_.alert(std::move(shown));
}

}  // namespace vorel
