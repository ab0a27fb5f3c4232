/*
 * Keeps the keyboard's state and derives its frame from that state on request, so no docked frame
 * is stored. Showing and hiding flip a flag first and then announce the resulting frame on the
 * bus. Listeners turn the notification back into a frame and test it with the static helpers.
 */
#include "platform/ui/soft_keyboard.h"

#include <algorithm>

#include "platform/foundation/notification_bus.h"
#include "platform/ui/gl_view.h"

namespace vorel {

const char* const kKeyboardWillChangeFrameNotification = "VorelKeyboardWillChangeFrame";
const char* const kKeyboardDidChangeFrameNotification = "VorelKeyboardDidChangeFrame";

void SoftKeyboard::setScreenSize(float width, float height) {
  screenWidth_ = std::max(width, 0.0f);
  screenHeight_ = std::max(height, 0.0f);
}

void SoftKeyboard::setOnScreenHeight(float height) { onScreenHeight_ = std::max(height, 0.0f); }

void SoftKeyboard::setUndocked(bool undocked, const KeyboardFrame& frame) {
  undocked_ = undocked;
  floatingFrame_ = frame;
}

// On a 320 x 480 screen with an on-screen height of 216, the shown frame is at y 264 and the
// hidden one at y 480, still 216 high. A shown hardware keyboard is at y 480, zero high.
KeyboardFrame SoftKeyboard::frame() const {
  if (shown_ && undocked_) return floatingFrame_;
  if (shown_ && onScreenHeight_ > 0)
    return KeyboardFrame{0, screenHeight_ - onScreenHeight_, screenWidth_, onScreenHeight_};
  // Below the screen: a hidden keyboard, or a hardware one.
  return KeyboardFrame{0, screenHeight_, screenWidth_, shown_ ? 0.0f : onScreenHeight_};
}

void SoftKeyboard::setTextInputView(GLView* view) {
  // Setting the same view again must not stop its text input.
  if (textInputView_ && textInputView_ != view) textInputView_->stopTextInput();
  textInputView_ = view;
}

void SoftKeyboard::show() {
  // Repeated calls announce nothing.
  if (shown_) return;
  shown_ = true;
  announce(frame());
}

void SoftKeyboard::hide() {
  if (!shown_) return;
  shown_ = false;
  announce(frame());
}

void SoftKeyboard::announce(const KeyboardFrame& end) {
  UserInfo info{{"x", static_cast<double>(end.x)},
                {"y", static_cast<double>(end.y)},
                {"width", static_cast<double>(end.width)},
                {"height", static_cast<double>(end.height)},
                {"duration", kAnimationDuration}};
  // Both are posted back to back with the same end frame; nothing here waits for the duration.
  bus_.post(kKeyboardWillChangeFrameNotification, this, info);
  bus_.post(kKeyboardDidChangeFrameNotification, this, info);
}

KeyboardFrame SoftKeyboard::frameOf(const Notification& n) {
  KeyboardFrame f;
  f.x = static_cast<float>(n.number("x").value_or(0));
  f.y = static_cast<float>(n.number("y").value_or(0));
  f.width = static_cast<float>(n.number("width").value_or(0));
  f.height = static_cast<float>(n.number("height").value_or(0));
  return f;
}

bool SoftKeyboard::frameVisible(const KeyboardFrame& frame, float screenHeight) {
  // The casts drop fractions, so a height of 0.9 counts as 0.
  return static_cast<int>(frame.width) >= 1 && static_cast<int>(frame.height) >= 1 && frame.y < screenHeight;
}

bool SoftKeyboard::frameUndocked(const KeyboardFrame& frame, float screenWidth, float screenHeight) {
  // A side gap under one point still counts as touching; the bottom edge has no such tolerance.
  return static_cast<int>(frame.x) != 0 || static_cast<int>(screenWidth - (frame.x + frame.width)) != 0 ||
         frame.y + frame.height < screenHeight;
}

}  // namespace vorel
