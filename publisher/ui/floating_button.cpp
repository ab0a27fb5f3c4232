#include "publisher/ui/floating_button.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/log.h"

namespace vorel::publisher {

void FloatingButton::show() {
  layOutOnce();
  visible_ = true;
  publish();
}

void FloatingButton::hide() {
  layOutOnce();
  visible_ = false;
  publish();
}

FloatingButton::FloatingButton(GameOverlays& overlays) : overlays_(overlays) {}

FloatingButton::FloatingButton(GameOverlays& overlays, UiSize window) : FloatingButton(overlays) { layOut(window); }

void FloatingButton::layOutOnce() {
  if (!laidOut_) layOut(overlays_.viewSize());
}

void FloatingButton::layOut(UiSize window) {
  laidOut_ = true;
  keyWindowWidth = window.width;
  keyWindowHeight = window.height;
  // Half of it hangs beyond the right edge.
  frame_ = {keyWindowWidth - 30, 30, 60, 90};
  setStatus(0);
  recordScreenStatus();
  std::weak_ptr<int> alive = life_;
  overlays_.setTouchHandler([this, alive](GameTouchPhase phase, double x, double y) {
    return !alive.expired() && touchOverlay(phase, x, y);
  });
  overlays_.setViewSizeHandler([this, alive](UiSize size) {
    if (!alive.expired()) viewResized(size);
  });
  publish();
}

void FloatingButton::viewResized(UiSize size) {
  if (size.width == keyWindowWidth && size.height == keyWindowHeight) return;
  UiPoint c = center();
  // At an edge (its centre on it) it keeps to that edge, whichever way the
  // view changed; elsewhere it stays where it was, kept whole in the view.
  auto follow = [](double at, double before, double now) {
    if (at <= 0) return 0.0;
    if (at >= before) return now;
    return std::clamp(at, std::min(30.0, now / 2), std::max(now - 30.0, now / 2));
  };
  c = {follow(c.x, keyWindowWidth, size.width), follow(c.y, keyWindowHeight, size.height)};
  keyWindowWidth = size.width;
  keyWindowHeight = size.height;
  recordScreenStatus();
  setCenter(c);
  // No travel: the button is where the new view has it from the first
  // frame drawn at that size.
  movedFrom_ = frame_;
  lastMoveSeconds_ = 0;
  publish();
}

FloatingButton::~FloatingButton() {
  stopTimer();
  overlays_.setTouchHandler(nullptr);
  overlays_.setViewSizeHandler(nullptr);
  overlays_.setFloatingButton({});
}

void FloatingButton::publish() {
  GameFloatingButton shown;
  shown.visible = visible_;
  shown.frame = frame_;
  shown.look = look_;
  shown.alpha = alpha_;
  shown.from = movedFrom_;
  shown.movedAt = movedAt_;
  shown.seconds = lastMoveSeconds_;
  shown.eased = eased_;
  overlays_.setFloatingButton(shown);
}

void FloatingButton::setCenter(UiPoint point) {
  frame_.x = point.x - frame_.width / 2;
  frame_.y = point.y - frame_.height / 2;
}

void FloatingButton::moveTo(UiPoint point, double seconds, bool eased) {
  // A move that starts while another is under way starts where the button
  // shows now.
  const bool shown = overlays_.floatingButton().visible || overlays_.floatingButtonMoving();
  movedFrom_ = shown ? overlays_.floatingButtonShown() : frame_;
  setCenter(point);
  movedAt_ = overlays_.now();
  lastMoveSeconds_ = seconds;
  eased_ = eased;
}

void FloatingButton::setStatus(int value) {
  status = value;
  moveWhenTouchToChangesStatus();
}

void FloatingButton::recordScreenStatus() {
  screenFlag = keyWindowHeight > keyWindowWidth ? 1 : 0;
  moveWhenTouchToChangesStatus();
}

void FloatingButton::touchesMoved(UiPoint location) {
  if (touchCount == 0) {
    touchCount = 1;
    return;
  }
  if (touchCount == 1) {
    UiPoint c = center();
    if (std::hypot(c.x - location.x, c.y - location.y) < 30) return;
    touchCount = 2;
  }
  // Every move of a touch that began on the button drags it, wherever the
  // finger is now.
  if (alpha_ == 0.5) {
    // 0.51 marks the drag look.
    alpha_ = 0.51;
    look_ = GameFloatingButton::Look::Dragged;
  }
  isMoving = true;
  buttonAnimation = kNone;
  startMoveToCenter(location);
}

void FloatingButton::endTouch() {
  touchCount = 0;
  recordScreenStatus();
  if (!isMoving) {
    showUserCentre();
    return;
  }
  isMoving = false;
  buttonAnimation = checkingDirection();
  startAnimation(buttonAnimation);
}

int FloatingButton::checkingDirection() const {
  UiPoint c = center();
  const float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
  const float dR = static_cast<float>(keyWindowWidth - c.x);
  const float dB = static_cast<float>(keyWindowHeight - c.y);
  if (dR <= 60) {
    if (dB < dR) return kBottom;
    if (y < dR) return kTop;
    return kRight;
  }
  if (x <= 60) {
    if (y < x) return kTop;
    if (x > dB) return kBottom;
    return kLeft;
  }
  if (dB < 60) return kBottom;
  if (y < 60) return kTop;
  return kNone;
}

void FloatingButton::startAnimation(int edge) {
  if (edge == kNone) {
    setStatus(1);
    publish();
    return;
  }
  setStatus(0);
  // One snap of 0.1 s, eased in and out; a pull inward that it starts runs
  // at its own pace from where the button shows.
  UiPoint c = center();
  switch (edge) {
    case kLeft:
      if (bottomSafeAreaInset > 0 && screenFlag == 0) {
        // Such screens in landscape keep the button whole at the left.
        moveTo({60, c.y}, kSnapSeconds, true);
        setStatus(1);
      } else {
        moveTo({0, c.y}, kSnapSeconds, true);
        look_ = GameFloatingButton::Look::DockedLeft;
        alpha_ = 0.5;
      }
      break;
    case kTop:
      if (screenFlag == 1) {
        angle = 0;
        moveTo({c.x, 60}, kSnapSeconds, true);
        buttonAnimation = kNone;
        setStatus(1);
      } else {
        moveTo({c.x, 0}, kSnapSeconds, true);
      }
      break;
    case kRight:
      moveTo({keyWindowWidth, c.y}, kSnapSeconds, true);
      alpha_ = 0.5;
      look_ = GameFloatingButton::Look::DockedRight;
      break;
    case kBottom:
      moveTo({c.x, keyWindowHeight}, kSnapSeconds, true);
      break;
  }
  publish();
}

void FloatingButton::moveWhenTouchToChangesStatus() {
  if (status != 1) return;
  // Each test reads the centre anew.
  if (center().x == 0) startMoveToCenter({60, center().y});
  if (center().x == keyWindowWidth) startMoveToCenter({keyWindowWidth - 60, center().y});
  if (center().y == keyWindowHeight) startMoveToCenter({center().x, keyWindowHeight - 60});
  if (center().y == 0) startMoveToCenter({center().x, 60});
}

void FloatingButton::startMoveToCenter(UiPoint point) {
  UiPoint c = center();
  moveTo(point, std::hypot(point.x - c.x, point.y - c.y) / kPointsPerSecond, false);
  publish();
}

void FloatingButton::showUserCentre() {
  hide();
  if (openUserCentre) {
    // A copy: opening may set another opener.
    std::function<void()> open = openUserCentre;
    open();
  } else {
    logMessage(LOG_WARNING, "floating button: no user centre to open");
  }
}

void FloatingButton::userCentreLoggedOut() {
  if (onLoginFailure) onLoginFailure("注销", "-9");
  stopTimer();
}

bool FloatingButton::touchOverlay(GameTouchPhase phase, double x, double y) {
  // The button's frame, or its picture where the view keeps that inside.
  const UiRect picture = overlays_.floatingButton().pictureFrame(frame_, overlays_.viewSize());
  auto within = [x, y](const UiRect& r) { return x >= r.x && x <= r.right() && y >= r.y && y <= r.bottom(); };
  bool inside = within(frame_) || within(picture);
  switch (phase) {
    case GameTouchPhase::Began:
      return visible_ && inside;
    case GameTouchPhase::Moved:
      touchesMoved({x, y});
      return true;
    case GameTouchPhase::Ended:
      if (inside) {
        endTouch();
        return true;
      }
      [[fallthrough]];
    case GameTouchPhase::Cancelled:
      // A touch that ends off the button is no tap; a drag cut short still
      // docks, so the button is never left in its drag look.
      touchCount = 0;
      if (isMoving) {
        isMoving = false;
        buttonAnimation = checkingDirection();
        startAnimation(buttonAnimation);
      }
      return true;
  }
  return true;
}

void FloatingButton::startTimer(UiTimerSource& timers) {
  logMessage(LOG_INFO, "开启定时器");
  // A new login replaces a running timer; the old one must not report too.
  stopTimer();
  timers_ = &timers;
  ticks_ = 0;
  std::weak_ptr<int> alive = life_;
  UiTimerId id = timers.startRepeating(std::chrono::milliseconds(0),
                             std::chrono::milliseconds(static_cast<int64_t>(kReportSeconds * 1000)),
                             [this, alive] {
                               if (alive.expired()) return;
                               UiTimerId mine = timer_;
                               if (ticks_ > 0 && reportOnlineTime) {
                                 reportOnlineTime([this, alive, mine](const ReplyValue&) {
                                   if (alive.expired()) return;
                                   // The day's time is used up: this timer ends
                                   // and the stop cover stays over the game.
                                   if (timer_ == mine) stopTimer();
                                   GameStopCover cover;
                                   cover.visible = true;
                                   cover.title = kStopTitle;
                                   cover.text = kStopText;
                                   overlays_.setStopCover(cover);
                                 });
                               }
                               ++ticks_;
                             });
  timer_ = id;
}

void FloatingButton::stopTimer() {
  if (timer_ && timers_) timers_->cancel(timer_);
  timer_ = 0;
}

}  // namespace vorel::publisher
