/*
 * Runs the native edit boxes: enterEditing parses a JSON configuration, scales it into view
 * points, fills one of two reused boxes and makes it first responder. Typed text and keys then
 * change that box's EditText and grow its revision; when the text changed, the box cuts it to the
 * limit and reports it through notifyText. InputBox::setText changes the box without such a
 * report. Keyboard frame changes arrive over the notification bus and shift the root view, and
 * exitEditing closes the box and reports the end.
 */
#include "runtime/host/input_box.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/gl_view.h"
#include "runtime/core/text_input.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/system_font.h"

namespace vorel {

namespace {

// What secure entry draws for each character.
constexpr const char* kBullet = "\xE2\x80\xA2";  // U+2022

float finiteOr(double value, float fallback) {
  return std::isfinite(value) ? static_cast<float>(value) : fallback;
}

}  // namespace

// ---- Shared box operations ----------------------------------------------------

void InputEditDelegate::setText(const std::string& text) {
  // The length limit is not applied here; it takes effect at the next change made by typing.
  edit_.setText(text);
  ++revision_;
}

void InputEditDelegate::updateTextColor(uint32_t rgb) {
  textColor_ = rgb & 0xFFFFFF;
  ++revision_;
}

void InputEditDelegate::removeFromSuperview() {
  inSuperview_ = false;
  ++revision_;
}

void InputEditDelegate::insertText(const std::string& text) {
  // Input is ignored while the box is out of the root view, and an insert that edit_ turns down is
  // not reported.
  if (!inSuperview_ || !edit_.insertText(multiLine() ? text : withoutLineBreaks(text))) return;
  ++revision_;
  textDidChange();
}

void InputEditDelegate::setComposition(const std::string& text, int32_t cursor) {
  if (!inSuperview_) return;
  // Read before the call: clearing a composition leaves composing() false afterwards, although the
  // text did change.
  bool wasComposing = edit_.composing();
  edit_.setComposition(text, cursor);
  ++revision_;
  // An empty composition that replaces an empty one changes no text.
  if (wasComposing || edit_.composing()) textDidChange();
}

// Deletions run on to the shared end and report the text. Caret moves return early after growing
// the revision, because the text itself is the same. Up and Down act as Home and End.
void InputEditDelegate::pressKey(int32_t key) {
  if (!inSuperview_) return;
  bool changed = false;
  switch (key) {
    case kViewKeyReturn:
      returnPressed();
      return;
    case kViewKeyBackspace:
      changed = edit_.deleteBackward();
      break;
    case kViewKeyDelete:
      changed = edit_.deleteForward();
      break;
    case kViewKeyLeft:
      if (edit_.moveLeft()) ++revision_;
      return;
    case kViewKeyRight:
      if (edit_.moveRight()) ++revision_;
      return;
    case kViewKeyHome:
    case kViewKeyUp:
      if (edit_.moveHome()) ++revision_;
      return;
    case kViewKeyEnd:
    case kViewKeyDown:
      if (edit_.moveEnd()) ++revision_;
      return;
    default:
      return;
  }
  if (!changed) return;
  ++revision_;
  textDidChange();
}

void InputEditDelegate::textRect(float* x, float* y, float* width, float* height) const {
  *x = frame_.x;
  *y = frame_.y;
  *width = frame_.width;
  *height = frame_.height;
}

// ---- Single-line box --------------------------------------------------------

void SingleLineEdit::startEdit(float x, float y, float width, float height, float textSize,
                                    uint32_t textColor, int32_t maxLength, int32_t) {
  textSize_ = textSize;
  textColor_ = textColor & 0xFFFFFF;
  // The box opens at least one line high: with a height of 20 and a line height of 23.4, fits is
  // 24 and so is the frame's height.
  float fits = std::ceil(systemFontLineHeight(fonts_, textSize));
  frame_ = EditRect{x, y, width, std::max(height, fits)};
  viewWidth_ = width;
  maxLength_ = maxLength;
  observing_ = true;
  ++revision_;
}

// Offsets are bytes, so the caret has to be converted for secure text. UTF-8 continuation bytes
// are skipped, which gives one bullet per code point: "aé" with the caret at byte 3 becomes two
// bullets with the caret at byte 6, as a bullet takes three bytes.
std::string SingleLineEdit::shownText(size_t* caret) const {
  std::string text = edit_.displayText();
  *caret = edit_.displayCaret();
  if (!secure_) return text;
  std::string bullets;
  size_t caretBullets = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
    if (i < *caret) ++caretBullets;
    bullets += kBullet;
  }
  *caret = caretBullets * std::char_traits<char>::length(kBullet);
  return bullets;
}

