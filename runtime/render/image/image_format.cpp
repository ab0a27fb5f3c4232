/*
 * Maps between small image format codes, channel counts and GL formats, and works out how many
 * bytes pixels take in memory. The sizes build on each other: channels give bytes per pixel, these
 * give an aligned row, and rows give the whole image. Unknown formats and types yield 0 or null.
 */
#include "runtime/render/image/image_format.h"

#include <GLES2/gl2.h>

#include <cstdint>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// Indexed by code - 1, so the order is fixed by imageFormatInfo and imageFormatCodeForComponents:
// 3 components give code 2, which is the GL_RGB entry.
const ImageFormatInfo kFormats[] = {
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, true},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, true},
};

}  // namespace

const ImageFormatInfo* imageFormatInfo(int code) {
  if (code < 1 || code > 4) return nullptr;
  return &kFormats[code - 1];
}

int imageFormatCodeForComponents(int components) {
  switch (components) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 2;
    case 4: return 1;
    default: return 0;
  }
}

int componentCount(uint32_t format) {
  switch (format) {
    case GL_ALPHA: return 1;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 0;
  }
}

int componentsOfGLFormat(uint32_t format) {
  int n = componentCount(format);
  if (n == 0) logMessage(LOG_WARNING, "Image: unhandled format %x", format);
  return n;
}

bool isPacked16BitType(uint32_t type) {
  return type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
         type == GL_UNSIGNED_SHORT_5_6_5;
}

int bytesPerPixel(uint32_t format, uint32_t type) {
  int n = componentCount(format);
  if (n == 0) return 0;
  switch (type) {
    case GL_UNSIGNED_BYTE: return n;
    case GL_FLOAT: return n * 4;
    // A packed type holds the whole pixel in one 16-bit value, whatever the format's channel
    // count.
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: return 2;
    default: return 0;
  }
}

size_t alignedRowBytes(size_t width, size_t bpp, int alignment) {
  // Any alignment other than 2, 4 or 8 counts as 1. Five RGB pixels take 15 bytes, which alignment
  // 4 rounds up to 16.
  size_t a = (alignment == 2 || alignment == 4 || alignment == 8) ? size_t(alignment) : 1;
  size_t row = width * bpp;
  return (row + a - 1) / a * a;
}

size_t imageByteSize(int width, int height, size_t bpp, int alignment) {
  if (width <= 0 || height <= 0) return 0;
  size_t stride = alignedRowBytes(size_t(width), bpp, alignment);
  size_t rows = size_t(height - 1);
  // Sizes from scripts can be anything: a product that does not fit is as
  // good as infinite (no array is that large).
  if (rows != 0 && stride > (SIZE_MAX - size_t(width) * bpp) / rows) return SIZE_MAX;
  // The last row carries no padding: 5 x 2 RGB pixels at alignment 4 need 16 + 15 = 31 bytes.
  return stride * rows + size_t(width) * bpp;
}

}  // namespace vorel
