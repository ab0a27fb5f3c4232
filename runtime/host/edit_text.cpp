/*
 * Edits UTF-8 text through a caret kept as a byte offset, while an input method's composition
 * stays apart from the committed text and is joined to it just for display. Caret steps and
 * deletions recompute the composed-character boundaries of the text and move between them. Text
 * handed in is checked as UTF-8 before it is stored, and length limits are applied in UTF-16
 * units.
 */
#include "runtime/host/edit_text.h"

#include <algorithm>
#include <vector>

#include "runtime/core/util/text_codec.h"
#include "runtime/render/text/text_layout.h"

namespace vorel {

namespace {

// Byte offsets where user-perceived characters begin, plus the end.
std::vector<size_t> composedByteBoundaries(std::string_view text) {
  std::vector<uint32_t> codepoints;
  std::vector<size_t> offsets;
  if (!decodeUtf8(text, &codepoints, &offsets)) return {0, text.size()};
  std::vector<size_t> sequences = composedSequenceBoundaries(codepoints);
  std::vector<size_t> bytes;
  bytes.reserve(sequences.size());
  // The boundaries are code point indexes; offsets turns them into byte positions, and an index
  // past the last code point means the end of the text.
  for (size_t index : sequences) bytes.push_back(index < offsets.size() ? offsets[index] : text.size());
  return bytes;
}

bool isUtf8(std::string_view text) {
  std::vector<uint32_t> codepoints;
  return decodeUtf8(text, &codepoints);
}

}  // namespace

size_t utf16Length(std::string_view utf8) { return utf8ToUtf16String(utf8).size(); }

std::string cutToUtf16Length(std::string_view utf8, int64_t limit) {
  if (limit < 0) return std::string(utf8);
  std::u16string units = utf8ToUtf16String(utf8);
  if (static_cast<uint64_t>(limit) >= units.size()) return std::string(utf8);
  return utf16ToUtf8(cutAtComposedCharacter(units, static_cast<size_t>(limit)));
}

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skips the LF of a CR LF pair so that the pair gives one space; LF followed by CR gives
      // two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

void EditText::setText(std::string_view text) {
  text_ = isUtf8(text) ? std::string(text) : std::string();
  caret_ = text_.size();
  composition_.clear();
  compositionCaret_ = 0;
}

std::string EditText::displayText() const {
  if (composition_.empty()) return text_;
  std::string shown = text_.substr(0, caret_);
  shown += composition_;
  shown.append(text_, caret_, std::string::npos);
  return shown;
}

// With "abcd", the caret at 2 and a composition "xy" whose cursor is 1, the shown text is "abxycd"
// and this gives 3.
size_t EditText::displayCaret() const { return caret_ + compositionCaret_; }

bool EditText::insertText(std::string_view text) {
  if (!isUtf8(text)) return false;
  // The composition was never part of text_, so clearing it is enough for the typed text to take
  // its place.
  composition_.clear();
  compositionCaret_ = 0;
  text_.insert(caret_, text);
  caret_ += text.size();
  return true;
}

void EditText::setComposition(std::string_view text, int32_t cursor) {
  if (!isUtf8(text)) text = std::string_view();
  composition_ = std::string(text);
  // The cursor counts characters; walk that many code points.
  size_t bytes = 0;
  for (int32_t i = 0; i < cursor && bytes < composition_.size(); ++i) {
    // Steps over the lead byte, then its continuation bytes (10xxxxxx): in "éa" with a two-byte
    // "é", a cursor of 1 ends at byte 2. A cursor beyond the last character stops at the end.
    ++bytes;
    while (bytes < composition_.size() && (static_cast<uint8_t>(composition_[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  compositionCaret_ = cursor <= 0 ? 0 : bytes;
}

size_t EditText::previousBoundary(size_t offset) const {
  std::vector<size_t> bounds = composedByteBoundaries(text_);
  size_t previous = 0;
  for (size_t b : bounds) {
    if (b >= offset) break;
    previous = b;
  }
  return previous;
}

size_t EditText::nextBoundary(size_t offset) const {
  std::vector<size_t> bounds = composedByteBoundaries(text_);
  for (size_t b : bounds)
    if (b > offset) return b;
  return text_.size();
}

bool EditText::deleteBackward() {
  // Refused during a composition, which is shown at caret_ and would shift with it.
  if (composing() || caret_ == 0) return false;
  size_t from = previousBoundary(caret_);
  text_.erase(from, caret_ - from);
  caret_ = from;
  return true;
}

bool EditText::deleteForward() {
  if (composing() || caret_ >= text_.size()) return false;
  size_t to = nextBoundary(caret_);
  text_.erase(caret_, to - caret_);
  return true;
}

bool EditText::moveLeft() {
  if (composing() || caret_ == 0) return false;
  caret_ = previousBoundary(caret_);
  return true;
}

bool EditText::moveRight() {
  if (composing() || caret_ >= text_.size()) return false;
  caret_ = nextBoundary(caret_);
  return true;
}

bool EditText::moveHome() {
  if (composing() || caret_ == 0) return false;
  caret_ = 0;
  return true;
}

std::vector<size_t> EditText::caretStops() const {
  std::vector<size_t> stops = composedByteBoundaries(text_);
  // setCaret() searches this list by bisection, so it has to stay sorted; empty text gives the
  // single stop 0.
  if (stops.empty() || stops.front() != 0) stops.insert(stops.begin(), 0);
  if (stops.back() != text_.size()) stops.push_back(text_.size());
  return stops;
}

bool EditText::setCaret(size_t offset) {
  if (composing()) return false;
  std::vector<size_t> stops = caretStops();
  if (!std::binary_search(stops.begin(), stops.end(), offset)) return false;
  caret_ = offset;
  return true;
}

bool EditText::moveEnd() {
  if (composing() || caret_ == text_.size()) return false;
  caret_ = text_.size();
  return true;
}

std::string EditText::applyLengthCut(int64_t limit) {
  std::string shown = displayText();
  std::string cut = cutToUtf16Length(shown, limit);
  // Without a composition the shown text equals text_, so the cut can be stored as it is; storing
  // it during one would commit unfinished input.
  if (cut.size() != shown.size() && !composing()) {
    text_ = cut;
    caret_ = std::min(caret_, text_.size());
  }
  return cut;
}

}  // namespace vorel
