/*
 * Rewrites 8-bit pixels in memory by integer arithmetic: scaling colour by alpha and back,
 * reversing row order, and packing channels into 16-bit texels. The functions share no state and
 * can be called in any order. Only premultiplyAlpha allows for row padding; the others step
 * through their pixels or rows without gaps.
 */
#include "runtime/render/image/pixel_ops.h"

#include <algorithm>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/foundation/log.h"
#include "runtime/render/image/image_format.h"

namespace vorel {

void premultiplyAlpha(const uint8_t* source, uint8_t* destination, int width, int height,
                      int alignment) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  size_t stride = alignedRowBytes(size_t(width), 4, alignment);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + stride * size_t(y);
    uint8_t* d = destination + stride * size_t(y);
    for (int x = 0; x < width; ++x, s += 4, d += 4) {
      unsigned a = s[3];
      // Adding 1 to alpha lets a shift replace a division by 255 and keeps opaque pixels exact:
      // 200 at alpha 255 gives 200 * 256 >> 8 = 200, at alpha 128 it gives 100, and at alpha 0 it
      // gives 0.
      d[0] = uint8_t((s[0] * (a + 1)) >> 8);
      d[1] = uint8_t((s[1] * (a + 1)) >> 8);
      d[2] = uint8_t((s[2] * (a + 1)) >> 8);
      d[3] = uint8_t(a);
    }
  }
}

void premultiplyLuminanceAlpha(uint8_t* pixels, size_t count) {
  if (!pixels) return;
  for (size_t i = 0; i < count; ++i, pixels += 2) {
    pixels[0] = uint8_t((pixels[0] * (unsigned(pixels[1]) + 1)) >> 8);
  }
}

void unpremultiplyAlpha(uint8_t* pixels, size_t count) {
  if (!pixels) return;
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    unsigned a = pixels[3];
    // Alpha 0 would divide by zero, and alpha 255 would change nothing.
    if (a == 0 || a == 255) continue;
    // Adding a / 2 rounds to nearest: 100 at alpha 128 becomes 25564 / 128 = 199. A colour above
    // its alpha would pass 255, as 200 at alpha 100 gives 510, so it is capped before narrowing.
    for (int c = 0; c < 3; ++c) pixels[c] = uint8_t(std::min(255u, (pixels[c] * 255u + a / 2) / a));
  }
}

void flipRows(void* destination, const void* source, size_t rowBytes, size_t rows) {
  if (!destination || !source || rowBytes == 0 || rows == 0) return;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  if (dst != src) {
    for (size_t i = 0; i < rows; ++i)
      std::memcpy(dst + i * rowBytes, src + (rows - 1 - i) * rowBytes, rowBytes);
    return;
  }
  // In place: swap rows pairwise through a temporary row, on the stack when
  // it is short enough.
  uint8_t stackRow[8192];
  std::unique_ptr<uint8_t[]> heapRow;
  uint8_t* tmp = stackRow;
  if (rowBytes > sizeof(stackRow)) {
    heapRow.reset(new uint8_t[rowBytes]);
    tmp = heapRow.get();
  }
  // The early return for zero rows keeps rows - 1 from wrapping. With 5 rows, 0 and 4 then 1 and 3
  // are swapped, and row 2 stays.
  for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = dst + top * rowBytes;
    uint8_t* b = dst + bottom * rowBytes;
    std::memcpy(tmp, a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, tmp, rowBytes);
  }
}

uint16_t* convertPixels(const uint8_t* data, int width, int height, int components,
                        uint32_t type) {
  int needed = 0;
  const char* name = nullptr;
  // Rejecting other types here is what lets the packing switch below treat its default as 5_6_5.
  switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4: needed = 4; name = "GL_UNSIGNED_SHORT_4_4_4_4"; break;
    case GL_UNSIGNED_SHORT_5_5_5_1: needed = 4; name = "GL_UNSIGNED_SHORT_5_5_5_1"; break;
    case GL_UNSIGNED_SHORT_5_6_5: needed = 3; name = "GL_UNSIGNED_SHORT_5_6_5"; break;
    default: return nullptr;
  }
  if (components != needed) {
    logMessage(LOG_ERROR, "convert_pixels failed: %s with %d components", name, components);
    return nullptr;
  }
  if (!data || width <= 0 || height <= 0) return nullptr;
  size_t count = size_t(width) * size_t(height);
  auto* out = static_cast<uint16_t*>(std::malloc(count * 2));
  if (!out) return nullptr;
  const uint8_t* p = data;
  // Rows must be tightly packed, since p moves on by whole pixels only.
  for (size_t i = 0; i < count; ++i, p += components) {
    unsigned r = p[0], g = p[1], b = p[2];
    switch (type) {
      case GL_UNSIGNED_SHORT_4_4_4_4:
        // Each channel keeps its top four bits, red highest: FF, 80, 40, 20 in hex pack to F842.
        out[i] = uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (p[3] >> 4));
        break;
      case GL_UNSIGNED_SHORT_5_5_5_1:
        // Any non-zero alpha, even 1, sets the single alpha bit.
        out[i] = uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (p[3] != 0 ? 1 : 0));
        break;
      default:  // 5_6_5
        out[i] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        break;
    }
  }
  return out;
}

}  // namespace vorel
