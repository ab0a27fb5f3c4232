#include "rt2/render/text/text_raster.h"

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
#include "rt2/render/text/font_face.h"
#include "rt2/render/text/text_layout.h"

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

// Loads one glyph's outline, emboldened when the face asks for it, scaled
// to the face's size (slanted when italic comes from an upright face) and
// moved to (penX, penY) in
// 26.6 pixels of a y-up space.
FT_Glyph loadPlacedGlyph(const PlacedGlyph& placed, const FontFace& face, FT_Pos penX, FT_Pos penY) {
  FT_Face ftFace = placed.face->data->ftFace;
  if (FT_Load_Glyph(ftFace, placed.glyph, FT_LOAD_NO_SCALE) != 0) return nullptr;
  if (ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(ftFace->glyph, &glyph) != 0 || !glyph) return nullptr;
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  unsigned unitsPerEm = placed.face->data->unitsPerEm;
  if (placed.face->syntheticBold) {
    FT_Pos strength = static_cast<FT_Pos>(unitsPerEm / 24);
    FT_Outline_EmboldenXY(outline, strength, strength);
  }
  double scale = std::fabs(static_cast<double>(face.size)) * 64.0 / unitsPerEm;
  FT_Matrix matrix;
  matrix.xx = static_cast<FT_Fixed>(std::lround(scale * 65536.0));
  matrix.xy = placed.face->syntheticItalic ? static_cast<FT_Fixed>(std::lround(scale * kItalicShear * 65536.0)) : 0;
  matrix.yx = 0;
  matrix.yy = matrix.xx;
  FT_Outline_Transform(outline, &matrix);
  FT_Outline_Translate(outline, penX, penY);
  return glyph;
}

}  // namespace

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

TextBitmap& sharedTextBitmap() {
  static TextBitmap bitmap;
  return bitmap;
}

void rasterizeTextCoverage(FontFace& face, std::string_view text, bool stroke, TextCoverage& coverage) {
  coverage.width = coverage.height = 0;
  coverage.baseline = 0;
  coverage.mask.clear();
  if (text.empty()) return;
  TextLine line = layoutTextLine(face, text);
  if (!line.valid || line.glyphs.empty()) return;

  float s = std::max(0.0f, face.strokeWidth);
  float top = std::max(line.ascent, 0.0f);
  double fullWidth = std::ceil(static_cast<double>(line.width) + s);
  double fullHeight = std::ceil(static_cast<double>(top) + line.descent + s);
  if (!(fullWidth >= 1) || !(fullHeight >= 1)) return;
  if (fullWidth > kMaxTextBitmapWidth || fullHeight > kMaxTextBitmapSide ||
      fullWidth * fullHeight > static_cast<double>(kMaxTextBitmapPixels)) {
    logMessage(LOG_WARNING, "Text of %.0f x %.0f pixels is too large to draw", fullWidth, fullHeight);
    return;
  }
  int width = static_cast<int>(fullWidth);
  int height = static_cast<int>(fullHeight);
  float baseline = top + s / 2;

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

  double originX = s / 2.0;
  double originY = height - static_cast<double>(baseline);  // the baseline in y-up rows
  for (const PlacedGlyph& placed : line.glyphs) {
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
}

void rasterizeText(FontFace& face, std::string_view text, uint32_t colour, bool stroke, TextBitmap& bitmap) {
  bitmap.resize(0, 0);
  bitmap.baseline = 0;
  TextCoverage coverage;
  rasterizeTextCoverage(face, text, stroke, coverage);
  const int width = coverage.width;
  const int height = coverage.height;
  if (width <= 0 || height <= 0 || !bitmap.resize(width, height)) return;
  bitmap.baseline = coverage.baseline;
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
}

}  // namespace vorel
