#pragma once
// Rasterising one line of text: its coverage (one byte per pixel, which the
// canvas's text atlas keeps and colours as it draws), or an RGBA bitmap in
// one colour.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorel {

class FontFace;
struct PlacedGlyph;

// Bounds of a text bitmap: a line may be long (it is drawn in tiles that
// fit the GL texture size), but taller texts, or ones of more pixels than
// a square of the largest side, are not drawn (a WARNING says so) rather
// than allocating without bound.
constexpr int kMaxTextBitmapSide = 8192;
constexpr int kMaxTextBitmapWidth = 1 << 20;
constexpr int64_t kMaxTextBitmapPixels = static_cast<int64_t>(kMaxTextBitmapSide) * kMaxTextBitmapSide;

// A text's pixels. The block only grows; the bitmap frees it.
struct TextBitmap {
  TextBitmap() = default;
  ~TextBitmap() { free(); }
  TextBitmap(const TextBitmap&) = delete;
  TextBitmap& operator=(const TextBitmap&) = delete;

  uint8_t* pixels = nullptr;  // RGBA, 8 bits per channel, premultiplied, top row first
  uint64_t capacity = 0;      // bytes
  int width = 0;
  int height = 0;
  float baseline = 0;  // rows from the top down to the baseline
  float originX = 0;   // columns from the left edge to where the line starts
  float advance = 0;   // the line's advance, in pixels

  // Sets the size; reallocates only when w * h * 4 exceeds the capacity.
  // False (and a 0 x 0 bitmap) when the block cannot be had.
  bool resize(int w, int h);
  void free();
};

// The italic slant: tan 10 degrees, leaning glyphs to the right.
constexpr float kItalicShear = 0.17632698f;

// A text's coverage: one byte per pixel, top row first.
struct TextCoverage {
  std::vector<uint8_t> mask;
  int width = 0;
  int height = 0;
  float baseline = 0;  // rows from the top down to the baseline (a whole number)
  float originX = 0;   // columns from the left edge to where the line starts
  float advance = 0;   // the line's advance, in pixels
  // The colour glyphs (emoji) of the line, premultiplied RGBA of the same
  // size as the mask, which leaves them out; empty when the line has none.
  std::vector<uint8_t> colour;
};

// The text in the face: filled, or stroked with the face's stroke width
// and round caps and joins. The line starts s / 2 + offsetX from the left
// edge (offsetX, in [0, 1), is the pen's fraction of a pixel where the
// text lands on the canvas, rendered into the pixels so the quad can sit
// on whole pixels), its baseline ceil(ascent + s / 2) rows down; the
// coverage is ceil(advance + s + offsetX) wide and reaches s / 2 below the
// descent. An empty or malformed text, or one too large to draw, leaves
// it 0 x 0.
void rasterizeTextCoverage(FontFace& face, std::string_view text, bool stroke, TextCoverage& coverage,
                           float offsetX = 0);

// Where one glyph of a laid out line inks, in whole pixels around its own
// origin (y up), loaded as drawing loads it: the outline's box rounded out,
// or a colour glyph's bitmap at the face's size. False when it inks nothing.
struct GlyphInkBox {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
};
bool glyphInkBox(const PlacedGlyph& placed, const FontFace& face, GlyphInkBox* box);

// The same into the bitmap, in the colour 0x00RRGGBB at full alpha.
void rasterizeText(FontFace& face, std::string_view text, uint32_t colour, bool stroke, TextBitmap& bitmap);

}  // namespace vorel
