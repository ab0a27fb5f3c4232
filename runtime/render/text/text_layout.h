#pragma once
// One line of text shaped with HarfBuzz: the text is split into runs by the
// face that has each character (the primary face, else a fallback) and by
// its bidirectional level (a left-to-right line: right-to-left words and
// the numbers among them), each run is shaped on its own in its direction
// and the runs are placed in the order the levels give.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/text/font_face.h"

namespace vorel {

struct PlacedGlyph {
  const SizedFace* face = nullptr;
  uint32_t glyph = 0;
  float x = 0;  // pen position plus offset, pixels from the line start
  float y = 0;  // offset above the baseline
};

struct TextLine {
  bool valid = false;  // false when the text is not UTF-8
  float width = 0;     // the summed advances
  float ascent = 0;    // the largest of the faces used (the primary's at least)
  float descent = 0;
  std::vector<PlacedGlyph> glyphs;
};

// Decodes UTF-8; false on a malformed sequence (overlong forms, surrogates
// and values beyond U+10FFFF included).
bool decodeUtf8(std::string_view text, std::vector<uint32_t>* codepoints,
                std::vector<size_t>* byteOffsets = nullptr);

TextLine layoutTextLine(FontFace& face, std::string_view text);

// The advance width of the text; 0 for text that is not UTF-8.
float measureTextWidth(FontFace& face, std::string_view text);

// The same width, kept for texts measured before in the same face: games
// measure the same labels every frame, and each measure shapes the text.
// Bounded: texts up to kKeptWidthTextMax bytes, at most kKeptWidthsMax of
// them (all are dropped when that is reached). The keys name faces by
// their serial numbers, so the widths go with the font cache that numbers
// them and are emptied when it is (clear).
class KeptTextWidths {
 public:
  KeptTextWidths();
  ~KeptTextWidths();
  KeptTextWidths(const KeptTextWidths&) = delete;
  KeptTextWidths& operator=(const KeptTextWidths&) = delete;
  float width(FontFace& face, std::string_view text);
  void clear();
  size_t size() const;

 private:
  struct Table;
  std::unique_ptr<Table> table_;
};
constexpr size_t kKeptWidthsMax = 1024;
constexpr size_t kKeptWidthTextMax = 256;

// Boundaries of composed character sequences (a base character with its
// combining marks, joiners, variation selectors, emoji modifiers and tags,
// and pairs of regional indicators) as indices into the code points; the
// list starts with 0 and ends with the count.
std::vector<size_t> composedSequenceBoundaries(const std::vector<uint32_t>& codepoints);

}  // namespace vorel
