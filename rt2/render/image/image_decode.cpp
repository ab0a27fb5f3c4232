#include "rt2/render/image/image_decode.h"

#include <GLES2/gl2.h>
#include <png.h>
#include <stb/stb_image.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rt2/core/util/byte_buffer.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/log.h"
#include "rt2/render/image/image_file_bytes.h"
#include "rt2/render/image/pixel_ops.h"

namespace vorel {

namespace {

// Larger images than this are refused by the libpng road before any row
// memory is taken (a tiny file can claim a huge size).
constexpr png_uint_32 kMaxPngSide = 16384;

struct PngReadSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void pngErrorFn(png_structp png, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_error_fn : %s.", message ? message : "");
  png_longjmp(png, 1);
}

void pngWarningFn(png_structp, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_warning_fn : %s.", message ? message : "");
}

void pngReadFn(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) {
    logMessage(LOG_ERROR, "libpng_user_read_data past buffer");
    // Supplying nothing would leave libpng decoding stale bytes; end the
    // decode instead.
    png_error(png, "read past end of data");
  }
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

// Brings a decoded 8-bit block to its final form: premultiplied, flipped,
// packed. Takes ownership of `pixels`.
void* finishPixels(uint8_t* pixels, int width, int height, int components, uint32_t type,
                   bool premultiply, bool flipY) {
  if (!pixels) return nullptr;
  if (components == 4 && premultiply) premultiplyAlpha(pixels, pixels, width, height, 1);
  if (flipY) flipRows(pixels, pixels, size_t(components) * size_t(width), size_t(height));
  if (type == GL_UNSIGNED_BYTE) return pixels;
  uint16_t* packed = convertPixels(pixels, width, height, components, type);
  std::free(pixels);
  return packed;
}

bool isPng(const uint8_t* bytes, size_t size) {
  return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

// Whether every chunk of a PNG lies within the data, up to IEND.
bool pngChunksFit(const uint8_t* bytes, size_t size) {
  size_t pos = 8;
  while (size - pos >= 12) {
    uint32_t length = uint32_t(bytes[pos]) << 24 | uint32_t(bytes[pos + 1]) << 16 |
                      uint32_t(bytes[pos + 2]) << 8 | uint32_t(bytes[pos + 3]);
    if (length > size - pos - 12) return false;
    if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) return true;
    pos += 12 + size_t(length);
  }
  return false;
}

// Broken files can claim sizes their data could never fill (a header of a
// few bytes claiming millions of rows, a chunk length of a gigabyte), and
// the decoder would take that memory before it notices. No format packs
// more than about 11000 pixels into a byte (LZW at its best; deflate and
// JPEG manage far fewer), so claims beyond that are refused up front.
bool plausibleForDecoding(const uint8_t* bytes, size_t size) {
  int w = 0, h = 0, c = 0;
  if (!stbi_info_from_memory(bytes, int(size), &w, &h, &c)) return true;  // stb says why
  uint64_t pixels = uint64_t(w) * uint64_t(h);
  if (pixels > uint64_t(size) * 11000 + 65536) {
    logMessage(LOG_ERROR, "Image: %dx%d pixels cannot come from %zu bytes", w, h, size);
    return false;
  }
  if (isPng(bytes, size) && !pngChunksFit(bytes, size)) {
    logMessage(LOG_ERROR, "Image: PNG chunks run past the end of the %zu bytes", size);
    return false;
  }
  return true;
}

void* decodeBytes(const uint8_t* bytes, size_t size, int* width, int* height, uint32_t type,
                  int components, bool premultiply, bool flipY, int* outComponents) {
  if (!bytes || size == 0 || size > size_t(INT_MAX)) return nullptr;
  int w = 0, h = 0, fileComponents = 0;
  uint8_t* pixels = nullptr;
  if (plausibleForDecoding(bytes, size)) {
    pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &fileComponents, components);
  }
  int channels = components != 0 ? components : fileComponents;
  if (!pixels) pixels = decodePngWithLibpng(bytes, size, &w, &h, components, &channels);
  if (!pixels) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  if (outComponents) *outComponents = channels;
  return finishPixels(pixels, w, h, channels, type, premultiply, flipY);
}

// The whole file opened directly, or else found by the file manager.
ByteBuffer readFileBytes(const char* path) {
  ByteBuffer bytes = readWholeFile(path);
  if (!bytes.empty()) return bytes;
  return readImageFileBytes(path);
}

}  // namespace

