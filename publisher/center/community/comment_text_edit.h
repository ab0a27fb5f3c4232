#pragma once
// Editing the comment bar's text at its selection: inserting an emoji and
// the emoji keyboard's delete key. Offsets are bytes of the UTF-8 text.
//
// Delete without a selection removes the whole user-perceived character
// before the cursor (ICU's grapheme clusters): a flag's two regional
// indicators, an emoji with its skin tone or its U+FE0F, a joined family,
// a letter with its accents. It never leaves half a character behind.

#include <cstddef>
#include <string>

namespace vorel::publisher {

struct TextSelection {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextSelection& other) const = default;
};

// Keeps the selection inside the text and on character boundaries.
TextSelection clampSelection(const std::string& text, TextSelection selection);
// Replaces the selection by the inserted text; the cursor goes after it.
void insertAtSelection(std::string& text, TextSelection& selection, const std::string& inserted);
// The delete key: the selection when there is one, else the character
// before the cursor. False (nothing changed) at the start with no selection.
bool deleteBackward(std::string& text, TextSelection& selection);
// Where the character that ends at offset begins (0 at the start).
size_t previousCharacterStart(const std::string& text, size_t offset);

}  // namespace vorel::publisher
