#pragma once
// The native edit boxes laid over the game view when an input or text-area
// element has focus: a one-line box (SingleLineEdit) and a growing
// multi-line box (MultiLineEdit), both made once and reused, and the
// InputBox that opens one of them where the game drew its element,
// feeds its text changes to the script (notify 1) and ends the editing
// (notify 2). The boxes are drawn by the input overlay over the GL view.
// Frames are in points of the root view. Main thread only.

#include <cstdint>
#include <string>

#include "platform/ui/keyboard_responder.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/edit_text.h"

namespace vorel {

struct FontStore;
class TextInput;
class ViewMetrics;

struct EditRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

enum EditTextAlignment : int32_t { kEditAlignLeft = 0, kEditAlignCenter = 1, kEditAlignRight = 2 };
enum EditKeyboardKind : int32_t { kKeyboardDefault = 0, kKeyboardDecimalPad = 1 };

// What the input box needs of the view it lays the boxes in.
class InputRootView {
 public:
  virtual ~InputRootView() = default;
  // Size in points and pixels per point.
  virtual float width() const = 0;
  virtual float height() const = 0;
  virtual float contentScale() const = 0;
  // The keyboard's top minus the edited box's bottom (negative when the
  // keyboard would cover it); the game moves up when visible is set.
  virtual void offsetForKeyBoard(float offset, bool visible) = 0;
};

// The operations both boxes share.
class InputEditDelegate : public KeyboardResponder {
 public:
  // Its text is laid out in the system font of the fonts given (they
  // outlive the box).
  InputEditDelegate(TextInput* textInput, SoftKeyboard& keyboard, FontStore& fonts)
      : KeyboardResponder(keyboard), textInput_(textInput), fonts_(fonts) {}

  virtual void startEdit(float x, float y, float width, float height, float textSize, uint32_t textColor,
                         int32_t maxLength, int32_t returnType) = 0;
  void setTextAlignment(int32_t alignment) { alignment_ = alignment; ++revision_; }
  virtual void setText(const std::string& text);
  virtual void setInputType(const std::string& inputType) = 0;
  virtual void updateBound(float y, float height) = 0;
  virtual void updateTextColor(uint32_t rgb);
  virtual void updateConfig() = 0;
  virtual bool multiLine() const = 0;
  // A touch at (x, y) in the box's own points puts the caret at the
  // nearest character boundary of the text drawn there.
  virtual void placeCaret(float x, float y) = 0;

  // Into the root view (shown) and out of it.
  void addToSuperview() { inSuperview_ = true; ++revision_; }
  virtual void removeFromSuperview();
  bool inSuperview() const { return inSuperview_; }

  // KeyboardResponder.
  void insertText(const std::string& text) override;
  void setComposition(const std::string& text, int32_t cursor) override;
  void pressKey(int32_t key) override;
  void textRect(float* x, float* y, float* width, float* height) const override;

  // For drawing and tests.
  const EditRect& frame() const { return frame_; }
  const EditText& edit() const { return edit_; }
  float textSize() const { return textSize_; }
  uint32_t textColor() const { return textColor_; }
  int32_t alignment() const { return alignment_; }
  bool secure() const { return secure_; }
  int32_t keyboard() const { return keyboard_; }
  int32_t maxLength() const { return maxLength_; }
  float scrollY() const { return scrollY_; }
  // Grows with every change that alters what the box shows.
  uint64_t revision() const { return revision_; }
  // The fonts its text is laid out and drawn in.
  FontStore& fonts() const { return fonts_; }

 protected:
  // The text changed by typing.
  virtual void textDidChange() = 0;
  virtual void returnPressed() = 0;

  TextInput* textInput_;
  FontStore& fonts_;
  EditText edit_;
  EditRect frame_;
  float textSize_ = 17;
  uint32_t textColor_ = 0;
  int32_t alignment_ = kEditAlignLeft;
  bool secure_ = false;
  int32_t keyboard_ = kKeyboardDefault;
  int32_t maxLength_ = -1;
  float scrollY_ = 0;
  float viewWidth_ = 0;
  bool inSuperview_ = false;
  uint64_t revision_ = 1;
};

class SingleLineEdit : public InputEditDelegate {
 public:
  SingleLineEdit(TextInput* textInput, SoftKeyboard& keyboard, FontStore& fonts)
      : InputEditDelegate(textInput, keyboard, fonts) {}
  // Clear background, the font and colour, frame (x, y, w, max(h, the
  // height of one line)), the limit; it observes its text while shown.
  void startEdit(float x, float y, float width, float height, float textSize, uint32_t textColor,
                 int32_t maxLength, int32_t returnType) override;
  // "password": secure entry; "tel": decimal pad; else the default keyboard.
  void setInputType(const std::string& inputType) override;
  void updateBound(float, float) override {}
  void updateConfig() override {}
  bool multiLine() const override { return false; }
  void placeCaret(float x, float y) override;
  void removeFromSuperview() override;
  // Where the text starts in the box (alignment, or the scroll that keeps
  // the caret in view), at a text size and box width of the same unit.
  float textOriginX(float size, float width, float margin) const;
  // The text as drawn: bullets for secure entry; *caret gets the caret's
  // offset in it.
  std::string shownText(size_t* caret) const;
  bool observingText() const { return observing_; }

