#include "platform/ui/game_overlays.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/screen_host.h"

namespace vorel {

double GameToast::alphaAt(double now) const {
  const double full = UiToastLayout::kDelay + UiToastLayout::kFade;
  double t = (now - shownAt) * full / std::max(seconds, 0.01);
  return toastAlpha(t);
}

GameOverlays& GameOverlays::shared() {
  static GameOverlays* overlays = new GameOverlays;  // drawn until the process ends
  return *overlays;
}

void GameOverlays::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

double GameOverlays::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void GameOverlays::setViewSize(UiSize size) {
  if (size == viewSize_ || size.width <= 0 || size.height <= 0) return;
  viewSize_ = size;
  for (GameToast& toast : toasts_) toast.layout = layoutToast(toast.text, viewSize_);
  bump();
}

void GameOverlays::showToast(const std::string& text, double seconds) {
  if (text.empty()) return;
  GameToast toast;
  toast.text = text;
  toast.layout = layoutToast(text, viewSize_);
  toast.shownAt = now();
  toast.seconds = seconds;
  toasts_.push_back(std::move(toast));
  bump();
}

void GameOverlays::clearToasts() {
  if (toasts_.empty()) return;
  toasts_.clear();
  bump();
}

const std::vector<GameToast>& GameOverlays::toasts() {
  const double t = now();
  size_t before = toasts_.size();
  toasts_.erase(std::remove_if(toasts_.begin(), toasts_.end(), [t](const GameToast& toast) { return toast.alphaAt(t) <= 0; }),
                toasts_.end());
  if (toasts_.size() != before) bump();
  return toasts_;
}

void GameOverlays::setFloatingButton(const GameFloatingButton& button) {
  button_ = button;
  bump();
}

void GameOverlays::setHud(const OverlayPanel* panel) {
  hudShown_ = panel != nullptr;
  if (panel) hud_ = *panel;
  bump();
}

void GameOverlays::setProgress(const GameProgress& progress) {
  progress_ = progress;
  bump();
}

void GameOverlays::setStopCover(const GameStopCover& cover) {
  stop_ = cover;
  bump();
}

bool GameOverlays::dimmed() const { return Screens::shared().modalShowing(); }

bool GameOverlays::anythingShown() {
  return !toasts().empty() || button_.visible || hudShown_ || progress_.visible || stop_.visible || dimmed();
}

bool GameOverlays::offerTouch(GameTouchPhase phase, double x, double y) {
  if (coversGame()) {
    // Nothing under a cover or a modal screen reaches the game; a sequence
    // the handler had ends for it.
    if (handlerHasTouch_ && touchHandler_) touchHandler_(GameTouchPhase::Cancelled, x, y);
    handlerHasTouch_ = false;
    return true;
  }
  if (phase == GameTouchPhase::Began) {
    handlerHasTouch_ = touchHandler_ && touchHandler_(phase, x, y);
    return handlerHasTouch_;
  }
  if (!handlerHasTouch_) return false;
  if (touchHandler_) touchHandler_(phase, x, y);
  if (phase == GameTouchPhase::Ended || phase == GameTouchPhase::Cancelled) handlerHasTouch_ = false;
  return true;
}

void GameOverlays::reset() {
  clock_ = nullptr;
  toasts_.clear();
  button_ = {};
  hudShown_ = false;
  hud_ = {};
  progress_ = {};
  stop_ = {};
  touchHandler_ = nullptr;
  handlerHasTouch_ = false;
  bump();
}

}  // namespace vorel
