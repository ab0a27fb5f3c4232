#pragma once
// The system keyboard as the runtime's edit boxes see it: it comes up when
// an edit box becomes the first responder and goes down when the box
// resigns, and every change of its frame is announced on its notification
// bus (the program's), before ("will change") and after ("did change"),
// with the end frame in screen points and the animation's duration, the
// keyboard as the notifications' object.
//
// A desktop has a hardware keyboard and no keyboard on the screen: by
// default the keyboard covers nothing (its frame lies just below the
// screen, zero high). A host or a test can give it an on-screen height, and
// make it float (undocked) at a frame of its own.
//
// The keyboard also keeps who types into it: the first responder
// (platform/ui/keyboard_responder.h) and the view whose text input follows
// it.
//
// Each program makes one where it is assembled and hands it to what shows
// it and reads its frame (the edit boxes, the keyboard bar, the root view).
// Main thread only.

#include <memory>
#include <string>

#include "platform/foundation/notification_bus.h"

namespace vorel {

class GLView;
class KeyboardResponder;

// User information of both notifications: "x", "y", "width", "height"
// (doubles, the end frame) and "duration" (seconds).
extern const char* const kKeyboardWillChangeFrameNotification;
extern const char* const kKeyboardDidChangeFrameNotification;

struct KeyboardFrame {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

class SoftKeyboard {
 public:
  static constexpr double kAnimationDuration = 0.25;

  // A hidden hardware keyboard on a 0 x 0 screen that announces on the
  // bus given (which outlives it).
  explicit SoftKeyboard(NotificationBus& bus) : bus_(bus) {}
  // One alone (a test's) announces on a bus of its own.
  SoftKeyboard() : ownBus_(std::make_unique<NotificationBus>()), bus_(*ownBus_) {}
  SoftKeyboard(const SoftKeyboard&) = delete;
  SoftKeyboard& operator=(const SoftKeyboard&) = delete;

  // The screen the keyboard lies on, in points.
  void setScreenSize(float width, float height);
  float screenWidth() const { return screenWidth_; }
  float screenHeight() const { return screenHeight_; }
  // Where its frame changes are announced (the edit boxes listen there).
  NotificationBus& bus() const { return bus_; }
  // The height of the keyboard on the screen; 0 (the default) is a
  // hardware keyboard.
  void setOnScreenHeight(float height);
  // An undocked keyboard floats at the given frame instead.
  void setUndocked(bool undocked, const KeyboardFrame& frame = {});

  // Shown while some responder wants it; each change of the frame is
  // announced.
  void show();
  void hide();
  bool isShown() const { return shown_; }
  // Where the keyboard is (or would be, when hidden: below the screen).
  KeyboardFrame frame() const;

  // The responder that receives typed text (null: none).
  KeyboardResponder* firstResponder() const { return firstResponder_; }
  // The view whose text input follows the first responder (null: none);
  // the view it replaces stops its text input.
  void setTextInputView(GLView* view);
  GLView* textInputView() const { return textInputView_; }

  // A keyboard frame is visible when it is at least 1 x 1 point and its
  // top lies above the screen's bottom; it is undocked when it does not
  // touch the left and right edges or the bottom of the screen.
  static bool frameVisible(const KeyboardFrame& frame, float screenHeight);
  static bool frameUndocked(const KeyboardFrame& frame, float screenWidth, float screenHeight);
  // The end frame a keyboard notification carries (0 for what is missing).
  static KeyboardFrame frameOf(const Notification& notification);

 private:
  // Responders take and give up the keyboard.
  friend class KeyboardResponder;

  void announce(const KeyboardFrame& end);

  std::unique_ptr<NotificationBus> ownBus_;
  NotificationBus& bus_;
  float screenWidth_ = 0;
  float screenHeight_ = 0;
  float onScreenHeight_ = 0;
  bool undocked_ = false;
  KeyboardFrame floatingFrame_;
  bool shown_ = false;
  KeyboardResponder* firstResponder_ = nullptr;
  GLView* textInputView_ = nullptr;
};

}  // namespace vorel
