#include "platform/ui/game_overlays.h"

#include <algorithm>
#include <chrono>

namespace vorel {

namespace {
// How far a frame moves a motion on at most, however late it comes.
constexpr double kMostTimeAFrame = 0.05;
}  // namespace

double GameToast::alphaAt(double now) const {
  const double full = UiToastLayout::kDelay + UiToastLayout::kFade;
  double t = (now - shownAt) * full / std::max(seconds, 0.01);
  return toastAlpha(t);
}

UiRect GameFloatingButton::frameAfter(double elapsed) const {
  if (!movingAfter(elapsed)) return frame;
  double t = std::clamp(elapsed / seconds, 0.0, 1.0);
  if (eased) t = t * t * (3 - 2 * t);
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {mix(from.x, frame.x), mix(from.y, frame.y), mix(from.width, frame.width), mix(from.height, frame.height)};
}

UiRect GameFloatingButton::pictureFrame(UiRect at, UiSize view) const {
  // The docked looks leave the half beyond the edge empty.
  double left = look == Look::DockedLeft ? at.width / 2 : 0;
  double right = look == Look::DockedRight ? at.width / 2 : 0;
  UiRect box{at.x + left, at.y, std::max(0.0, at.width - left - right), at.height};
  double side = std::min(box.width, box.height);
  UiRect picture{box.centerX() - side / 2, box.centerY() - side / 2, side, side};
  // Whatever the frame, the player sees the whole picture: docked at the
  // top or the bottom, or on a view smaller than the one the button was
  // placed for, it stays inside.
  if (view.width >= side) picture.x = std::clamp(picture.x, 0.0, view.width - side);
  if (view.height >= side) picture.y = std::clamp(picture.y, 0.0, view.height - side);
  return picture;
}

void GameOverlays::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

double GameOverlays::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

UiToastLayout GameOverlays::layoutOf(const GameToast& toast) const {
  return toast.icon == GameToast::Icon::None ? layoutToast(measurer_, toast.text, viewSize_)
                                             : layoutIconToast(measurer_, toast.text, viewSize_);
}

void GameOverlays::setViewSize(UiSize size) {
  if (size == viewSize_ || size.width <= 0 || size.height <= 0) return;
  viewSize_ = size;
  for (GameToast& toast : toasts_) toast.layout = layoutOf(toast);
  bump();
  if (viewSizeHandler_) viewSizeHandler_(viewSize_);
}

void GameOverlays::showToast(const std::string& text, double seconds, GameToast::Icon icon) {
  if (text.empty() && icon == GameToast::Icon::None) return;
  GameToast toast;
  toast.text = toastText(text, viewSize());
  toast.icon = icon;
  toast.layout = layoutOf(toast);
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
  if (!button_.sameMove(button)) {
    buttonLastFrame_ = button.movedAt;
    buttonLag_ = 0;
  }
  button_ = button;
  bump();
}

// Kept as the clock less the lag (not a sum of steps), so frames that come
// in time see exactly the clock's pace.
double GameOverlays::buttonShownAt() const { return std::min(now(), buttonLastFrame_ + kMostTimeAFrame); }

UiRect GameOverlays::floatingButtonFrame() {
  const double t = now();
  buttonLag_ += std::max(t - buttonLastFrame_ - kMostTimeAFrame, 0.0);
  buttonLastFrame_ = t;
  return floatingButtonShown();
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

double GameOverlays::dimLevel() {
  if (!dimmed()) {
    dimFrom_ = dimTo_ = 1;
    dimSeconds_ = 0;
    return 0;
  }
  // A fade starts with the first frame that shows it, and a frame moves it
  // on by 50 ms at most: a stalled frame loop slows it, never skips it.
  const double t0 = now();
  if (dimAt_ >= 0) dimElapsed_ += std::min(t0 - dimAt_, kMostTimeAFrame);
  dimAt_ = t0;
  const double t = dimSeconds_ > 0 ? dimElapsed_ / dimSeconds_ : 1;
  return dimFrom_ + (dimTo_ - dimFrom_) * std::clamp(t, 0.0, 1.0);
}

void GameOverlays::fadeDimming(double level, double seconds, double from) {
  if (from < 0) from = dimmed() ? dimLevel() : 0;
  dimFrom_ = std::clamp(from, 0.0, 1.0);
  dimTo_ = std::clamp(level, 0.0, 1.0);
  dimAt_ = -1;
  dimElapsed_ = 0;
  dimSeconds_ = std::max(seconds, 0.0);
  bump();
}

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
  buttonLastFrame_ = buttonLag_ = 0;
  hudShown_ = false;
  hud_ = {};
  progress_ = {};
  stop_ = {};
  dimFrom_ = dimTo_ = 1;
  dimSeconds_ = 0;
  touchHandler_ = nullptr;
  viewSizeHandler_ = nullptr;
  handlerHasTouch_ = false;
  bump();
}

}  // namespace vorel
