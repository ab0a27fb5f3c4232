/*
 * Runs a comment input bar that grows with its text and sits at the bottom of its superview or on
 * its own emoji keyboard. The bar and the keyboard are built in the constructor and handed over by
 * attachTo. Each edit changes text_ and selection_ first, then textViewDidChange shows the text,
 * resizes the bar and tells the delegate. Editing starts in userBeginEditing, where the delegate
 * may refuse, and ends in resignFirstResponder. keeps_ holds the bar at its collapsed height
 * outside editing, and frame_ is where the bar is heading, which may differ from where it shows
 * during a move.
 */
#include "publisher/center/community/comment_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/screen_host.h"
#include "publisher/center/community/emoji_list.h"

namespace vorel::publisher {

namespace {

// The emoji button shows a face for the system keyboard and a keyboard for
// the emoji one: what a tap switches to.
constexpr const char* kEmojiTitle = "\xF0\x9F\x98\x8A";  // 😊
constexpr const char* kKeyboardTitle = "\xE2\x8C\xA8";   // ⌨
const UiColor kSendColor = colorFromHexString("#6137E7");

// Wraps an action so that it runs only while the bar exists. The superview owns the nodes after
// attachTo and they may outlive the bar; self_ dies with the bar, so a late tap fails to lock and
// does nothing.
template <typename F>
std::function<void(UiNode&)> weakAction(const std::shared_ptr<CommentBar*>& self, F action) {
  return [weak = std::weak_ptr<CommentBar*>(self), action](UiNode&) {
    if (auto bar = weak.lock()) action(**bar);
  };
}

}  // namespace

CommentBar::CommentBar(const Screens& screens, UiTimerSource& timers)
    : screens_(screens), motions_(timers), self_(std::make_shared<CommentBar*>(this)) {
  // 375 is a starting width only; setFrame replaces it for the bar and the keyboard alike.
  frame_ = {0, 0, 375, kCollapsedHeight};
  ownedBar_ = makeView("CommentBar", frame_, UiColor::white());
  bar_ = ownedBar_.get();
  motions_.redraw = [this] {
    if (onUpdate) onUpdate();
  };
  // The hairline along the top edge.
  topLine_ = bar_->add(makeView("topLine", {0, 0, 375, 0.5}, colorFromHexString("#D2D2D2")));
  backgroundView_ = bar_->add(makeView("bgView", {}, colorFromHexString("#f0f0f0")));
  backgroundView_->cornerRadius = 3;
  auto field = std::make_unique<UiTextField>("textView");
  field->placeholder = kPlaceholder;
  field->fontSize = kFontSize;
  field->textColor = colorFromHexString("#3B3B3B");
  field->maxLines = 4;
  field->onChange = [weak = std::weak_ptr<CommentBar*>(self_)](UiNode& node) {
    auto bar = weak.lock();
    if (!bar) return;
    CommentBar& self = **bar;
    // Text equal to text_ is no edit, so it neither starts editing nor reaches the delegate.
    if (node.text == self.text_) return;
    if (!self.editing_ && !self.userBeginEditing()) {
      // When the delegate refuses editing, the field goes back to the last accepted text, so the
      // two never drift apart.
      node.text = self.text_;
      return;
    }
    self.text_ = node.text;
    // The caret goes to the end of the new text, counted in bytes.
    self.selection_ = {self.text_.size(), 0};
    self.textViewDidChange();
  };
  // Return sends; it never inserts a newline.
  field->onActivate = weakAction(self_, [](CommentBar& self) { self.sendComment(); });
  textView_ = bar_->add(std::move(field));
  emojiButton_ = bar_->add(makeButton("emojiBtn", {}, kEmojiTitle,
                                      weakAction(self_, [](CommentBar& self) { self.toggleKeyboardDidClick(); })));
  emojiButton_->background = UiColor::white();
  emojiButton_->fontSize = 16;
  sendButton_ = bar_->add(makeButton("sendBtn", {}, "发送", weakAction(self_, [](CommentBar& self) {
                                    self.sendComment();
                                  })));
  sendButton_->textColor = kSendColor;
  sendButton_->background = UiColor::white();
  sendButton_->fontSize = 15;
  sendButton_->bold = true;

  // The emoji keyboard: the emoji in rows, then delete and send.
  ownedKeyboard_ = makeView("stickerKeyboard", {0, 0, 375, kKeyboardHeight}, colorFromHexString("#F5F5F5"));
  keyboard_ = ownedKeyboard_.get();
  keyboard_->hidden = true;
  const auto& emojis = keyboardEmojis();
  for (size_t i = 0; i < emojis.size(); ++i) {
    auto key = makeButton("emoji#" + std::to_string(i), {}, emojis[i].image,
                          weakAction(self_, [i](CommentBar& self) { self.userTapEmoji(i); }));
    key->background = UiColor::white();
    key->cornerRadius = 6;
    key->fontSize = 20;
    keyboard_->add(std::move(key));
  }
  keyboard_->add(makeButton("deleteKey", {}, "\xE2\x8C\xAB", weakAction(self_, [](CommentBar& self) {
                              self.userTapDelete();
                            })));
  auto send = makeButton("sendKey", {}, "发送", weakAction(self_, [](CommentBar& self) { self.sendComment(); }));
  send->background = kSendColor;
  send->textColor = UiColor::white();
  keyboard_->add(std::move(send));
  // Has to come last: it places the buttons, the field and the keys, which must all exist by now.
  layoutSubviews();
}

CommentBar::~CommentBar() = default;

// Ownership passes to the superview, which must keep the nodes for as long as the bar is used. A
// second call finds nothing left to hand over.
void CommentBar::attachTo(UiNode& superview) {
  if (ownedBar_) superview.add(std::move(ownedBar_));
  if (ownedKeyboard_) superview.add(std::move(ownedKeyboard_));
}

double CommentBar::heightForLines(int lines) const {
  // One line of the font: what an empty text's bounding box is high.
  double line = screens_.measureText(" ", kFontSize, false, 0).height;
  return lines * line + (lines - 1) * kLineSpacing;
}

double CommentBar::textViewWidth() const { return std::max(0.0, textView_->frame.width); }

double CommentBar::heightThatFits() const {
  if (keeps_) return kCollapsedHeight;
  double line = heightForLines(1);
  int lines = 1;
  if (!text_.empty() && line > 0) {
    double used = screens_.measureText(text_, kFontSize, false, textViewWidth()).height;
    // The measured height only serves to count lines; the height is then rebuilt with the line
    // spacing. With a line of 18, a measured 54 gives 3 lines: 3 * 18 plus two spacings, plus 25
    // for the margins. Beyond four lines the bar stops growing.
    lines = std::max(1, static_cast<int>(std::lround(used / line)));
  }
  double used = heightForLines(lines);
  return std::min(heightForLines(4), std::max(line, used)) + 12.5 + 12.5;
}

void CommentBar::layoutSubviews() {
  double width = frame_.width, height = frame_.height;
  topLine_->frame = {0, 0, width, 0.5};
  // The buttons are as large as their touch areas: a finger, not a pointer.
  sendButton_->frame = {width - 5 - kSendWidth, height - 6 - 32, kSendWidth, 32};
  emojiButton_->frame = {sendButton_->frame.x - 5 - 32, sendButton_->frame.y, 32, 32};
  // The field behind the text; the text view on it draws its own inner
  // margin (12.5 from the bar's edges, as the lines are counted).
  backgroundView_->frame = {10, 5, emojiButton_->frame.x - 20, std::max(0.0, height - 10)};
  textView_->frame = backgroundView_->frame;

  // Keys of the emoji keyboard in rows of kKeyboardColumns; delete and
  // send, two keys wide each, at the last row's right end.
  const double keyboardWidth = keyboard_->frame.width;
  const double keyWidth = (keyboardWidth - 16) / kKeyboardColumns, keyHeight = kKeyHeight;
  size_t count = keyboard_->children().size();
  for (size_t i = 0; i < count; ++i) {
    UiNode& key = *keyboard_->children()[i];
    size_t slot = i, span = 1;
    // Delete takes the slots last - 3 and last - 2, send the two after them. The emoji fill slots
    // from 0 in order, so the last four slots must stay free of them or keys would overlap.
    const size_t last = static_cast<size_t>(kKeyboardColumns * kKeyboardRows) - 1;
    if (key.name == "sendKey") slot = last - 1, span = 2;
    if (key.name == "deleteKey") slot = last - 3, span = 2;
    key.frame = {8 + (slot % kKeyboardColumns) * keyWidth, 8 + (slot / kKeyboardColumns) * keyHeight,
                 keyWidth * span - 3, keyHeight - 3};
  }
}

void CommentBar::setFrame(UiRect frame) { setFrame(frame, false); }

void CommentBar::setFrame(UiRect frame, bool animated) {
  frame_ = frame;
  // The key widths come from the keyboard's width, so it is set before the layout.
  keyboard_->frame.width = frame.width;
  layoutSubviews();
  // The bar's contents take their places at once; the bar itself travels
  // (a move under way goes on from where it shows).
  if (animated || motions_.moving(*bar_)) {
    motions_.move(*bar_, frame, kMoveSeconds);
  } else {
    bar_->frame = frame;
  }
}

void CommentBar::setSelectedRange(TextSelection range) { selection_ = clampSelection(text_, range); }

double CommentBar::superviewHeight() const {
  const UiNode* parent = bar_->parent();
  return parent ? parent->frame.height : frame_.bottom();
}

void CommentBar::placeForKeyboard() {
  // Only the emoji keyboard takes room from the superview. With the system keyboard a bar 50 high
  // in a superview of 600 sits at 550.
  double keyboardHeight = keyboardType_ == 2 ? kKeyboardHeight : 0;
  double h = heightThatFits();
  double superHeight = superviewHeight();
  keyboard_->hidden = keyboardType_ != 2;
  const UiRect shown{0, superHeight - kKeyboardHeight, frame_.width, kKeyboardHeight};
  if (keyboardType_ == 2 && keyboard_->frame != shown) {
    // The emoji keyboard comes up from the bottom edge, the bar on it.
    if (motions_.target(*keyboard_) != shown) motions_.move(*keyboard_, shown, kMoveSeconds);
  } else if (!motions_.moving(*keyboard_)) {
    keyboard_->frame = shown;
  }
  setFrame({frame_.x, superHeight - keyboardHeight - h, frame_.width, h}, true);
  if (onUpdate) onUpdate();
}

void CommentBar::changeKeyboardTo(unsigned mode) {
  // The modes are 0 for no keyboard, 1 for the system one and 2 for the emoji one. A higher mode
  // is stored but changes nothing on screen.
  if (mode == keyboardType_) return;
  keyboardType_ = mode;
  if (mode > 2) return;
  emojiButton_->text = mode == 2 ? kKeyboardTitle : kEmojiTitle;
  // A keyboard that was away comes up from below the bottom edge.
  if (mode == 2 && keyboard_->hidden) keyboard_->frame.y = superviewHeight();
  keyboard_->hidden = mode != 2;
  // While userBeginEditing is still asking the delegate, editing_ is false and nothing moves; it
  // places the bar itself once allowed.
  if (mode != 0 && editing_) placeForKeyboard();
}

bool CommentBar::userBeginEditing() {
  if (editing_) return true;
  // Released before the delegate is asked and before the bar is placed, because heightThatFits
  // returns the collapsed height while it is set.
  keeps_ = false;
  changeKeyboardTo(1);
  bool allowed = !delegate.inputViewShouldBeginEditing || delegate.inputViewShouldBeginEditing(*this);
  if (!allowed) {
    // Refused: the bar stays collapsed rather than growing without a
    // keyboard.
    keeps_ = true;
    changeKeyboardTo(0);
    return false;
  }
  editing_ = true;
  placeForKeyboard();
  return true;
}

void CommentBar::toggleKeyboardDidClick() {
  // From rest, editing begins with mode 1 and the next line turns it into 2, so one tap opens the
  // emoji keyboard directly.
  if (!editing_ && !userBeginEditing()) return;
  changeKeyboardTo(keyboardType_ == 1 ? 2 : 1);
}

void CommentBar::sendComment() {
  // The text is left in place; it goes when clearText or setPlainText is called.
  if (delegate.inputViewDidClickSendButton) delegate.inputViewDidClickSendButton(*this);
}

void CommentBar::showText() { textView_->text = text_; }

void CommentBar::textViewDidChange() {
  showText();
  double h = heightThatFits();
  // The bottom edge stays fixed. With a bottom of 600, growing from 50 to 70 moves the top from
  // 550 to 530.
  double bottom = frame_.bottom();
  setFrame({frame_.x, bottom - h, frame_.width, h}, true);
  if (onUpdate) onUpdate();
  if (delegate.inputViewDidChange) delegate.inputViewDidChange(*this);
}

void CommentBar::textViewDidEndEditing() {
  keeps_ = true;
  setFrame({frame_.x, superviewHeight() - kCollapsedHeight, frame_.width, kCollapsedHeight}, true);
  if (delegate.inputViewDidEndEditing) delegate.inputViewDidEndEditing(*this);
}

bool CommentBar::resignFirstResponder() {
  if (!editing_) return false;
  // Cleared before the delegate hears of the end, so a call back into this method returns at once
  // instead of repeating it.
  editing_ = false;
  textViewDidEndEditing();
  keeps_ = true;
  changeKeyboardTo(0);
  keyboard_->hidden = true;
  if (onUpdate) onUpdate();
  return true;
}

void CommentBar::clearText() {
  text_.clear();
  selection_ = {};
  showText();
  textView_->fontSize = kFontSize;
  // Ending the editing collapses the bar and calls onUpdate itself, so the other branch calls it
  // only when nothing was being edited.
  if (editing_) resignFirstResponder();
  else if (onUpdate) onUpdate();
}

// Sets the text from outside: the bar is not resized and the delegate's change callback is not
// called.
void CommentBar::setPlainText(const std::string& text) {
  text_ = text;
  selection_ = {text_.size(), 0};
  showText();
  if (onUpdate) onUpdate();
}

void CommentBar::userType(const std::string& typed) {
  // Typing starts editing when needed; if the delegate refuses, the typed text is dropped.
  if (!editing_ && !userBeginEditing()) return;
  insertAtSelection(text_, selection_, typed);
  textViewDidChange();
}

void CommentBar::userTouch(double x, double y) {
  if (!editing_) return;
  const UiRect& f = frame_;
  // Tested against the frame the bar is heading for, with the right and bottom edges outside. The
  // keyboard test looks only at the height, as the keyboard spans the bar's width.
  bool inside = x >= f.x && x < f.right() && y >= f.y && y < f.bottom();
  bool onKeyboard = !keyboard_->hidden && y >= keyboard_->frame.y;
  if (!inside && !onKeyboard) resignFirstResponder();
}

// Unlike userType this does not start editing. At rest the emoji is still inserted, but keeps_
// holds the bar at its collapsed height.
void CommentBar::insertEmoji(const std::string& image) {
  insertAtSelection(text_, selection_, image);
  textViewDidChange();
}

bool CommentBar::userTapEmoji(size_t index) {
  const auto& emojis = keyboardEmojis();
  if (index >= emojis.size() || emojis[index].image.empty()) return false;
  insertEmoji(emojis[index].image);
  return true;
}

bool CommentBar::userTapDelete() {
  // When nothing was deleted there is no resize and no change callback.
  if (!deleteBackward(text_, selection_)) return false;
  textViewDidChange();
  return true;
}

}  // namespace vorel::publisher
