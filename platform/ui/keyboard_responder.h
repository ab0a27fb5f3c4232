#pragma once
// A view that receives typed text while it is its keyboard's first
// responder (an edit box, say). When one becomes the first responder the
// keyboard comes up and the keyboard's text-input view turns text input
// on; when the first responder resigns both go off again. Main thread
// only.

#include <cstdint>
#include <string>

namespace vorel {

class SoftKeyboard;

class KeyboardResponder {
 public:
  explicit KeyboardResponder(SoftKeyboard& keyboard) : keyboard_(keyboard) {}
  virtual ~KeyboardResponder();
  KeyboardResponder(const KeyboardResponder&) = delete;
  KeyboardResponder& operator=(const KeyboardResponder&) = delete;

  virtual void insertText(const std::string& text) = 0;
  // The input method's composition (empty: dropped); cursor in characters.
  virtual void setComposition(const std::string& text, int32_t cursor) = 0;
  // A ViewKey.
  virtual void pressKey(int32_t key) = 0;
  // Where the text is typed, in points (for the input method's window).
  virtual void textRect(float* x, float* y, float* width, float* height) const = 0;

  // Takes the keyboard; the previous responder resigns first (told with
  // `replaced` set).
  void becomeFirstResponder();
  // Gives the keyboard up when this is the first responder.
  void resignFirstResponder();
  bool isFirstResponder() const;

 protected:
  // After this stopped being the first responder; `replaced` when another
  // responder took over.
  virtual void didResignFirstResponder(bool /*replaced*/) {}

 private:
  // No responder any more: text input stops and the keyboard goes down.
  void releaseKeyboard();

  SoftKeyboard& keyboard_;
};

}  // namespace vorel
