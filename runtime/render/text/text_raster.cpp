#include "runtime/render/text/text_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "platform/foundation/log.h"
#include "runtime/render/text/font_face.h"
#include "runtime/render/text/text_layout.h"

namespace vorel {

namespace {

// Coverage accumulated over all glyphs, one byte per pixel, row 0 at the
// top; glyphs that overlap combine like paint laid over paint.
struct CoverageTarget {
  std::vector<uint8_t> mask;
  int width = 0;
  int height = 0;
  long xOffset = 0;  // the column of the mask where the outline's x = 0 falls
};

// FreeType's rasteriser works with coordinates of up to about 32,000
// pixels, and a line of a few thousand characters is longer: each glyph is
// rasterised near x = 0 and its spans are moved to its place in the mask.
constexpr long kGlyphReach = 16384;

void drawSpans(int y, int count, const FT_Span* spans, void* user) {
  auto* target = static_cast<CoverageTarget*>(user);
  int row = target->height - 1 - y;  // the rasteriser counts rows upwards
  if (row < 0 || row >= target->height) return;
  uint8_t* line = target->mask.data() + static_cast<size_t>(row) * target->width;
  for (int s = 0; s < count; ++s) {
    long x0 = std::max<long>(spans[s].x + target->xOffset, 0);
    long x1 = std::min<long>(spans[s].x + spans[s].len + target->xOffset, target->width);
    unsigned coverage = spans[s].coverage;
    for (long x = x0; x < x1; ++x) {
      unsigned have = line[x];
      line[x] = static_cast<uint8_t>(have + coverage - (have * coverage + 127) / 255);
    }
  }
}

void renderOutline(FT_Outline* outline, CoverageTarget* target) {
  FT_Raster_Params params{};
  params.source = outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = drawSpans;
  params.user = target;
  params.clip_box.xMin = std::max(-target->xOffset, -kGlyphReach);
  params.clip_box.yMin = 0;
  params.clip_box.xMax = std::min(target->width - target->xOffset, kGlyphReach);
  params.clip_box.yMax = target->height;
  FT_Outline_Render(freeTypeLibrary(), outline, &params);
}

// Sizes at which glyphs are hinted; outside them (tiny or huge text) they
// are scaled from the font's units unhinted.
constexpr double kMinHintedSize = 2;
constexpr double kMaxHintedSize = 1000;

// Loads one glyph's outline at the face's size, emboldened when the face
// asks for it (slanted when italic comes from an upright face), moved to
// (penX, penY) in 26.6 pixels of a y-up space. As the browser does with
// the stock "slight" hinting, outlines are hinted lightly: snapped to
// whole pixels up and down (crisp baselines, x-heights and cap heights),
// left as they are across.
FT_Glyph loadPlacedGlyph(const PlacedGlyph& placed, const FontFace& face, FT_Pos penX, FT_Pos penY) {
  FaceData& data = *placed.face->data;
  FT_Face ftFace = data.ftFace;
  const double size = std::fabs(static_cast<double>(face.size));
  const bool hinted = size >= kMinHintedSize && size <= kMaxHintedSize;
  if (hinted) {
    const FT_F26Dot6 wanted = static_cast<FT_F26Dot6>(std::lround(size * 64.0));
    if (data.hintedSize != wanted) {
      if (FT_Set_Char_Size(ftFace, 0, wanted, 0, 0) != 0) return nullptr;
      data.hintedSize = wanted;
    }
  }
  const FT_Int32 flags = hinted ? (FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) : FT_LOAD_NO_SCALE;
  if (FT_Load_Glyph(ftFace, placed.glyph, flags) != 0) return nullptr;
  if (ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(ftFace->glyph, &glyph) != 0 || !glyph) return nullptr;
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  const double unitsPerEm = data.unitsPerEm;
  // Font units to 26.6 pixels (unhinted), or 1 (hinted outlines are in pixels already).
  const double scale = hinted ? 1.0 : size * 64.0 / unitsPerEm;
  if (placed.face->syntheticBold) {
    const double strength = hinted ? size * 64.0 / 24.0 : unitsPerEm / 24.0;
    FT_Outline_EmboldenXY(outline, static_cast<FT_Pos>(strength), static_cast<FT_Pos>(strength));
  }
  FT_Matrix matrix;
  matrix.xx = static_cast<FT_Fixed>(std::lround(scale * 65536.0));
  matrix.xy = placed.face->syntheticItalic ? static_cast<FT_Fixed>(std::lround(scale * kItalicShear * 65536.0)) : 0;
  matrix.yx = 0;
  matrix.yy = matrix.xx;
  FT_Outline_Transform(outline, &matrix);
  FT_Outline_Translate(outline, penX, penY);
  return glyph;
}

// Lays one colour glyph's bitmap (premultiplied BGRA at the face's strike
// size) into the RGBA layer, scaled to the face's size with its left edge
// `left` columns and its top `top` rows into the raster: averaged over
// each target pixel when shrinking, interpolated when growing.
void drawColourGlyph(const PlacedGlyph& placed, const FontFace& face, double left, double top,
                     std::vector<uint8_t>& layer, int width, int height) {
  const FaceData& data = *placed.face->data;
  FT_Face ftFace = data.ftFace;
  if (FT_Select_Size(ftFace, data.colourStrike) != 0) return;  // colour faces are never hinted
  if (FT_Load_Glyph(ftFace, placed.glyph, FT_LOAD_COLOR) != 0) return;
  const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0) return;
  const double k = std::fabs(static_cast<double>(face.size)) / data.strikePixels;
  if (!(k > 0) || !std::isfinite(k)) return;
  const double x0 = left + ftFace->glyph->bitmap_left * k;
  const double y0 = top - ftFace->glyph->bitmap_top * k;
  const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
  const int dx0 = std::max(0, static_cast<int>(std::floor(x0)));
  const int dy0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int dx1 = std::min(width, static_cast<int>(std::ceil(x0 + sw * k)));
  const int dy1 = std::min(height, static_cast<int>(std::ceil(y0 + sh * k)));
  auto source = [&](int x, int y) { return bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch + x * 4; };
  for (int dy = dy0; dy < dy1; ++dy) {
    for (int dx = dx0; dx < dx1; ++dx) {
      double sum[4] = {0, 0, 0, 0};
      double weight = 0;
      // The source pixels whose centres fall in this target pixel (at least
      // the nearest one).
      int sx0 = static_cast<int>(std::ceil((dx - x0) / k - 0.5));
      int sx1 = static_cast<int>(std::ceil((dx + 1 - x0) / k - 0.5));
      int sy0 = static_cast<int>(std::ceil((dy - y0) / k - 0.5));
      int sy1 = static_cast<int>(std::ceil((dy + 1 - y0) / k - 0.5));
      if (sx1 <= sx0) sx1 = sx0 + 1;
      if (sy1 <= sy0) sy1 = sy0 + 1;
      for (int sy = std::max(0, sy0); sy < std::min(sh, sy1); ++sy) {
        for (int sx = std::max(0, sx0); sx < std::min(sw, sx1); ++sx) {
          const uint8_t* p = source(sx, sy);
          sum[0] += p[2];
          sum[1] += p[1];
          sum[2] += p[0];
          sum[3] += p[3];
          weight += 1;
        }
      }
      if (weight == 0) continue;
      // Pixels the bitmap covers only in part count for that part.
      const double cover = (std::min(dx + 1.0, x0 + sw * k) - std::max<double>(dx, x0)) *
                           (std::min(dy + 1.0, y0 + sh * k) - std::max<double>(dy, y0));
      const double scale = std::clamp(cover, 0.0, 1.0) / weight;
      uint8_t* out = layer.data() + (static_cast<size_t>(dy) * width + dx) * 4;
      const double a = sum[3] * scale;
      for (int c = 0; c < 4; ++c) {
        // Over what an earlier glyph left there.
        double value = sum[c] * scale + out[c] * (1.0 - a / 255.0);
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      }
    }
  }
}

}  // namespace