// Text narrower than the box is placed by its alignment: centred text 40 wide in a box of 100
// starts at 30. Wider text ignores the alignment and starts at 0 or to the left of it. With a
// width of 100, a margin of 2 and the caret at 150, the origin is -52, which puts the caret at 98.
float SingleLineEdit::textOriginX(float size, float width, float margin) const {
  size_t caret = 0;
  const std::string text = shownText(&caret);
  const float textW = systemFontTextWidth(fonts_, text, size);
  if (textW < width) {
    if (alignment_ == kEditAlignCenter) return (width - textW) / 2;
    if (alignment_ == kEditAlignRight) return width - textW;
    return 0;
  }
  // A text wider than the box scrolls to keep the caret in view.
  const float caretX = systemFontTextWidth(fonts_, std::string_view(text).substr(0, caret), size);
  return std::min(0.0f, width - margin - caretX);
}

void SingleLineEdit::placeCaret(float x, float) {
  if (edit_.composing()) return;
  // The origin is taken once, with the caret still in its old place, so that the touch is measured
  // against the text as it was drawn.
  const float origin = textOriginX(textSize_, frame_.width, 2);
  const std::string& text = edit_.text();
  size_t best = 0;
  float bestDistance = -1;
  size_t characters = 0;
  for (size_t stop : edit_.caretStops()) {
    // Secure entry draws one bullet per code point.
    if (secure_) {
      characters = 0;
      for (size_t i = 0; i < stop; ++i)
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    std::string prefix;
    if (secure_) {
      for (size_t i = 0; i < characters; ++i) prefix += kBullet;
    } else {
      prefix = text.substr(0, stop);
    }
    float distance = std::fabs(origin + systemFontTextWidth(fonts_, prefix, textSize_) - x);
    // A negative bestDistance means that no stop has been measured yet. On a tie the earlier stop
    // stays.
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = stop;
    }
  }
  if (edit_.setCaret(best)) ++revision_;
}

void SingleLineEdit::setInputType(const std::string& inputType) {
  // Both fields are set on each call, so a reused box does not keep secure entry or the decimal
  // pad from its last use.
  secure_ = inputType == "password";
  keyboard_ = inputType == "tel" ? kKeyboardDecimalPad : kKeyboardDefault;
  ++revision_;
}

void SingleLineEdit::removeFromSuperview() {
  observing_ = false;
  InputEditDelegate::removeFromSuperview();
}

void SingleLineEdit::textDidChange() {
  if (!observing_) return;
  // The cut comes first, so the script is told the text that the box really holds.
  std::string cut = edit_.applyLengthCut(maxLength_);
  if (textInput_) textInput_->notifyText(cut);
}

void SingleLineEdit::returnPressed() {
  if (textInput_) {
    // Holds a reference for the length of hide, so the text input stays alive even if the call
    // leads to its other references being dropped.
    ObjectRef<TextInput> keep(textInput_);
    textInput_->hide();
  }
}

// ---- Multi-line box ---------------------------------------------------------

void MultiLineEdit::startEdit(float x, float y, float width, float height, float textSize,
                                   uint32_t textColor, int32_t maxLength, int32_t) {
  frame_ = EditRect{x, y, width, height};
  textSize_ = textSize;
  textColor_ = textColor & 0xFFFFFF;
  maxLength_ = maxLength;
  // The box is reused, so the last text's scroll is cleared. A long text therefore opens at its
  // top, until typing or updateConfig scrolls it down.
  scrollY_ = 0;
  ++revision_;
}

void MultiLineEdit::setInputType(const std::string& inputType) {
  keyboard_ = inputType == "tel" ? kKeyboardDecimalPad : kKeyboardDefault;
  secure_ = false;
  ++revision_;
}

void MultiLineEdit::updateBound(float y, float height) {
  frame_.y = y;
  frame_.height = height;
  ++revision_;
}

// At size 20 with a line height of 24 the advance is 20. The floor of 1 keeps placeCaret's
// division away from zero.
float MultiLineEdit::lineAdvance() const {
  // Lines sit closer than the font's line height, by a fifth of the size.
  return std::max(systemFontLineHeight(fonts_, textSize_) - textSize_ / 5.0f, 1.0f);
}

float MultiLineEdit::contentHeight() const {
  size_t lines = wrapSystemFontText(fonts_, edit_.displayText(), textSize_, frame_.width).size();
  return static_cast<float>(lines) * lineAdvance();
}

void MultiLineEdit::scrollToBottom() {
  float content = contentHeight();
  // Content of 130 in a frame of 100 gives an offset of 30. Text that fits gives 0, which also
  // undoes an earlier scroll once the text has shrunk.
  float offset = content > frame_.height ? content - frame_.height : 0;
  if (offset != scrollY_) {
    scrollY_ = offset;
    ++revision_;
  }
}

void MultiLineEdit::updateConfig() { scrollToBottom(); }

