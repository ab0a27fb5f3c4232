#pragma once
// The pixel formats an image can be uploaded in, and the byte arithmetic of
// GL formats and types that the upload and read-back paths share.

#include <cstddef>
#include <cstdint>

namespace vorel {

// One row of the image-format table. Codes 1..4 are RGBA, RGB, LUMINANCE
// and LUMINANCE_ALPHA, all with 8-bit channels.
struct ImageFormatInfo {
  uint32_t internalFormat;
  uint32_t format;
  uint32_t type;
  int bitsPerPixel;
  bool hasAlpha;
};

// The table row of a code, or null for 0 and unknown codes.
const ImageFormatInfo* imageFormatInfo(int code);

// The format code of a decoded image with this many components: 1 -> 3,
// 2 -> 4, 3 -> 2, 4 -> 1; anything else 0.
int imageFormatCodeForComponents(int components);

// Components of a GL pixel format (GL_ALPHA 1, GL_RGB 3, GL_RGBA 4,
// GL_LUMINANCE 1, GL_LUMINANCE_ALPHA 2). Any other format logs a warning and
// gives 0, which makes the decoder keep the file's own channels.
int componentsOfGLFormat(uint32_t format);

// The same count without the warning; 0 for formats that are not one of the
// five above.
int componentCount(uint32_t format);

// Bytes per pixel of a format and type: components for GL_UNSIGNED_BYTE,
// four times that for GL_FLOAT, 2 for the packed 16-bit types. 0 when the
// pair is not one of those.
int bytesPerPixel(uint32_t format, uint32_t type);

// Whether a type packs a whole pixel into one 16-bit value.
bool isPacked16BitType(uint32_t type);

// Bytes of one row of `width` pixels when rows start at multiples of
// `alignment` (1, 2, 4 or 8; anything else counts as 1).
size_t alignedRowBytes(size_t width, size_t bytesPerPixel, int alignment);

// Bytes GL touches for an image of width x height: every row but the last
// at the aligned stride, the last one only as long as its pixels. 0 when
// width or height is not positive; SIZE_MAX when the size does not fit.
size_t imageByteSize(int width, int height, size_t bytesPerPixel, int alignment);

}  // namespace vorel
