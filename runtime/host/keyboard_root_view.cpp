/*
 * Answers size and scale questions from the current GL view and moves the game through a RootView.
 * The view is fetched through the callback at every call, so it may appear or vanish between
 * calls. An offset request first runs followViewSize(), which makes the root view on first use and
 * keeps the keyboard's screen at the same size.
 */
#include "runtime/host/keyboard_root_view.h"

#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/root_view.h"

namespace vorel {

KeyboardRootView::KeyboardRootView(std::function<GLView*()> view, SoftKeyboard& keyboard)
    : view_(std::move(view)), keyboard_(keyboard) {}

KeyboardRootView::~KeyboardRootView() = default;

float KeyboardRootView::width() const {
  GLView* view = view_ ? view_() : nullptr;
  return view ? static_cast<float>(view->width()) : 0;
}

float KeyboardRootView::height() const {
  GLView* view = view_ ? view_() : nullptr;
  return view ? static_cast<float>(view->height()) : 0;
}

float KeyboardRootView::contentScale() const {
  GLView* view = view_ ? view_() : nullptr;
  return view ? view->contentScaleFactor() : 1;
}

void KeyboardRootView::followViewSize() {
  float w = width();
  float h = height();
  // The keyboard lies on the same screen as the view.
  keyboard_.setScreenSize(w, h);
  ScreenState screen;
  screen.bounds = ViewRect{0, 0, w, h};
  screen.orientation = w >= h ? kOrientationLandscapeRight : kOrientationPortrait;
  if (!root_) {
    root_ = std::make_unique<RootView>(screen);
  } else if (w != rootWidth_ || h != rootHeight_) {
    // An existing root view hears only of a changed size. A square view counts as landscape.
    root_->onOrientationChanged(screen);
  }
  rootWidth_ = w;
  rootHeight_ = h;
}

void KeyboardRootView::offsetForKeyBoard(float offset, bool visible) {
  followViewSize();
  root_->offsetForKeyBoard(offset, visible);
  keyboardOffset_ = root_->containerViewFrame().y - root_->containerFrame().y;
}

}  // namespace vorel
