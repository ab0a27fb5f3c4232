#pragma once
// The root view as the edit boxes see it: the GL view's size and content
// scale, and the root view's keyboard offset, which moves the game up when
// the keyboard would cover the box being edited. Main thread only.

#include <functional>
#include <memory>

#include "runtime/host/input_box.h"

namespace vorel {

class GLView;
class RootView;
class SoftKeyboard;

class KeyboardRootView : public InputRootView {
 public:
  // `view` gives the GL view (null while there is none); the keyboard
  // lies on the same screen.
  KeyboardRootView(std::function<GLView*()> view, SoftKeyboard& keyboard);
  ~KeyboardRootView() override;

  float width() const override;
  float height() const override;
  float contentScale() const override;
  void offsetForKeyBoard(float offset, bool visible) override;

  // How far the game is moved up for the keyboard, in points (0 or more).
  float keyboardOffset() const { return keyboardOffset_; }
  // Takes the view's current size (the keyboard's screen too).
  void followViewSize();

 private:
  std::function<GLView*()> view_;
  SoftKeyboard& keyboard_;
  std::unique_ptr<RootView> root_;
  float rootWidth_ = 0;
  float rootHeight_ = 0;
  float keyboardOffset_ = 0;
};

}  // namespace vorel
