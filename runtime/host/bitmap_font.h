#pragma once
// A tiny built-in 5 x 7 pixel font for the runtime's own overlays (the FPS
// board and its log panel): ASCII only, other characters print as '?'.
// Text is measured in points (a cell is 6 x 9 font pixels scaled to the
// text size) and drawn into RGBA pixel blocks at whole-pixel scales.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// Premultiplied RGBA pixels, top row first.
struct OverlayImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  void resize(int32_t w, int32_t h);
  // Fills with a straight colour 0xRRGGBBAA (stored premultiplied).
  void fill(uint32_t color);
  // 0xRRGGBBAA as stored (premultiplied); 0 outside.
  uint32_t pixel(int32_t x, int32_t y) const;
};

class BitmapFont {
 public:
  static constexpr int32_t kGlyphWidth = 5;
  static constexpr int32_t kGlyphHeight = 7;
  static constexpr int32_t kCellWidth = 6;
  static constexpr int32_t kCellHeight = 9;

  // Points of one character's advance and of one line at a text size.
  static float advance(float textSize) { return textSize * kCellWidth / kCellHeight; }
  static float lineHeight(float textSize) { return textSize; }
  // Lines of `text`: split at newlines (a final newline ends the last line
  // and adds none), words wrapped to maxWidth points (0: no wrapping), a
  // word longer than a line cut. UTF-8 sequences count as one character.
  static std::vector<std::string> layout(std::string_view text, float textSize, float maxWidth);
  // Characters of a line (UTF-8 sequences as one).
  static int32_t characterCount(std::string_view line);
  // Draws a line with its top-left at pixel (x, y), each font pixel
  // `scale` pixels wide, in an opaque straight colour 0xRRGGBBAA; clipped.
  static void drawLine(OverlayImage& image, int32_t x, int32_t y, std::string_view line, int32_t scale,
                       uint32_t color);
  // The 7 row masks of a character (bit 4 is the leftmost column).
  static const uint8_t* glyph(uint32_t character);
};

}  // namespace vorel
