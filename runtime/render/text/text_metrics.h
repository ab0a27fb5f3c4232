#pragma once
// What measureText answers of a text in a face: its advance, where its ink
// lies and the face's box, measured from the point the text is drawn at
// (its alignment and baseline shift them as they shift the drawing).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorel {

class FontFace;

struct TextMetrics {
  float width = 0;        // the summed advances
  float inkLeft = 0;      // from the alignment point leftwards to the ink's left edge
  float inkRight = 0;     // from the alignment point rightwards to its right edge
  float inkAscent = 0;    // from the baseline up to the ink's top
  float inkDescent = 0;   // from the baseline down to its bottom
  float fontAscent = 0;   // the face's ascent above the baseline
  float fontDescent = 0;  // and descent below it
  float alphabeticBaseline = 0;  // each baseline's height above the one in use
  float hangingBaseline = 0;
  float ideographicBaseline = 0;
};
constexpr int kTextMetricsFields = 10;

// The advance and ink box of texts measured before in the same face, kept
// as KeptTextWidths keeps widths and bounded the same way: games measure
// the same labels every frame, and each measure shapes the text and loads
// its glyphs. Keyed by the faces' serial numbers: emptied with the font
// cache (clear).
class KeptTextInk {
 public:
  // The line's ink box in pixels, y down, from its start on the baseline.
  struct Line {
    bool valid = false;  // false for text that is not UTF-8
    float width = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
  };
  Line line(FontFace& face, std::string_view text);
  void clear();
  size_t size() const { return kept_.size(); }

 private:
  std::unordered_map<std::string, Line> kept_;
  std::string key_;  // the last key, its buffer reused
};

// How far the baseline `textBaseline` (TextBaseline) lies below the
// alphabetic one, in the face's pixels, as the browser places them: "top"
// at the em box's top, "hanging" at 80% of the whole-pixel ascent,
// "middle" half way up the em box, "ideographic" at the whole-pixel
// descent, "bottom" at the em box's bottom.
float textBaselineShift(const FontFace& face, int32_t textBaseline);

// The text in the face (at the font's size: a transform plays no part)
// with its alignment (TextAlign); all zero but the font box for text that
// is not UTF-8. Lines measured before come from `kept` when given.
TextMetrics measureTextMetrics(FontFace& face, std::string_view text, int32_t textAlign, int32_t textBaseline,
                               KeptTextInk* kept = nullptr);

// The fields in the order script reads them.
void textMetricsFields(const TextMetrics& metrics, float out[kTextMetricsFields]);

}  // namespace vorel