bool readImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason) {
  if (!bytes || size == 0 || size > size_t(INT_MAX)) {
    if (reason) *reason = "no data";
    return false;
  }
  int w = 0, h = 0, c = 0;
  if (!stbi_info_from_memory(bytes, int(size), &w, &h, &c)) {
    if (reason) *reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown";
    return false;
  }
  if (header) *header = ImageHeader{w, h, c};
  return true;
}

bool readImageHeaderFromFile(const std::string& path, ImageHeader* header, std::string* reason) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (reason) *reason = "can't fopen";
    return false;
  }
  int w = 0, h = 0, c = 0;
  int ok = stbi_info_from_file(f, &w, &h, &c);
  std::fclose(f);
  if (!ok) {
    if (reason) *reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown";
    return false;
  }
  if (header) *header = ImageHeader{w, h, c};
  return true;
}

uint8_t* decodePngWithLibpng(const uint8_t* bytes, size_t size, int* width, int* height,
                             int components, int* outComponents) {
  if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return nullptr;
  if (components < 0 || components > 4) return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  PngReadSource source{bytes, size, 0};
  // Written after setjmp and read after a longjmp: volatile.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &source, pngReadFn);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);

  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  bool isGray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (isGray && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if ((components == 3 || components == 4) && isGray) png_set_gray_to_rgb(png);
  if ((components == 1 || components == 2) && !isGray) {
    png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  }
  if ((components == 2 || components == 4) && !hasAlpha) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  if ((components == 1 || components == 3) && hasAlpha) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  int channels = png_get_channels(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  if (components != 0 && channels != components) {
    logMessage(LOG_ERROR, "libpng decode: %d channels where %d were asked for", channels,
               components);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  if (w == 0 || h == 0 || rowBytes != size_t(w) * size_t(channels)) {
    logMessage(LOG_ERROR, "libpng decode: unexpected row layout (%zu bytes for %u pixels)",
               rowBytes, unsigned(w));
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  // Deflate packs at most 1032 bytes into one: data too short for the
  // rows it claims cannot decode, so a tiny file does not get to claim a
  // huge block first.
  if ((rowBytes + 1) * h / 1032 > size) {
    logMessage(LOG_ERROR, "libpng decode: %ux%u pixels cannot come from %zu bytes", unsigned(w),
               unsigned(h), size);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  pixels = static_cast<uint8_t*>(std::malloc(rowBytes * h));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!pixels || !rows) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + rowBytes * y;
  png_read_image(png, rows);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (width) *width = int(w);
  if (height) *height = int(h);
  if (outComponents) *outComponents = channels;
  return pixels;
}

void* decodeImageFromMemory(const uint8_t* bytes, size_t size, int* width, int* height,
                            uint32_t type, int components, bool premultiply, bool flipY,
                            int* outComponents) {
  return decodeBytes(bytes, size, width, height, type, components, premultiply, flipY,
                     outComponents);
}

void* decodeImageFromFile(const char* path, int* width, int* height, uint32_t type,
                          int components, bool premultiply, bool flipY, int* outComponents) {
  if (!path) return nullptr;
  // Read whole and decoded from memory, so that the same checks guard
  // files and data alike; a file that does not open directly is looked
  // for the way the rest of the runtime finds files (packages, bundle).
  ByteBuffer bytes = readFileBytes(path);
  if (bytes.empty()) return nullptr;
  return decodeBytes(bytes.data(), size_t(bytes.size()), width, height, type, components,
                     premultiply, flipY, outComponents);
}

void freeImageData(void* pixels) { std::free(pixels); }

}  // namespace vorel
