#pragma once
// The comment bar under the review board and a reply thread: a text view
// that grows from one line to four while the user types (and scrolls
// beyond), an emoji button that switches between the system keyboard and
// the emoji keyboard, and a send button. The bar's bottom edge stays put as
// it grows; while editing it sits on top of the keyboard shown.
//
// Modes: 0 not editing, 1 the system keyboard, 2 the emoji keyboard. While
// collapsed (not editing) the bar is 44 high whatever its text.
//
// The bar neither checks nor clears the text on a send: its owner reads
// plainText, then calls clearText. Return sends and inserts no newline.
// There is no on-screen system keyboard on this platform: in mode 1 the bar
// rests on the bottom edge; in mode 2 the emoji keyboard (a node of its
// own, beside the bar in the same superview) takes the bottom.
//
// frame() is where the bar is going; the player sees it get there in 0.25 s
// (up onto the keyboard and down again, growing and shrinking), and the
// emoji keyboard rise from the bottom edge, on the bar's timer source.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_node.h"
#include "publisher/center/community/comment_text_edit.h"

namespace vorel {
class Screens;
}  // namespace vorel

namespace vorel::publisher {

class CommentBar;

// Every call is optional; each is given the bar.
struct CommentBarDelegate {
  std::function<bool(CommentBar&)> inputViewShouldBeginEditing;
  std::function<void(CommentBar&)> inputViewDidEndEditing;
  std::function<void(CommentBar&)> inputViewDidChange;
  std::function<void(CommentBar&)> inputViewDidClickSendButton;
};

class CommentBar {
 public:
  static constexpr double kCollapsedHeight = 44;
  static constexpr double kFontSize = 16;
  static constexpr double kLineSpacing = 5;
  // Wide enough for its title with a window system's button padding.
  static constexpr double kSendWidth = 64;
  // Seven emoji a row, six rows: the 37, then delete and send.
  static constexpr int kKeyboardColumns = 7;
  static constexpr int kKeyboardRows = 6;
  static constexpr double kKeyHeight = 36;
  static constexpr double kKeyboardHeight = 8 + kKeyboardRows * kKeyHeight + 8;
  static constexpr const char* kPlaceholder = "请输入评论内容";
  // How long the bar and the emoji keyboard take to move.
  static constexpr double kMoveSeconds = 0.25;

  // Its lines are measured as the screens given lay text out (they
  // outlive the bar).
  explicit CommentBar(const Screens& screens, UiTimerSource& timers = mainLoopTimerSource());
  ~CommentBar();
  CommentBar(const CommentBar&) = delete;
  CommentBar& operator=(const CommentBar&) = delete;

  CommentBarDelegate delegate;

  // Moves the bar and its emoji keyboard into the superview (once).
  void attachTo(UiNode& superview);
  UiNode* view() const { return bar_; }
  UiNode* stickerKeyboard() const { return keyboard_; }
  UiTextField* textView() const { return textView_; }
  UiNode* emojiButton() const { return emojiButton_; }
  UiNode* sendButton() const { return sendButton_; }

  double heightThatFits() const;
  double heightForLines(int lines) const;
  const std::string& plainText() const { return text_; }
  TextSelection selectedRange() const { return selection_; }
  void setSelectedRange(TextSelection range);
  void clearText();
  // Puts a text in the bar without starting to edit (the cursor at its end).
  void setPlainText(const std::string& text);

  unsigned keyboardType() const { return keyboardType_; }
  bool keepsPreModeTextViewWillEdited() const { return keeps_; }
  bool isFirstResponder() const { return editing_; }
  void changeKeyboardTo(unsigned mode);
  bool resignFirstResponder();

  // The bar's frame in its superview: at once, or moving there as the
  // player sees.
  void setFrame(UiRect frame);
  void setFrame(UiRect frame, bool animated);
  UiRect frame() const { return frame_; }

  // What the user does.
  bool userBeginEditing();           // a tap on the text view
  void userType(const std::string& typed);  // typed or pasted at the selection
  void userTouch(double x, double y);  // a touch in the superview
  bool userTapEmoji(size_t index);   // a key of the emoji keyboard
  bool userTapDelete();              // the emoji keyboard's delete key

  // Redraws after the bar changed (the owner's screen update).
  std::function<void()> onUpdate;

 private:
  void layoutSubviews();
  void textViewDidChange();
  void textViewDidEndEditing();
  void toggleKeyboardDidClick();
  void sendComment();
  void insertEmoji(const std::string& image);
  void showText();
  void placeForKeyboard();
  double superviewHeight() const;
  double textViewWidth() const;

  const Screens& screens_;
  UiMotions motions_;
  UiRect frame_;  // where the bar is going
  std::unique_ptr<UiNode> ownedBar_, ownedKeyboard_;
  UiNode* bar_ = nullptr;
  UiNode* keyboard_ = nullptr;
  UiNode* backgroundView_ = nullptr;
  UiNode* topLine_ = nullptr;
  UiTextField* textView_ = nullptr;
  UiNode* emojiButton_ = nullptr;
  UiNode* sendButton_ = nullptr;
  std::string text_;
  TextSelection selection_;
  unsigned keyboardType_ = 1;
  bool keeps_ = true;
  bool editing_ = false;
  // Callbacks of the nodes hold this token weakly: a bar gone does nothing.
  std::shared_ptr<CommentBar*> self_;
};

}  // namespace vorel::publisher