void MultiLineEdit::placeCaret(float x, float y) {
  if (edit_.composing()) return;
  const std::string& text = edit_.text();
  const std::vector<std::string> lines = wrapSystemFontText(fonts_, text, textSize_, frame_.width);
  if (lines.empty()) return;
  // The lines are the text's pieces in order: paragraphs split at their
  // line breaks, wrapped lines keeping every character.
  float row = std::floor((y + scrollY_) / lineAdvance());
  // Touches above the text go to the first line and touches below it to the last. With an advance
  // of 20, a scroll of 30 and y at 15, the row is floor(45 / 20) = 2, the third line. The test for
  // row <= 0 comes before the cast because a negative float must not be converted to size_t.
  size_t index = row <= 0 ? 0 : std::min(static_cast<size_t>(row), lines.size() - 1);
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    // Adds up byte offsets to find where the touched line starts. In "ab\ncd" the second line
    // starts at 2 + 1 = 3; a line ended by wrapping has no line break to step over.
    start += lines[i].size();
    if (start < text.size() && text[start] == '\n') ++start;
  }
  const size_t end = std::min(start + lines[index].size(), text.size());
  size_t best = start;
  float bestDistance = -1;
  for (size_t stop : edit_.caretStops()) {
    // Only stops on the touched line compete, both of its ends included.
    if (stop < start || stop > end) continue;
    float distance = std::fabs(systemFontTextWidth(fonts_, std::string_view(text).substr(start, stop - start), textSize_) - x);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = stop;
    }
  }
  if (edit_.setCaret(best)) ++revision_;
}

void MultiLineEdit::textDidChange() {
  // The limit is kept here too: a text area's maxlength holds as an input's
  // does.
  std::string cut = edit_.applyLengthCut(maxLength_);
  if (textInput_) textInput_->notifyText(cut);
  // Runs after the cut, so the height is that of the text that was kept.
  scrollToBottom();
}

// Takes the path of typed text, so the limit, the report and the scroll apply to a line break too.
void MultiLineEdit::returnPressed() { insertText("\n"); }

// ---- Configuration ----------------------------------------------------------

bool parseEditBoxConfig(const std::string& json, EditBoxConfig* out) {
  rapidjson::Document doc;
  if (!parseJson(json, &doc) || !doc.IsObject()) {
    logMessage(LOG_WARNING, "text input: the edit box configuration is not a JSON object");
    return false;
  }
  // A missing key and a value of another type both give the fallback, so "12" in quotes is not
  // read as a number.
  auto number = [&](const char* key, float fallback) {
    auto it = doc.FindMember(key);
    return it != doc.MemberEnd() && it->value.IsNumber() ? finiteOr(it->value.GetDouble(), fallback) : fallback;
  };
  auto text = [&](const char* key) {
    auto it = doc.FindMember(key);
    return it != doc.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
  };
  out->inputType = text("inputType");
  out->x = number("x", 0);
  out->y = number("y", 0);
  out->w = number("w", 0);
  out->h = number("h", 0);
  out->text = text("text");
  out->fontSize = number("font_size", 0);
  double colour = number("font_color", 0);
  // The value has passed through a float, which holds every whole number up to 0xFFFFFF exactly.
  // Colours outside the range become 0.
  out->fontColor = colour >= 0 && colour <= 0xFFFFFF ? static_cast<uint32_t>(colour) : 0;
  double limit = number("maxLength", 0);
  // Clamps before the cast, which must not overflow: 2147483647 becomes 2147483648 as a float and
  // is brought back to 0x7FFFFFFF. Limits below -1, such as -5, become -1.
  out->maxLength = limit < -1 ? -1 : limit > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(limit);
  out->textAlign = text("textAlign");
  return true;
}

// With a window 750 wide, 1125 pixels and a content scale of 3, sx is 1125 / 750 / 3 = 0.5, so a
// script x of 100 lands at point 50.
void editBoxScales(const ViewMetrics& view, float contentScale, float* sx, float* sy) {
  float ww = static_cast<float>(view.getWindowWidth());
  float wh = static_cast<float>(view.getWindowHeight());
  float pw = static_cast<float>(view.getPixelWidth());
  float ph = static_cast<float>(view.getPixelHeight());
  float s = contentScale > 0 ? contentScale : 1;
  *sx = ww > 0 && pw > 0 ? pw / ww / s : 1;
  *sy = wh > 0 && ph > 0 ? ph / wh / s : 1;
}

// ---- The input box ----------------------------------------------------------

