#pragma once
// The keyboard bar of the mini-game keyboard interface: a bar on top of
// the system keyboard with a one-line field, or a text view that grows up
// to a number of lines plus a send button. Scripts drive it through
// vorel_native.textInput with input type 3; it answers with wxnotify:
// 1 with the keyboard's top (once per show), 2 with the changed text,
// 3 with the text on confirm, 4 with the text when editing ended.
// Frames are in screen points. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/keyboard_responder.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/edit_text.h"
#include "runtime/host/input_box.h"

namespace vorel {

struct FontStore;
namespace device {
class Device;
}

class TextInput;

enum ConfirmType : int32_t {
  kConfirmDone = 0,
  kConfirmNext = 1,
  kConfirmSearch = 2,
  kConfirmGo = 3,
  kConfirmSend = 4,
};

struct TextInputConfig {
  std::string defaultValue;
  int32_t confirmType = kConfirmDone;
  int32_t maxLength = -1;  // 0 or less: no limit
  bool confirmHold = false;
  bool multiple = false;
};

// False for an empty text; any other text succeeds, and one that is not a
// JSON object keeps every default.
bool parseTextInputConfig(const std::string& json, TextInputConfig* out);
// "Next", "Search", "Go", "Send" for 1 to 4, else "Done".
const char* confirmTitleKey(int32_t confirmType);

class KeyboardBar {
 public:
  // One of the bar's two text views.
  class Editor : public KeyboardResponder {
   public:
    Editor(KeyboardBar* bar, SoftKeyboard& keyboard, bool multiLine)
        : KeyboardResponder(keyboard), bar_(bar), multiLine_(multiLine) {}
    void insertText(const std::string& text) override;
    void setComposition(const std::string& text, int32_t cursor) override;
    void pressKey(int32_t key) override;
    void textRect(float* x, float* y, float* width, float* height) const override;

    EditText edit;
    EditRect frame;     // in the bar
    bool added = false;  // a subview of the bar
    bool created = false;
    int32_t returnKey = kConfirmDone;
    float scrollY = 0;

   protected:
    void didResignFirstResponder(bool replaced) override;

   private:
    void changed();
    KeyboardBar* bar_;
    bool multiLine_;
  };

  // A zero frame, edge 8, the system font of size 18, at most 3 lines; it
  // lies on the keyboard (its text views bring it up) and observes its
  // frame changes; its text is laid out in the system font of the fonts
  // given (they outlive the bar). The send button's title is in the first
  // preferred language of the device given (none: of the environment).
  KeyboardBar(SoftKeyboard& keyboard, FontStore& fonts, std::shared_ptr<const device::Device> device = nullptr);
  ~KeyboardBar();
  KeyboardBar(const KeyboardBar&) = delete;
  KeyboardBar& operator=(const KeyboardBar&) = delete;

  void setMaxLine(int32_t lines) { maxLine_ = lines <= 0 ? 3 : lines; }
  void setTopOrBottomEdge(double edge) { topOrBottomEdge_ = edge == 0 ? 10 : edge; }
  // 0 or less: the system font of size 18.
  void setFontSize(float size) { fontSize_ = size > 0 ? size : 18; }
  void setBackgroundColor(uint32_t rgba) { background_ = rgba; }

  // Keeps the text input, places the bar at the screen's bottom, sets up
  // its subviews.
  void beginUpdateUI(TextInput* textInput);
  void show(const TextInputConfig& config);
  void setText(const std::string& text);

  // Into the root view and out (which ends the field's editing).
  void addToSuperview();
  void removeFromSuperview();
  bool inSuperview() const { return inSuperview_; }

  // The send button (touch up inside).
  void onButtonSend();
  // A touch starting at a point of the screen: true when it lands on the
  // bar. The send button sends when a touch that began on it ends on it
  // (touchUp); a cancelled touch sends nothing.
  bool touchAt(float x, float y);
  void touchUp(float x, float y);
  void touchCancelled() { sendPressed_ = false; }
  void keyboardHandleNotify(const KeyboardFrame& endFrame, double duration);
  void detachTextInput() { textInput_ = nullptr; }

  const EditRect& frame() const { return frame_; }
  EditRect sendButtonFrame() const;  // in the bar
  const std::string& sendTitle() const { return sendTitle_; }
  Editor& textField() { return field_; }
  Editor& textView() { return view_; }
  bool multiline() const { return multiline_; }
  bool confirmHold() const { return confirmHold_; }
  int32_t maxLength() const { return maxLength_; }
  const std::string& text() const { return text_; }
  int32_t maxLine() const { return maxLine_; }
  double topOrBottomEdge() const { return topOrBottomEdge_; }
  float fontSize() const { return fontSize_; }
  double keyboardY() const { return keyboardY_; }
  double btnH() const { return btnH_; }
  uint32_t background() const { return background_; }
  bool sendButtonAdded() const { return sendAdded_; }
  uint64_t revision() const { return revision_; }
  float lineHeight() const;
  // The fonts its text is laid out and drawn in.
  FontStore& fonts() const { return fonts_; }

 private:
  friend class Editor;
  void setup();
  void resizeTextField();
  void resizeTextView();
  void updateViewPos(double keyboardY, double duration, bool visible);
  std::string cutText(const std::string& text) const;
  void textFieldTextDidChange();
  void textViewDidChange();
  bool textFieldShouldReturn();
  void textFieldDidEndEditing();
  void hideTextInput();

  SoftKeyboard& keyboard_;
  FontStore& fonts_;
  const std::shared_ptr<const device::Device> device_;
  TextInput* textInput_ = nullptr;
  double keyboardY_ = 0;
  bool showEventSend_ = true;  // nothing is pending before the first show
  bool multiline_ = false;
  bool confirmHold_ = false;
  int32_t maxLength_ = -1;
  std::string text_;
  int32_t maxLine_ = 3;
  double topOrBottomEdge_ = 8;
  float fontSize_ = 18;
  Editor view_{this, keyboard_, true};
  Editor field_{this, keyboard_, false};
  bool sendAdded_ = false;
  std::string sendTitle_;
  double btnH_ = 0;
  EditRect frame_;
  uint32_t background_ = 0;
  bool inSuperview_ = false;
  bool removing_ = false;
  bool sendPressed_ = false;
  bool switching_ = false;  // show swaps the field and the text view
  uint64_t revision_ = 1;
  int willChangeToken_ = 0;
  int didChangeToken_ = 0;
};

}  // namespace vorel
