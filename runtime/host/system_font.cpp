/*
 * Measures, wraps and draws text in one font and fills rectangles, writing straight into an
 * overlay image's pixels on the CPU. Each text function looks the font up again through systemFont
 * and holds it for the length of the call; without a usable font, measuring gives 0 and drawing
 * does nothing. Pixels are premultiplied, four bytes each, in rows without padding, and both
 * drawing functions clip to the image before they call blend.
 */
#include "runtime/host/system_font.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/text_wrap.h"
#include "runtime/host/bitmap_font.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_raster.h"

namespace vorel {

namespace {

constexpr const char* kSystemFamily = "sans-serif";

// Held while in use: the font cache may drop the font on its next look-up.
FontHold systemFont(FontStore& fonts, float size) {
  // The negated comparison also turns NaN away, so neither NaN nor infinity ever becomes a cache
  // key.
  if (!(size > 0) || !std::isfinite(size)) return FontHold();
  FontKey key;
  key.size = size;
  key.family = kSystemFamily;
  CachedFont* cached = fonts.cache.find(key);
  if (!cached || !cached->face.valid()) return FontHold();
  return FontHold(cached);
}

// Source-over of one premultiplied pixel.
void blend(uint8_t* dst, const uint8_t* src) {
  // Adding 127 rounds the division to nearest: source alpha 128 over a channel of 200 keeps (200 *
  // 127 + 127) / 255 = 100. The sum fits a byte only because a premultiplied colour never exceeds
  // its alpha.
  unsigned inverse = 255 - src[3];
  for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(src[c] + (dst[c] * inverse + 127) / 255);
}

}  // namespace

float systemFontLineHeight(FontStore& fonts, float size) {
  FontHold font = systemFont(fonts, size);
  return font ? font->face.ascent + font->face.descent : 0;
}

float systemFontTextWidth(FontStore& fonts, std::string_view text, float size) {
  FontHold font = systemFont(fonts, size);
  return font && !text.empty() ? measureTextWidth(font->face, text) : 0;
}

std::vector<std::string> wrapSystemFontText(FontStore& fonts, std::string_view text, float size, float maxWidth) {
  FontHold font = systemFont(fonts, size);
  return wrapTextLines(text, maxWidth, [&font](std::string_view piece) -> double {
    return font && !piece.empty() ? measureTextWidth(font->face, piece) : 0;
  });
}

void drawSystemFontLine(FontStore& fonts, OverlayImage& image, float x, float y, std::string_view text, float size,
                        uint32_t rgb) {
  if (text.empty()) return;
  FontHold font = systemFont(fonts, size);
  if (!font) return;
  const FontFace& face = font->face;
  TextBitmap bitmap;
  rasterizeText(font->face, text, rgb & 0xFFFFFF, false, bitmap);
  if (bitmap.width <= 0 || bitmap.height <= 0 || !bitmap.pixels) return;
  // The bitmap's baseline lies `baseline` rows down; the line box's top
  // lies `ascent` above the baseline.
  int left = static_cast<int>(std::lround(x));
  // With y = 10, an ascent of 12 and a baseline of 15 the top is 7: a bitmap may start above its
  // line box.
  int top = static_cast<int>(std::lround(y + face.ascent - bitmap.baseline));
  for (int row = 0; row < bitmap.height; ++row) {
    int ty = top + row;
    if (ty < 0 || ty >= image.height) continue;
    for (int col = 0; col < bitmap.width; ++col) {
      int tx = left + col;
      if (tx < 0 || tx >= image.width) continue;
      const uint8_t* src = bitmap.pixels + (static_cast<size_t>(row) * bitmap.width + col) * 4;
      if (src[3] == 0) continue;
      blend(image.pixels.data() + (static_cast<size_t>(ty) * image.width + tx) * 4, src);
    }
  }
}

void fillOverlayRect(OverlayImage& image, float x, float y, float width, float height, uint32_t rgba) {
  // The edges are rounded, not the width, so rectangles that share an edge neither overlap nor
  // leave a gap.
  int x0 = std::max(0, static_cast<int>(std::lround(x)));
  int y0 = std::max(0, static_cast<int>(std::lround(y)));
  int x1 = std::min(image.width, static_cast<int>(std::lround(x + width)));
  int y1 = std::min(image.height, static_cast<int>(std::lround(y + height)));
  unsigned a = rgba & 255;
  // Premultiplied as blend expects: 0xFF000080 becomes (128, 0, 0, 128).
  const uint8_t src[4] = {static_cast<uint8_t>(((rgba >> 24) & 255) * a / 255),
                          static_cast<uint8_t>(((rgba >> 16) & 255) * a / 255),
                          static_cast<uint8_t>(((rgba >> 8) & 255) * a / 255), static_cast<uint8_t>(a)};
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) blend(image.pixels.data() + (static_cast<size_t>(py) * image.width + px) * 4, src);
}

}  // namespace vorel
