#pragma once
// Decoding encoded images (PNG, JPEG, GIF, BMP and the other stb_image
// formats, with libpng as a fallback for PNG) into pixel blocks for texture
// uploads, and reading only an image's header.
//
// Pixel blocks come from the C allocator; free them with freeImageData.
// Rows run top to bottom unless flipped; GL_UNSIGNED_BYTE gives `components`
// bytes per pixel, the packed 16-bit types 2 bytes per pixel.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorel {

class ResourceFiles;

struct ImageHeader {
  int width = 0;
  int height = 0;
  int components = 0;
};

// Reads the header of encoded bytes. On failure `reason` (when given) gets
// the decoder's reason and the result is false.
bool readImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header,
                     std::string* reason = nullptr);

// Reads the header of a file opened directly; "can't fopen" as the reason
// when the file does not open.
bool readImageHeaderFromFile(const std::string& path, ImageHeader* header,
                             std::string* reason = nullptr);

// Decodes bytes into pixels of `components` channels (0 keeps the file's
// own count), then premultiplies (RGBA only), flips and packs into `type`.
// `outComponents`, when given, receives the channel count of the 8-bit
// pixels before packing. Null when the data cannot be decoded.
// Images of more than `maxPixels` pixels are refused (0: no bound).
void* decodeImageFromMemory(const uint8_t* bytes, size_t size, int* width, int* height,
                            uint32_t type, int components, bool premultiply, bool flipY, int64_t maxPixels,
                            int* outComponents = nullptr);

// The same from a file: opened directly and read as it decodes, or else
// read through the game files (packages, bundle; without files, the
// bundle). Null for a null path or undecodable data.
void* decodeImageFromFile(ResourceFiles* files, const char* path, int* width, int* height, uint32_t type,
                          int components, bool premultiply, bool flipY, int64_t maxPixels,
                          int* outComponents = nullptr);

void freeImageData(void* pixels);

// Whether the data decode whole, the pixels not kept (a load's check that
// the data past the header is sound). A PNG is inflated a row at a time, so
// a large picture costs its data, not a block of its decoded size; other
// formats, and PNGs libpng refuses, are decoded. The file form reads as
// decodeImageFromFile does.
bool imageDataDecodes(const uint8_t* bytes, size_t size, int64_t maxPixels);
bool imageFileDecodes(ResourceFiles* files, const std::string& path, int64_t maxPixels);

// The most pixels one image may decode to (`maxPixels` above): a small
// file can declare a huge size, and its pixels would be taken before
// anything is drawn. Images over it are refused (logged) from their header,
// before any pixel memory is taken. Each run's image registry takes it from
// its option kMaxImagePixelsOption; this by default, the size of the
// largest texture most devices take. 0 lifts the bound.
inline constexpr int64_t kDefaultMaxImagePixels = int64_t{8192} * 8192;
// True when an image of that size fits the budget; logs the refusal.
bool withinPixelBudget(int width, int height, int64_t maxPixels);

// The libpng decoder behind decodeImageFromMemory, for PNG data that
// stb_image refuses. Converts to `components` channels (0 keeps the PNG's
// own layout with palettes expanded) and refuses, logged, when the rows
// cannot be brought to that count. `outComponents` gets the row layout.
uint8_t* decodePngWithLibpng(const uint8_t* bytes, size_t size, int* width, int* height,
                             int components, int64_t maxPixels, int* outComponents);

}  // namespace vorel
