/*
 * Computes rectangles in two stages. ScreenAdapter trims the screen's bounds by the cutout inset
 * to a safe rectangle; RootView then cuts its own frame to that and derives the container, the GL
 * view and the children from the result. Changes of screen, frame or cutout use meet in
 * runLayoutSubViews, which calls the observers only when the container's rectangle really differs.
 * setFrame alone merely marks the frame as changed, so a layout call has to follow it.
 */
#include "runtime/host/root_view.h"

#include <algorithm>
#include <utility>

namespace vorel {

namespace {

// The console button's look: 100 x 100 before layout, then the title plus
// a margin; it rests 25 points from the right and 15 from the bottom.
constexpr float kButtonStart = 100;
// Added once to the title's size, not per side: a title 80 wide and 20 high gives a button of 140
// x 35.
constexpr float kButtonPadWidth = 60;
constexpr float kButtonPadHeight = 15;
constexpr float kCornerRight = 25;
constexpr float kCornerBottom = 15;

}  // namespace

bool ViewRect::intersect(const ViewRect& o, ViewRect* out) const {
  float left = std::max(x, o.x), top = std::max(y, o.y);
  float right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
  // Rectangles that only share an edge do not overlap, and *out is then left untouched, so callers
  // must supply their own fallback.
  if (right <= left || bottom <= top) return false;
  if (out) *out = ViewRect{left, top, right - left, bottom - top};
  return true;
}

bool ScreenAdapter::update(bool useNotch, const ScreenState& screen) {
  ViewRect rect = screen.bounds;
  bool portrait =
      screen.orientation == kOrientationPortrait || screen.orientation == kOrientationPortraitUpsideDown;
  // Width and height are swapped in landscape, so 800 x 400 is recorded as 400 x 800. Later calls
  // keep this first record, whatever the screen becomes.
  if (!values.portraitRecorded) {
    values.portraitRecorded = true;
    values.portraitWidth = portrait ? rect.width : rect.height;
    values.portraitHeight = portrait ? rect.height : rect.width;
  }
  // Only a screen with a home indicator (a bottom inset) has a cutout.
  if (screen.safeAreaInsets.bottom > 0) {
    // The side of the cutout follows from the orientation. Upside-down portrait takes the top
    // inset too, while an orientation outside the four listed leaves known false and the bounds
    // untrimmed.
    bool known = true;
    float inset = 0;
    if (portrait)
      inset = screen.safeAreaInsets.top;
    else if (screen.orientation == kOrientationLandscapeRight)
      inset = screen.safeAreaInsets.left;
    else if (screen.orientation == kOrientationLandscapeLeft)
      inset = screen.safeAreaInsets.right;
    else
      known = false;
    // When the game may use the cutout, the bounds stay whole and only the inset is recorded.
    if (known && useNotch) {
      values.cutout = true;
      values.cutoutHeight = inset;
    } else if (known && portrait) {
      rect.y += inset;
      rect.height -= inset;
    } else if (known && screen.orientation == kOrientationLandscapeRight) {
      // The origin moves and the width shrinks by the same amount, which keeps the right edge in
      // place: 800 wide with a left inset of 44 becomes x 44, width 756. In the other landscape
      // case the cutout is at the far edge, so only the width shrinks.
      rect.x += inset;
      rect.width -= inset;
    } else if (known) {
      rect.width -= inset;
    }
  }
  if (rect == safeRect) return false;
  safeRect = rect;
  return true;
}

RootView::RootView(const ScreenState& screen) : screen_(screen), frame_(screen.bounds) {
  adapter_.update(false, screen_);
  if (!frame_.intersect(adapter_.safeRect, &containerViewFrame_)) containerViewFrame_ = frame_;
  containerFrame_ = containerViewFrame_;
  glViewFrame_ = ViewRect{0, 0, containerViewFrame_.width, containerViewFrame_.height};
}

void RootView::setGLViewFrameObserver(std::function<void(float, float)> observer) {
  glViewObserver_ = std::move(observer);
}

void RootView::setContainerChangeObserver(std::function<void()> observer) {
  containerObserver_ = std::move(observer);
}

void RootView::setNotch(bool useNotch) {
  if (useNotch == useNotch_) return;
  useNotch_ = useNotch;
  runLayoutSubViews(true);
}

void RootView::setFrame(const ViewRect& frame) {
  if (frame == frame_) return;
  frameChanged_ = true;
  frame_ = frame;
  // Full screen is an exact match with the bounds, and it decides whether onOrientationChanged
  // resizes the frame.
  fullScreen_ = frame_ == screen_.bounds;
}

void RootView::layoutSubviews() { runLayoutSubViews(false); }

void RootView::safeAreaInsetsDidChange(const ScreenState& screen) {
  screen_ = screen;
  runLayoutSubViews(true);
}

void RootView::onOrientationChanged(const ScreenState& screen) {
  if (destroyed_) return;
  screen_ = screen;
  // fullScreen_ still describes the frame against the old bounds here, which is what tells whether
  // the view should follow the new ones.
  if (fullScreen_) setFrame(screen_.bounds);
  runLayoutSubViews(true);
}

void RootView::runLayoutSubViews(bool force) {
  if (destroyed_) return;
  // A view smaller than the screen is laid out as if the cutout were usable, so its container is
  // not trimmed for the inset.
  bool useNotch = fullScreen_ ? useNotch_ : true;
  bool changed = adapter_.update(useNotch, screen_);
  if (!changed && !frameChanged_ && !force) return;
  frameChanged_ = false;
  ViewRect inWindow;
  // With no overlap at all, the container falls back to the whole frame rather than to an empty
  // rectangle.
  if (!frame_.intersect(adapter_.safeRect, &inWindow)) inWindow = frame_;
  // From window coordinates to the root view's own: a frame at x 100 with a safe part starting at
  // x 144 puts the container at x 44.
  ViewRect own{inWindow.x - frame_.x, inWindow.y - frame_.y, inWindow.width, inWindow.height};
  if (!(own == containerViewFrame_)) {
    containerViewFrame_ = own;
    // Called while containerFrame_ still holds the old position, including a keyboard offset; the
    // next line drops that offset.
    if (containerObserver_) containerObserver_();
    containerFrame_ = own;
    glViewFrame_ = ViewRect{0, 0, own.width, own.height};
    for (ViewRect& child : children_) child = glViewFrame_;
    // Called last, so an observer that asks for the frames finds them all updated.
    if (glViewObserver_) glViewObserver_(own.width, own.height);
  }
  // Outside the comparison above, because the console covers the whole root view and must follow
  // its frame even when the container stays the same.
  if (consoleButton_) consoleFrame_ = ViewRect{0, 0, frame_.width, frame_.height};
}

size_t RootView::addChildView() {
  children_.push_back(ViewRect{0, 0, containerViewFrame_.width, containerViewFrame_.height});
  return children_.size() - 1;
}

void RootView::offsetForKeyBoard(float y, bool keyboardVisible) {
  float d = y - (frame_.y + containerFrame_.y);
  containerFrame_ = containerViewFrame_;
  if (d < 0 && keyboardVisible) containerFrame_.y += d;
}

bool RootView::jsConsoleCreateButton(float titleWidth, float titleHeight) {
  if (consoleButton_ || destroyed_) return false;
  consoleButton_ = true;
  buttonFrame_ = ViewRect{0, 0, kButtonStart, kButtonStart};
  buttonFrame_.width = titleWidth + kButtonPadWidth;
  buttonFrame_.height = titleHeight + kButtonPadHeight;
  consoleFrame_ = ViewRect{0, 0, frame_.width, frame_.height};
  consoleHidden_ = true;
  jsConsoleMoveButtonToCorner();
  return true;
}

void RootView::jsConsoleMoveButtonToCorner() {
  if (!consoleButton_) return;
  buttonFrame_.x = frame_.width - buttonFrame_.width - kCornerRight;
  buttonFrame_.y = frame_.height - buttonFrame_.height - kCornerBottom;
}

void RootView::onJsConsoleButton() {
  if (consoleButton_) consoleHidden_ = !consoleHidden_;
}

void RootView::jsConsoleAction(float dx, float dy) {
  if (!consoleButton_) return;
  buttonFrame_.x += dx;
  buttonFrame_.y += dy;
}

void RootView::destroy() {
  destroyed_ = true;
  // Dropping the observers also releases whatever they captured; destroyed_ keeps later layout
  // calls from doing anything.
  glViewObserver_ = nullptr;
  containerObserver_ = nullptr;
}

}  // namespace vorel
