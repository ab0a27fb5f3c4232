/*
 * Tracks which responder has the keyboard focus and drives the view's text input and the soft
 * keyboard to match. Both pointers are shared by all responders and own nothing.
 */
#include "rt2/host/keyboard_responder.h"

#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"

namespace vorel {

namespace {
KeyboardResponder* gFirstResponder = nullptr;
GLView* gTextInputView = nullptr;
}  // namespace

KeyboardResponder::~KeyboardResponder() {
  // Clears the shared pointer so it cannot outlive this object; didResignFirstResponder is not
  // called here.
  if (gFirstResponder == this) {
    gFirstResponder = nullptr;
    if (gTextInputView) gTextInputView->stopTextInput();
    softKeyboard_.hide();
  }
}

void KeyboardResponder::becomeFirstResponder() {
  if (gFirstResponder == this) return;
  KeyboardResponder* previous = gFirstResponder;
  // Set before the previous responder is told, so its handler already sees the new focus.
  gFirstResponder = this;
  if (previous) previous->didResignFirstResponder(true);
  if (gFirstResponder != this) return;  // the previous one's handler moved the focus
  if (gTextInputView) {
    float x = 0, y = 0, w = 0, h = 0;
    textRect(&x, &y, &w, &h);
    gTextInputView->startTextInput(x, y, w, h);
  }
  softKeyboard_.show();
}

void KeyboardResponder::resignFirstResponder() {
  if (gFirstResponder != this) return;
  // Cleared first, so a nested resign from the handler returns at once.
  gFirstResponder = nullptr;
  if (gTextInputView) gTextInputView->stopTextInput();
  softKeyboard_.hide();
  didResignFirstResponder(false);
}

bool KeyboardResponder::isFirstResponder() const { return gFirstResponder == this; }

KeyboardResponder* KeyboardResponder::firstResponder() { return gFirstResponder; }

void KeyboardResponder::setTextInputView(GLView* view) {
  // The new view gets no text input until a responder next takes the focus.
  if (gTextInputView && gTextInputView != view) gTextInputView->stopTextInput();
  gTextInputView = view;
}

GLView* KeyboardResponder::textInputView() { return gTextInputView; }

}  // namespace vorel