 protected:
  // The length cut, then notify(1, the cut text).
  void textDidChange() override;
  // Return ends the editing through the text input's hide.
  void returnPressed() override;

 private:
  bool observing_ = false;
};

class MultiLineEdit : public InputEditDelegate {
 public:
  MultiLineEdit(TextInput* textInput, SoftKeyboard& keyboard, FontStore& fonts, float width)
      : InputEditDelegate(textInput, keyboard, fonts) {
    viewWidth_ = width;
  }
  void startEdit(float x, float y, float width, float height, float textSize, uint32_t textColor,
                 int32_t maxLength, int32_t returnType) override;
  // "tel": decimal pad; else the default keyboard.
  void setInputType(const std::string& inputType) override;
  // y and height change; x and width stay.
  void updateBound(float y, float height) override;
  // Scrolls to the bottom when the text is taller than the box.
  void updateConfig() override;
  bool multiLine() const override { return true; }
  void placeCaret(float x, float y) override;

  // Line advance and the height of the laid-out text at the box's width.
  float lineAdvance() const;
  float contentHeight() const;

 protected:
  // notify(1, the text), then the scroll to the bottom.
  void textDidChange() override;
  // A new line.
  void returnPressed() override;

 private:
  void scrollToBottom();
};

// The configuration of an edit box, from the JSON text of show.
struct EditBoxConfig {
  std::string inputType;
  float x = 0, y = 0, w = 0, h = 0;
  std::string text;
  uint32_t fontColor = 0;
  float fontSize = 0;
  int32_t maxLength = 0;  // a missing key counts as 0
  std::string textAlign;
};
// False (with a WARNING) for a text that is not a JSON object; the
// defaults stay then.
bool parseEditBoxConfig(const std::string& json, EditBoxConfig* out);

class InputBox {
 public:
  // Observes the keyboard's frame changes; makes both boxes, which bring
  // the keyboard up and lay their text out in the fonts given. A box's
  // frame is scaled by `view`'s geometry.
  InputBox(InputRootView* rootView, TextInput* textInput, SoftKeyboard& keyboard, FontStore& fonts,
           const ViewMetrics& view);
  ~InputBox();
  InputBox(const InputBox&) = delete;
  InputBox& operator=(const InputBox&) = delete;

  // Ends any editing (notify 2 for its id), then opens the box for the
  // config at the scaled frame and gives it the keyboard.
  void enterEditing(const std::string& config, int32_t inputId, bool multiLine);
  // Resigns, removes the box and sends notify(2, id); nothing when no box
  // is edited.
  void exitEditing();
  // colour: 0xRRGGBB.
  void setText(const std::string& text, int32_t colour);
  // {"y", "height"} scaled by the last vertical scale.
  void updateBound(const std::string& json);
  // The edited box's bottom plus 5, or 0.
  float getInputBoxBottomY() const;
  static int32_t textAlignFromString(const std::string* text);

  // On every will-change-frame notification of the keyboard.
  void keyboardHandleNotify(const KeyboardFrame& endFrame);

  InputEditDelegate* editing() const { return editing_; }
  SingleLineEdit& singleLineEdit() { return singleLineEdit_; }
  MultiLineEdit& multiLineEdit() { return multiLineEdit_; }
  int32_t inputId() const { return inputId_; }
  float scaleY() const { return scaleY_; }
  // Detaches from the text input (it is being destroyed).
  void clearTextInput() { textInput_ = nullptr; }

 private:
  SingleLineEdit singleLineEdit_;
  MultiLineEdit multiLineEdit_;
  TextInput* textInput_;
  InputEditDelegate* editing_ = nullptr;
  InputRootView* rootView_;
  SoftKeyboard& keyboard_;
  int32_t inputId_ = 0;
  float scaleY_ = 1;
  const ViewMetrics& view_;
  int willChangeToken_ = 0;
  int didChangeToken_ = 0;
};

// The scales from the script's coordinates to the root view's points:
// the view's pixel size / window size / content scale (1 when a size is
// unknown).
void editBoxScales(const ViewMetrics& view, float contentScale, float* sx, float* sy);

}  // namespace vorel