InputBox::InputBox(InputRootView* rootView, TextInput* textInput, SoftKeyboard& keyboard, FontStore& fonts,
                   const ViewMetrics& view)
    : singleLineEdit_(textInput, keyboard, fonts),
      multiLineEdit_(textInput, keyboard, fonts, rootView ? rootView->width() : 0),
      textInput_(textInput),
      rootView_(rootView),
      keyboard_(keyboard),
      view_(view) {
  auto& center = keyboard.bus();
  willChangeToken_ =
      center.addObserver(kKeyboardWillChangeFrameNotification, &keyboard,
                         [this](const Notification& n) { keyboardHandleNotify(SoftKeyboard::frameOf(n)); });
  // Nothing to do once the frame has changed.
  didChangeToken_ = center.addObserver(kKeyboardDidChangeFrameNotification, &keyboard, [](const Notification&) {});
}

InputBox::~InputBox() {
  // The will-change observer captures this, so it must be gone from the bus before the box is.
  auto& center = keyboard_.bus();
  center.removeObserver(willChangeToken_);
  center.removeObserver(didChangeToken_);
}

int32_t InputBox::textAlignFromString(const std::string* text) {
  if (!text) return kEditAlignLeft;
  if (*text == "center") return kEditAlignCenter;
  if (*text == "right") return kEditAlignRight;
  return kEditAlignLeft;
}

void InputBox::enterEditing(const std::string& config, int32_t inputId, bool multiLine) {
  // Must come before inputId_ is overwritten, because the end is reported under the old id.
  if (editing_) exitEditing();
  inputId_ = inputId;
  InputEditDelegate* box = multiLine ? static_cast<InputEditDelegate*>(&multiLineEdit_)
                                          : static_cast<InputEditDelegate*>(&singleLineEdit_);
  editing_ = box;
  EditBoxConfig c;
  // If parsing fails, c keeps its defaults and the box still opens, with empty text at the origin.
  parseEditBoxConfig(config, &c);
  float sx = 1, sy = 1;
  editBoxScales(view_, rootView_ ? rootView_->contentScale() : 1, &sx, &sy);
  // Kept for updateBound, whose values arrive in the script's coordinates.
  scaleY_ = sy;
  box->setInputType(c.inputType);
  box->setTextAlignment(textAlignFromString(&c.textAlign));
  box->setText(c.text);
  box->startEdit(c.x * sx, c.y * sy, c.w * sx, c.h * sy, c.fontSize * sx, c.fontColor, c.maxLength, 0);
  // The box must be in the root view before it gets the keyboard, since it drops input while
  // outside.
  box->addToSuperview();
  box->becomeFirstResponder();
}

void InputBox::exitEditing() {
  InputEditDelegate* box = editing_;
  if (!box) return;
  box->resignFirstResponder();
  box->removeFromSuperview();
  // Cleared before the report, so a nested exitEditing made during notifyEnded finds no box and
  // returns.
  editing_ = nullptr;
  if (textInput_) textInput_->notifyEnded(inputId_);
}

void InputBox::setText(const std::string& text, int32_t colour) {
  if (!editing_) return;
  editing_->updateTextColor(static_cast<uint32_t>(colour) & 0xFFFFFF);
  editing_->setText(text);
  // Lets the multi-line box scroll to the end of the new text; the single-line box does nothing
  // here.
  editing_->updateConfig();
}

void InputBox::updateBound(const std::string& json) {
  if (!editing_) return;
  rapidjson::Document doc;
  if (!parseJson(json, &doc) || !doc.IsObject()) {
    logMessage(LOG_WARNING, "text input: setBound needs a JSON object");
    return;
  }
  auto number = [&](const char* key) {
    auto it = doc.FindMember(key);
    return it != doc.MemberEnd() && it->value.IsNumber() ? finiteOr(it->value.GetDouble(), 0) : 0.0f;
  };
  // A missing key counts as 0, so a caller has to send both values even to change one. The
  // single-line box ignores this call.
  editing_->updateBound(number("y") * scaleY_, number("height") * scaleY_);
}

float InputBox::getInputBoxBottomY() const {
  if (!editing_) return 0;
  return editing_->frame().y + editing_->frame().height + 5;
}

void InputBox::keyboardHandleNotify(const KeyboardFrame& endFrame) {
  if (!rootView_) return;
  float screenW = keyboard_.screenWidth();
  float screenH = keyboard_.screenHeight();
  float top = endFrame.y;
  bool undocked = SoftKeyboard::frameUndocked(endFrame, screenW, screenH);
  // An undocked keyboard is treated as if it sat at the bottom of the screen, and visible is false
  // for it.
  if (undocked) top = screenH;
  float bottom = getInputBoxBottomY();
  bool visible = editing_ && SoftKeyboard::frameVisible(endFrame, screenH) && !undocked;
  // With the keyboard's top at 409.6 and a bottom of 500, the offset is 409 - 500 = -91.
  rootView_->offsetForKeyBoard(static_cast<float>(static_cast<int32_t>(top)) - bottom, visible);
}

}  // namespace vorel