bool glyphInkBox(const PlacedGlyph& placed, const FontFace& face, GlyphInkBox* box) {
  const FaceData& data = *placed.face->data;
  double left, bottom, right, top;
  if (data.colourBitmaps()) {
    FT_Face ftFace = data.ftFace;
    if (FT_Select_Size(ftFace, data.colourStrike) != 0) return false;
    if (FT_Load_Glyph(ftFace, placed.glyph, FT_LOAD_COLOR) != 0) return false;
    const FT_GlyphSlot slot = ftFace->glyph;
    const double k = std::fabs(static_cast<double>(face.size)) / data.strikePixels;
    if (!(k > 0) || !std::isfinite(k)) return false;
    left = slot->bitmap_left * k;
    top = slot->bitmap_top * k;
    right = left + slot->bitmap.width * k;
    bottom = top - slot->bitmap.rows * k;
  } else {
    FT_Glyph glyph = loadPlacedGlyph(placed, face, 0, 0);
    if (!glyph) return false;
    FT_BBox cbox;
    FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &cbox);
    FT_Done_Glyph(glyph);
    left = cbox.xMin / 64.0;
    bottom = cbox.yMin / 64.0;
    right = cbox.xMax / 64.0;
    top = cbox.yMax / 64.0;
  }
  if (!(right > left && top > bottom)) return false;
  // Pixels as a rasteriser covers them; bounded, for absurd font sizes.
  auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  box->left = whole(std::floor(left));
  box->bottom = whole(std::floor(bottom));
  box->right = whole(std::ceil(right));
  box->top = whole(std::ceil(top));
  return true;
}

