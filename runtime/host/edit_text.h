#pragma once
// The text of an edit box while it is typed in: the committed text, the
// caret (a byte offset on a user-perceived character boundary) and the
// input method's composition, which stands at the caret until it is
// committed or dropped. Shared by the edit boxes and the keyboard bar.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// Lengths and cuts in UTF-16 units, as text fields count them.
size_t utf16Length(std::string_view utf8);
// The text cut at the composed character holding unit `limit` (never more
// than `limit` units); unchanged when the limit is negative or not below
// the length.
std::string cutToUtf16Length(std::string_view utf8, int64_t limit);

// A one-line field's form of pasted text: each line break (CR LF, LF or
// CR) becomes a space.
std::string withoutLineBreaks(std::string_view text);

class EditText {
 public:
  // Replaces the text, drops any composition, caret at the end. Text that
  // is not UTF-8 is refused (empty text).
  void setText(std::string_view text);
  const std::string& text() const { return text_; }
  // The text as shown: the composition inserted at the caret.
  std::string displayText() const;
  // Where the caret is in displayText() (after the composition's caret).
  size_t displayCaret() const;
  size_t caret() const { return caret_; }
  const std::string& composition() const { return composition_; }
  bool composing() const { return !composition_.empty(); }

  // Typed text: commits at the caret (replacing the composition) and moves
  // the caret after it. Text that is not UTF-8 is dropped; false then.
  bool insertText(std::string_view text);
  // The input method's composition (empty: none); cursor is its caret in
  // characters.
  void setComposition(std::string_view text, int32_t cursor);
  // Editing keys; false when nothing changed.
  bool deleteBackward();
  bool deleteForward();
  bool moveLeft();
  bool moveRight();
  bool moveHome();
  bool moveEnd();
  // Byte offsets where the caret may stand (character boundaries, 0 and
  // the end included).
  std::vector<size_t> caretStops() const;
  // Puts the caret at a stop (a touch in the box); false while composing
  // or when the offset is not a stop.
  bool setCaret(size_t offset);

  // The length cut of text fields: the shown text cut to the limit (in
  // UTF-16 units, negative for none). When the cut changed the text and
  // no composition is in progress the committed text becomes the cut
  // text; during a composition the box keeps what it shows. Returns the
  // cut text.
  std::string applyLengthCut(int64_t limit);

 private:
  size_t previousBoundary(size_t offset) const;
  size_t nextBoundary(size_t offset) const;

  std::string text_;
  size_t caret_ = 0;
  std::string composition_;
  size_t compositionCaret_ = 0;  // bytes into the composition
};

}  // namespace vorel
