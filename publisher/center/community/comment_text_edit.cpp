/*
 * Edits UTF-8 text held by the caller, together with a selection counted in bytes. Insert and
 * delete first pass the selection through clampSelection, so a stale or misplaced one cannot cut a
 * code point. Delete then removes the selection, or asks ICU where the character before the cursor
 * starts.
 */
#include "publisher/center/community/comment_text_edit.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

#include "platform/foundation/log.h"

namespace vorel::publisher {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The nearest code point start at or before offset.
size_t codePointStart(const std::string& text, size_t offset) {
  // Also keeps the loop below from reading past the end.
  if (offset >= text.size()) return text.size();
  while (offset > 0 && isContinuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

// The code point before offset: what a delete removes when ICU cannot
// start, so that it still never splits one.
size_t previousCodePointStart(const std::string& text, size_t offset) {
  if (offset == 0) return 0;
  return codePointStart(text, offset - 1);
}

}  // namespace

TextSelection clampSelection(const std::string& text, TextSelection selection) {
  size_t start = codePointStart(text, std::min(selection.location, text.size()));
  // The length is capped before the addition so that a huge one does not wrap. For 5 bytes of
  // text, location 2 and the largest length, 2 + 5 = 7 is cut to 5, giving length 3.
  size_t end = codePointStart(text, std::min(selection.location + std::min(selection.length, text.size()), text.size()));
  if (end < start) end = start;
  return {start, end - start};
}

void insertAtSelection(std::string& text, TextSelection& selection, const std::string& inserted) {
  // Needed before the replace, which throws when the location is past the end.
  selection = clampSelection(text, selection);
  text.replace(selection.location, selection.length, inserted);
  selection = {selection.location + inserted.size(), 0};
}

size_t previousCharacterStart(const std::string& text, size_t offset) {
  offset = codePointStart(text, std::min(offset, text.size()));
  if (offset == 0) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // The fallback is set first, so any ICU failure below still leaves a valid answer, one code
  // point back.
  size_t start = previousCodePointStart(text, offset);
  if (U_SUCCESS(status) && characters) {
    characters->setText(utext, status);
    if (U_SUCCESS(status)) {
      // UTF-8 text: ICU's native offsets are byte offsets.
      int32_t before = characters->preceding(static_cast<int32_t>(offset));
      if (before != icu::BreakIterator::DONE) start = static_cast<size_t>(before);
    }
  }
  if (U_FAILURE(status)) logMessage(LOG_WARNING, "comment text: no character breaks (%s)", u_errorName(status));
  utext_close(utext);
  return start;
}

bool deleteBackward(std::string& text, TextSelection& selection) {
  selection = clampSelection(text, selection);
  if (selection.length > 0) {
    text.erase(selection.location, selection.length);
    selection.length = 0;
    return true;
  }
  if (selection.location == 0) return false;
  size_t start = previousCharacterStart(text, selection.location);
  // For "a", "e" and a two-byte combining accent, the cursor is at 4 and start is 1: three bytes
  // go and the cursor lands at 1.
  text.erase(start, selection.location - start);
  selection = {start, 0};
  return true;
}

}  // namespace vorel::publisher
