/*
 * Runs the text bar on top of the soft keyboard, with either a single-line field or a multi-line
 * view and a send button. It tells its TextInput through wxnotify: 1 the keyboard's top, 2 changed
 * text, 3 confirmation, 4 the end of editing. beginUpdateUI() lays out the frames and comes before
 * show(), which loads a config and focuses one editor. Input passes through Editor, which edits
 * the text and calls the bar's change handler to cut it to length, notify and, for the multi-line
 * view, resize. Keyboard notifications move the frame, and revision_ grows with changes so that
 * drawing can tell an old image.
 */
#include "runtime/host/keyboard_bar.h"

#include <rapidjson/document.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/gl_view.h"
#include "runtime/core/button_titles.h"
#include "runtime/core/text_input.h"
#include "runtime/host/system_font.h"

namespace vorel {

namespace {

// In points. This width is kept free at the right of both editors, even when the field is shown
// without a button.
constexpr float kButtonWidth = 60;

bool equalsIgnoringCase(const rapidjson::Value& v, const char* text) {
  return v.IsString() && strcasecmp(v.GetString(), text) == 0;
}

// true for true, objects, arrays, non-zero numbers and "YES"/"TRUE".
bool looseBool(const rapidjson::Value& v) {
  // Null and other strings, "1" among them, give false, while an empty object gives true.
  if (v.IsBool()) return v.GetBool();
  if (v.IsObject() || v.IsArray()) return true;
  if (v.IsNumber()) return v.GetDouble() != 0;
  if (v.IsString()) return equalsIgnoringCase(v, "YES") || equalsIgnoringCase(v, "TRUE");
  return false;
}

int32_t clampToInt32(double value) {
  // Casting a double outside the target's range is undefined in C++, so the value is checked
  // first. NaN and infinity become -1, which means no limit; 3e9 becomes 2147483647 and 12.9
  // becomes 12.
  if (!std::isfinite(value)) return -1;
  if (value > 2147483647.0) return 2147483647;
  if (value < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

}  // namespace

bool parseTextInputConfig(const std::string& json, TextInputConfig* out) {
  // An empty string leaves *out untouched. Any other text resets it first, so malformed JSON or a
  // non-object returns true with the defaults.
  if (json.empty()) return false;
  *out = TextInputConfig();
  rapidjson::Document doc;
  if (!parseJson(json, &doc) || !doc.IsObject()) return true;
  auto it = doc.FindMember("defaultValue");
  if (it != doc.MemberEnd() && it->value.IsString())
    out->defaultValue.assign(it->value.GetString(), it->value.GetStringLength());
  it = doc.FindMember("multiple");
  if (it != doc.MemberEnd()) out->multiple = looseBool(it->value);
  it = doc.FindMember("confirmHold");
  if (it != doc.MemberEnd()) out->confirmHold = looseBool(it->value);
  it = doc.FindMember("maxLength");
  if (it != doc.MemberEnd()) {
    if (it->value.IsNumber()) {
      out->maxLength = clampToInt32(it->value.GetDouble());
    } else if (it->value.IsString()) {
      // strtoll sets errno on overflow but does not clear it on success, so an old error has to be
      // removed first.
      errno = 0;
      char* end = nullptr;
      long long n = std::strtoll(it->value.GetString(), &end, 10);
      // At least one digit is needed and what follows is ignored: "12px" gives 12, "px" leaves the
      // default.
      if (end != it->value.GetString() && errno == 0) out->maxLength = clampToInt32(static_cast<double>(n));
    }
  }
  it = doc.FindMember("confirmType");
  if (it != doc.MemberEnd()) {
    const rapidjson::Value& v = it->value;
    // A value that is unknown or not a string means done; a missing member keeps the struct's
    // default.
    out->confirmType = equalsIgnoringCase(v, "next")     ? kConfirmNext
                       : equalsIgnoringCase(v, "search") ? kConfirmSearch
                       : equalsIgnoringCase(v, "go")     ? kConfirmGo
                       : equalsIgnoringCase(v, "send")   ? kConfirmSend
                                                         : kConfirmDone;
  }
  return true;
}

const char* confirmTitleKey(int32_t confirmType) {
  switch (confirmType) {
    case kConfirmNext: return "Next";
    case kConfirmSearch: return "Search";
    case kConfirmGo: return "Go";
    case kConfirmSend: return "Send";
    default: return "Done";
  }
}

// ---- The bar's editors ------------------------------------------------------

void KeyboardBar::Editor::insertText(const std::string& text) {
  // The tests run left to right, so an editor that is not shown keeps its text. The single-line
  // field drops line breaks, which pasted text may contain.
  if (!added || !bar_->inSuperview_ || !edit.insertText(multiLine_ ? text : withoutLineBreaks(text))) return;
  changed();
}

void KeyboardBar::Editor::setComposition(const std::string& text, int32_t cursor) {
  if (!added || !bar_->inSuperview_) return;
  bool was = edit.composing();
  edit.setComposition(text, cursor);
  // Ending a composition also alters the shown text, so the state before counts as well as the
  // state after. An empty composition when there was none reports nothing.
  if (was || edit.composing()) changed();
}

void KeyboardBar::Editor::pressKey(int32_t key) {
  if (!added || !bar_->inSuperview_) return;
  bool textChanged = false;
  switch (key) {
    case kViewKeyReturn:
      if (multiLine_) {
        // insertText() reports the change itself, hence the return that skips the code after the
        // switch.
        insertText("\n");
      } else {
        bar_->textFieldShouldReturn();
      }
      return;
    case kViewKeyBackspace: textChanged = edit.deleteBackward(); break;
    case kViewKeyDelete: textChanged = edit.deleteForward(); break;
    case kViewKeyLeft: edit.moveLeft(); break;
    case kViewKeyRight: edit.moveRight(); break;
    case kViewKeyHome:
    case kViewKeyUp: edit.moveHome(); break;
    case kViewKeyEnd:
    case kViewKeyDown: edit.moveEnd(); break;
    default: return;
  }
  // A moved caret needs a redraw even when the text is the same. After a deletion changed() raises
  // the number again, which does no harm as it is compared for equality.
  ++bar_->revision_;
  if (textChanged) changed();
}

void KeyboardBar::Editor::changed() {
  ++bar_->revision_;
  if (multiLine_) {
    bar_->textViewDidChange();
  } else {
    bar_->textFieldTextDidChange();
  }
}

// Editor frames are relative to the bar, so its origin is added: an editor at y 10 in a bar at 500
// is reported at 510.
void KeyboardBar::Editor::textRect(float* x, float* y, float* width, float* height) const {
  *x = bar_->frame_.x + frame.x;
  *y = bar_->frame_.y + frame.y;
  *width = frame.width;
  *height = frame.height;
}

// The multi-line view's end is reported by onButtonSend(), and show() sets switching_ while it
// swaps editors, so neither passes for the user ending the field.
void KeyboardBar::Editor::didResignFirstResponder(bool replaced) {
  // An edit box opened over the bar takes the keyboard; the bar stays as
  // it is and its field's editing has not ended.
  if (replaced || multiLine_ || bar_->switching_) return;
  bar_->textFieldDidEndEditing();
}

// ---- The bar -----------------------------------------------------------------

KeyboardBar::KeyboardBar(SoftKeyboard& keyboard, FontStore& fonts, std::shared_ptr<const device::Device> device)
    : keyboard_(keyboard), fonts_(fonts), device_(std::move(device)) {
  auto& center = keyboard_.bus();
  // One handler serves both notifications. It captures this, so the destructor has to remove both
  // observers.
  auto handler = [this](const Notification& n) {
    keyboardHandleNotify(SoftKeyboard::frameOf(n), n.number("duration").value_or(0));
  };
  willChangeToken_ = center.addObserver(kKeyboardWillChangeFrameNotification, &keyboard_, handler);
  didChangeToken_ = center.addObserver(kKeyboardDidChangeFrameNotification, &keyboard_, handler);
}

KeyboardBar::~KeyboardBar() {
  auto& center = keyboard_.bus();
  center.removeObserver(willChangeToken_);
  center.removeObserver(didChangeToken_);
  // Cleared before the editors resign, so that a field losing the keyboard here cannot notify or
  // hide its owner.
  textInput_ = nullptr;
  view_.resignFirstResponder();
  field_.resignFirstResponder();
}

float KeyboardBar::lineHeight() const { return systemFontLineHeight(fonts_, fontSize_); }

void KeyboardBar::beginUpdateUI(TextInput* textInput) {
  textInput_ = textInput;
  // The line height is rounded up before the edges are added: 21.3 with an edge of 10 gives 42, so
  // on an 800 point screen the bar starts at 758.
  double h = std::ceil(lineHeight()) + 2 * topOrBottomEdge_;
  frame_ = EditRect{0, static_cast<float>(keyboard_.screenHeight() - h), keyboard_.screenWidth(),
                    static_cast<float>(h)};
  btnH_ = h;
  keyboardY_ = keyboard_.screenHeight();
  setup();
}

void KeyboardBar::setup() {
  const float w = frame_.width;
  const float e = static_cast<float>(topOrBottomEdge_);
  const float line = std::ceil(lineHeight());
  // Both editors start out added; show() takes out the one its config does not use.
  view_.created = field_.created = true;
  // A 375 point bar leaves 315 for the text. A bar narrower than the button gives 0, not a
  // negative width.
  view_.frame = EditRect{0, e, std::max(w - kButtonWidth, 0.0f), line};
  field_.frame = EditRect{0, e, std::max(w - kButtonWidth, 0.0f), line};
  view_.added = true;
  sendAdded_ = true;
  field_.added = true;
  ++revision_;
}

EditRect KeyboardBar::sendButtonFrame() const {
  return EditRect{frame_.width - kButtonWidth, 0, kButtonWidth, frame_.height};
}

std::string KeyboardBar::cutText(const std::string& text) const {
  // Zero or a negative limit means no cut. The length counts UTF-16 units, so a character outside
  // the basic plane takes two.
  return maxLength_ > 0 ? cutToUtf16Length(text, maxLength_) : text;
}

void KeyboardBar::show(const TextInputConfig& config) {
  const double screenH = keyboard_.screenHeight();
  frame_.y = static_cast<float>(screenH - frame_.height);
  keyboardY_ = screenH;
  // Cleared before the focus changes below, since those may bring a keyboard notification that
  // sends the event.
  showEventSend_ = false;
  multiline_ = config.multiple;
  confirmHold_ = config.confirmHold;
  maxLength_ = config.maxLength;
  text_ = cutText(config.defaultValue);
  // Tells didResignFirstResponder() that the field loses the keyboard to a swap, which would
  // otherwise send 4 and hide the bar being shown.
  switching_ = true;
  if (multiline_) {
    field_.resignFirstResponder();
    field_.added = false;
    // Without a device the environment's languages choose the title.
    sendTitle_ = localizedString(device_ ? device_->preferredLanguages() : device::environmentLanguages(),
                                 confirmTitleKey(config.confirmType));
    view_.edit.setText(text_);
    view_.added = true;
    sendAdded_ = true;
    resizeTextView();
  } else {
    view_.resignFirstResponder();
    sendAdded_ = false;
    view_.added = false;
    field_.edit.setText(text_);
    field_.returnKey = config.confirmType;
    field_.added = true;
    resizeTextField();
  }
  switching_ = false;
  ++revision_;
  (multiline_ ? static_cast<KeyboardResponder&>(view_) : static_cast<KeyboardResponder&>(field_))
      .becomeFirstResponder();
  // If taking the focus brought no keyboard notification, the show event goes out here. The flag
  // keeps it to one for each show().
  if (!showEventSend_ && textInput_) {
    showEventSend_ = true;
    ObjectRef<TextInput> keep(textInput_);
    textInput_->wxnotify(1, static_cast<int32_t>(keyboardY_));
  }
}

// Text set by the script sends no notify 2. text_ is updated too, since textViewDidChange()
// compares the next edit with it.
void KeyboardBar::setText(const std::string& text) {
  text_ = cutText(text);
  if (multiline_) {
    view_.edit.setText(text_);
    resizeTextView();
  } else {
    field_.edit.setText(text_);
  }
  ++revision_;
}

void KeyboardBar::addToSuperview() {
  inSuperview_ = true;
  ++revision_;
}

void KeyboardBar::removeFromSuperview() {
  // A resigning field ends in hide(), which calls this method again while inSuperview_ is still
  // true; removing_ stops that second pass.
  if (!inSuperview_ || removing_) return;
  removing_ = true;
  // Leaving the view hierarchy ends the first responder's editing.
  view_.resignFirstResponder();
  field_.resignFirstResponder();
  inSuperview_ = false;
  removing_ = false;
  ++revision_;
}

void KeyboardBar::textFieldTextDidChange() {
  // -1 stands for no limit, so a limit of 0 cuts nothing.
  std::string cut = field_.edit.applyLengthCut(maxLength_ > 0 ? maxLength_ : -1);
  if (textInput_) {
    ObjectRef<TextInput> keep(textInput_);
    textInput_->wxnotify(2, cut);
  }
}

void KeyboardBar::textViewDidChange() {
  std::string cut = view_.edit.applyLengthCut(maxLength_ > 0 ? maxLength_ : -1);
  // An edit that the cut undoes is not reported: with a limit of 3, adding "d" to "abc" is cut
  // back to "abc", which equals text_.
  if (cut != text_ && textInput_) {
    ObjectRef<TextInput> keep(textInput_);
    textInput_->wxnotify(2, view_.edit.displayText());
  }
  text_ = cut;
  // Runs even when nothing was reported, because the caret or the number of lines may have
  // changed.
  resizeTextView();
}

bool KeyboardBar::textFieldShouldReturn() {
  if (textInput_) {
    ObjectRef<TextInput> keep(textInput_);
    textInput_->wxnotify(3, field_.edit.displayText());
  }
  // confirmHold_ keeps the keyboard up for more input. Otherwise resigning leads to
  // textFieldDidEndEditing(), so 4 follows 3.
  if (confirmHold_) return false;
  field_.resignFirstResponder();
  return true;
}

void KeyboardBar::textFieldDidEndEditing() {
  if (!textInput_) return;
  ObjectRef<TextInput> keep(textInput_);
  // Sent before hiding, while the bar is still in the view.
  textInput_->wxnotify(4, field_.edit.displayText());
  hideTextInput();
}

void KeyboardBar::hideTextInput() {
  if (textInput_) {
    ObjectRef<TextInput> keep(textInput_);
    textInput_->hide();
  }
}

void KeyboardBar::onButtonSend() {
  if (!inSuperview_ || !multiline_) return;
  std::string text = view_.edit.displayText();
  // The script may detach the input during a notification, so the member is tested again before
  // each use, and this reference keeps the object alive meanwhile.
  ObjectRef<TextInput> keep(textInput_);
  if (textInput_) textInput_->wxnotify(3, text);
  if (confirmHold_) return;
  view_.resignFirstResponder();
  // The multi-line view does not report its own end, so 4 is sent here, giving the same order of
  // 3, 4 and hide as the field.
  if (textInput_) textInput_->wxnotify(4, view_.edit.displayText());
  hideTextInput();
}

bool KeyboardBar::touchAt(float x, float y) {
  sendPressed_ = false;
  if (!inSuperview_ || !frame_.contains(x, y)) return false;
  EditRect button = sendButtonFrame();
  // The button's frame is relative to the bar: with the bar at y 500 and the button from x 315, a
  // touch at (330, 520) is tested as (330, 20) and hits.
  sendPressed_ = sendAdded_ && multiline_ && button.contains(x - frame_.x, y - frame_.y);
  // A touch anywhere on the bar is taken, so it does not reach the game below.
  return true;
}

void KeyboardBar::touchUp(float x, float y) {
  // Sending needs both press and release on the button; sliding off before letting go sends
  // nothing.
  if (!sendPressed_) return;
  sendPressed_ = false;
  EditRect button = sendButtonFrame();
  if (inSuperview_ && frame_.contains(x, y) && button.contains(x - frame_.x, y - frame_.y)) onButtonSend();
}

void KeyboardBar::resizeTextField() {
  float line = lineHeight();
  field_.frame.height = line;
  float barH = static_cast<float>(line + 2 * topOrBottomEdge_);
  // The bottom edge stays on the keyboard: with its top at 500, a line of 22 and edges of 10, the
  // bar is 42 high and starts at 458.
  frame_ = EditRect{0, static_cast<float>(keyboardY_ - barH), frame_.width, barH};
  ++revision_;
}

void KeyboardBar::resizeTextView() {
  const float line = lineHeight();
  const std::string shown = view_.edit.displayText();
  const auto lines = wrapSystemFontText(fonts_, shown, fontSize_, view_.frame.width);
  // Empty text still takes one line.
  float content = static_cast<float>(std::max<size_t>(lines.size(), 1)) * line;
  // The view grows with its text up to maxLine_ lines and scrolls after that.
  float viewH = std::min(content, std::ceil(line * static_cast<float>(maxLine_)));
  view_.frame.height = viewH;
  // The caret's line scrolled into view.
  size_t caretLines =
      std::max<size_t>(wrapSystemFontText(fonts_, shown.substr(0, view_.edit.displayCaret()), fontSize_,
                                          view_.frame.width)
                           .size(),
                       1);
  float caretBottom = static_cast<float>(caretLines) * line;
  view_.scrollY = std::max(0.0f, caretBottom - viewH);
  float barH = static_cast<float>(std::ceil(viewH) + 2 * topOrBottomEdge_);
  frame_ = EditRect{0, static_cast<float>(keyboardY_ - barH), frame_.width, barH};
  ++revision_;
}

void KeyboardBar::keyboardHandleNotify(const KeyboardFrame& endFrame, double duration) {
  keyboardY_ = endFrame.y;
  // If the show event is still due, it carries the keyboard's reported top, before the correction
  // for a hidden or floating keyboard below.
  if (!showEventSend_ && textInput_) {
    showEventSend_ = true;
    ObjectRef<TextInput> keep(textInput_);
    textInput_->wxnotify(1, static_cast<int32_t>(endFrame.y));
  }
  bool visible = SoftKeyboard::frameVisible(endFrame, keyboard_.screenHeight());
  bool docked = !SoftKeyboard::frameUndocked(endFrame, keyboard_.screenWidth(), keyboard_.screenHeight());
  // A hidden or undocked keyboard gives nothing to sit on, so the bar goes to the bottom of the
  // screen.
  if (!(visible && docked)) keyboardY_ = keyboard_.screenHeight();
  updateViewPos(keyboardY_, duration, visible);
}

// A keyboard top below the screen is limited to the screen's height so the bar stays visible: with
// 900 reported on an 800 point screen, a 42 point bar is placed at 758.
void KeyboardBar::updateViewPos(double keyboardY, double, bool) {
  // The move is shown at once: frames are drawn by the runtime, which has
  // no view animations.
  frame_.y = static_cast<float>(std::min(keyboardY, static_cast<double>(keyboard_.screenHeight())) -
                                frame_.height);
  ++revision_;
}

}  // namespace vorel
