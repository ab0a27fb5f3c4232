/*
 * Moves the focus between responders sharing one keyboard, whose firstResponder_ names the holder,
 * and switches the view's text input and the keyboard with it.
 */
#include "platform/ui/keyboard_responder.h"

#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"

namespace vorel {

KeyboardResponder::~KeyboardResponder() {
  if (keyboard_.firstResponder_ == this) releaseKeyboard();
}

void KeyboardResponder::releaseKeyboard() {
  keyboard_.firstResponder_ = nullptr;
  if (keyboard_.textInputView_) keyboard_.textInputView_->stopTextInput();
  keyboard_.hide();
}

void KeyboardResponder::becomeFirstResponder() {
  if (keyboard_.firstResponder_ == this) return;
  KeyboardResponder* previous = keyboard_.firstResponder_;
  keyboard_.firstResponder_ = this;
  // The focus has already moved, so a resignFirstResponder call from this handler returns without
  // hiding the keyboard.
  if (previous) previous->didResignFirstResponder(true);
  if (keyboard_.firstResponder_ != this) return;  // the previous one's handler moved the focus
  if (keyboard_.textInputView_) {
    float x = 0, y = 0, w = 0, h = 0;
    textRect(&x, &y, &w, &h);
    keyboard_.textInputView_->startTextInput(x, y, w, h);
  }
  keyboard_.show();
}

void KeyboardResponder::resignFirstResponder() {
  if (keyboard_.firstResponder_ != this) return;
  // Released first, so a handler that passes the focus on does not have it taken away again.
  releaseKeyboard();
  didResignFirstResponder(false);
}

bool KeyboardResponder::isFirstResponder() const { return keyboard_.firstResponder_ == this; }

}  // namespace vorel