bool TextBitmap::resize(int w, int h) {
  if (w < 0 || h < 0) w = h = 0;
  uint64_t need = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (need > capacity) {
    auto* grown = static_cast<uint8_t*>(std::realloc(pixels, need));
    if (!grown) {
      width = height = 0;
      return false;
    }
    pixels = grown;
    capacity = need;
  }
  width = w;
  height = h;
  return true;
}

void TextBitmap::free() {
  std::free(pixels);
  pixels = nullptr;
  capacity = 0;
  width = height = 0;
  baseline = 0;
}

void rasterizeTextCoverage(FontFace& face, std::string_view text, bool stroke, TextCoverage& coverage,
                           float offsetX) {
  coverage.width = coverage.height = 0;
  coverage.baseline = coverage.originX = coverage.advance = 0;
  coverage.mask.clear();
  coverage.colour.clear();
  if (text.empty()) return;
  TextLine line = layoutTextLine(face, text);
  if (!line.valid || line.glyphs.empty()) return;

  float s = std::max(0.0f, face.strokeWidth);
  if (!(offsetX >= 0.0f && offsetX < 1.0f)) offsetX = 0;
  float top = std::max(line.ascent, 0.0f);
  // A whole row for the baseline: the quad then puts it on a whole pixel.
  double baselineRow = std::ceil(static_cast<double>(top) + s / 2.0);
  double fullWidth = std::ceil(static_cast<double>(line.width) + s + offsetX);
  double fullHeight = baselineRow + std::ceil(static_cast<double>(line.descent) + s / 2.0);
  if (!(fullWidth >= 1) || !(fullHeight >= 1)) return;
  if (fullWidth > kMaxTextBitmapWidth || fullHeight > kMaxTextBitmapSide ||
      fullWidth * fullHeight > static_cast<double>(kMaxTextBitmapPixels)) {
    logMessage(LOG_WARNING, "Text of %.0f x %.0f pixels is too large to draw", fullWidth, fullHeight);
    return;
  }
  int width = static_cast<int>(fullWidth);
  int height = static_cast<int>(fullHeight);
  float baseline = static_cast<float>(baselineRow);

  CoverageTarget target;
  target.width = width;
  target.height = height;
  target.mask.swap(coverage.mask);  // reuses the caller's block
  target.mask.assign(static_cast<size_t>(width) * height, 0);

  FT_Stroker stroker = nullptr;
  if (stroke) {
    if (FT_Stroker_New(freeTypeLibrary(), &stroker) != 0) stroker = nullptr;
    if (stroker) {
      // A zero width still draws the thinnest visible outline.
      double radius = std::max(0.5, s / 2.0);
      FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(radius * 64.0)), FT_STROKER_LINECAP_ROUND,
                     FT_STROKER_LINEJOIN_ROUND, 0);
    }
  }

  double originX = s / 2.0 + offsetX;
  double originY = height - static_cast<double>(baseline);  // the baseline in y-up rows
  std::vector<uint8_t> colour;
  for (const PlacedGlyph& placed : line.glyphs) {
    if (placed.face->data->colourBitmaps()) {
      if (colour.empty()) colour.assign(static_cast<size_t>(width) * height * 4, 0);
      drawColourGlyph(placed, face, originX + placed.x, static_cast<double>(baseline) - placed.y, colour, width,
                      height);
      continue;
    }
    FT_Pos penX = static_cast<FT_Pos>(std::lround((originX + placed.x) * 64.0));
    FT_Pos penY = static_cast<FT_Pos>(std::lround((originY + placed.y) * 64.0));
    // Whole pixels of the pen go to the mask's offset, the fraction stays.
    target.xOffset = static_cast<long>(penX >= 0 ? penX / 64 : -((-penX + 63) / 64));
    FT_Glyph glyph = loadPlacedGlyph(placed, face, penX - static_cast<FT_Pos>(target.xOffset) * 64, penY);
    if (!glyph) continue;
    if (stroke) {
      if (stroker && FT_Glyph_Stroke(&glyph, stroker, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        renderOutline(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &target);
      }
    } else {
      renderOutline(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &target);
    }
    FT_Done_Glyph(glyph);
  }
  if (stroker) FT_Stroker_Done(stroker);
  coverage.mask.swap(target.mask);
  coverage.width = width;
  coverage.height = height;
  coverage.baseline = baseline;
  coverage.originX = static_cast<float>(originX);
  coverage.advance = line.width;
  coverage.colour.swap(colour);
}

