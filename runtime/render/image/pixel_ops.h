#pragma once
// Pixel conversions applied between decoding and upload: premultiplied
// alpha, row flipping and packing into 16-bit texels.

#include <cstddef>
#include <cstdint>

namespace vorel {

// RGBA bytes, rows at width x 4 rounded up to `alignment`: each colour
// channel becomes (value x (alpha + 1)) >> 8. Source and destination may be
// the same block.
void premultiplyAlpha(const uint8_t* source, uint8_t* destination, int width, int height,
                      int alignment);

// `count` luminance-alpha pixels (two bytes each, tightly packed) become
// premultiplied, in place, rounded as premultiplyAlpha rounds.
void premultiplyLuminanceAlpha(uint8_t* pixels, size_t count);

// `count` RGBA pixels stored premultiplied become straight colour, in
// place: each colour channel becomes value x 255 / alpha, rounded (pixels
// of alpha 0 and 255 stay).
void unpremultiplyAlpha(uint8_t* pixels, size_t count);

// Reverses the order of `rows` rows of `rowBytes` bytes. In place when
// destination equals source; otherwise the blocks must not overlap.
void flipRows(void* destination, const void* source, size_t rowBytes, size_t rows);

// Packs width x height pixels of 8-bit channels into 16-bit texels of a
// GL_UNSIGNED_SHORT_* type (a malloc'd block the caller frees). Null for
// other types, or when the component count does not fit the type (logged).
uint16_t* convertPixels(const uint8_t* data, int width, int height, int components,
                        uint32_t type);

}  // namespace vorel