void rasterizeText(FontFace& face, std::string_view text, uint32_t colour, bool stroke, TextBitmap& bitmap) {
  bitmap.resize(0, 0);
  bitmap.baseline = bitmap.originX = bitmap.advance = 0;
  TextCoverage coverage;
  rasterizeTextCoverage(face, text, stroke, coverage);
  const int width = coverage.width;
  const int height = coverage.height;
  if (width <= 0 || height <= 0 || !bitmap.resize(width, height)) return;
  bitmap.baseline = coverage.baseline;
  bitmap.originX = coverage.originX;
  bitmap.advance = coverage.advance;
  std::memset(bitmap.pixels, 0, static_cast<size_t>(width) * height * 4);

  unsigned red = (colour >> 16) & 0xFF;
  unsigned green = (colour >> 8) & 0xFF;
  unsigned blue = colour & 0xFF;
  const uint8_t* mask = coverage.mask.data();
  uint8_t* out = bitmap.pixels;
  size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i, out += 4) {
    unsigned a = mask[i];
    if (a == 0) continue;
    out[0] = static_cast<uint8_t>((red * a + 127) / 255);
    out[1] = static_cast<uint8_t>((green * a + 127) / 255);
    out[2] = static_cast<uint8_t>((blue * a + 127) / 255);
    out[3] = static_cast<uint8_t>(a);
  }
  if (coverage.colour.empty()) return;
  const uint8_t* layer = coverage.colour.data();
  out = bitmap.pixels;
  for (size_t i = 0; i < count * 4; i += 4) {
    unsigned a = layer[i + 3];
    if (a == 0) continue;
    for (int c = 0; c < 4; ++c) out[i + c] = static_cast<uint8_t>(layer[i + c] + (out[i + c] * (255 - a) + 127) / 255);
  }
}

}  // namespace vorel
