#include "runtime/render/image/image_decode.h"

#include <GLES2/gl2.h>
#include <png.h>
#include <stb/stb_image.h>

#include <sys/stat.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/util/byte_buffer.h"
#include "runtime/render/image/pixel_ops.h"

namespace vorel {

namespace {

// Larger images than this are refused by the libpng road before any row
// memory is taken (a tiny file can claim a huge size).
constexpr png_uint_32 kMaxPngSide = 16384;

// Where encoded bytes come from: a block in memory, or a file read piece by
// piece so that a large file is never held whole next to its pixels.
struct EncodedSource {
  const uint8_t* bytes = nullptr;
  FILE* file = nullptr;
  size_t size = 0;
  size_t position = 0;  // of the memory reader libpng drives
  int64_t maxPixels = kDefaultMaxImagePixels;  // the pixel budget (0: none)

  // Copies n bytes from the offset; false when they are not all there.
  bool readAt(size_t offset, uint8_t* out, size_t n) const {
    if (offset > size || n > size - offset) return false;
    if (bytes) {
      std::memcpy(out, bytes + offset, n);
      return true;
    }
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
  }
};

void pngErrorFn(png_structp png, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_error_fn : %s.", message ? message : "");
  png_longjmp(png, 1);
}

void pngWarningFn(png_structp, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_warning_fn : %s.", message ? message : "");
}

void pngReadFn(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<EncodedSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) {
    logMessage(LOG_ERROR, "libpng_user_read_data past buffer");
    // Supplying nothing would leave libpng decoding stale bytes; end the
    // decode instead.
    png_error(png, "read past end of data");
  }
  std::memcpy(out, source->bytes + source->position, length);
  source->position += length;
}

// Brings a decoded 8-bit block to its final form: premultiplied, flipped,
// packed. Takes ownership of `pixels`.
void* finishPixels(uint8_t* pixels, int width, int height, int components, uint32_t type,
                   bool premultiply, bool flipY) {
  if (!pixels) return nullptr;
  if (components == 4 && premultiply) premultiplyAlpha(pixels, pixels, width, height, 1);
  // A grey picture with alpha (a soft glow stored as 8-bit grey+alpha) is
  // premultiplied as one in colour is.
  if (components == 2 && premultiply) premultiplyLuminanceAlpha(pixels, size_t(width) * size_t(height));
  if (flipY) flipRows(pixels, pixels, size_t(components) * size_t(width), size_t(height));
  if (type == GL_UNSIGNED_BYTE) return pixels;
  uint16_t* packed = convertPixels(pixels, width, height, components, type);
  std::free(pixels);
  return packed;
}

bool isPng(const EncodedSource& source) {
  uint8_t signature[8];
  return source.readAt(0, signature, 8) && png_sig_cmp(signature, 0, 8) == 0;
}

// Whether every chunk of a PNG lies within the data, up to IEND.
bool pngChunksFit(const EncodedSource& source) {
  const size_t size = source.size;
  size_t pos = 8;
  uint8_t head[8];
  while (size - pos >= 12) {
    if (!source.readAt(pos, head, 8)) return false;
    uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | uint32_t(head[3]);
    if (length > size - pos - 12) return false;
    if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
    pos += 12 + size_t(length);
  }
  return false;
}

bool readSourceHeader(const EncodedSource& source, int* w, int* h, int* c) {
  if (source.bytes) return stbi_info_from_memory(source.bytes, int(source.size), w, h, c) != 0;
  return stbi_info_from_file(source.file, w, h, c) != 0;  // leaves the position where it was
}

// Broken files can claim sizes their data could never fill (a header of a
// few bytes claiming millions of rows, a chunk length of a gigabyte), and
// the decoder would take that memory before it notices. No format packs
// more than about 11000 pixels into a byte (LZW at its best; deflate and
// JPEG manage far fewer), so claims beyond that are refused up front, as
// are images over the pixel budget.
bool plausibleForDecoding(const EncodedSource& source) {
  int w = 0, h = 0, c = 0;
  if (!readSourceHeader(source, &w, &h, &c)) return true;  // stb says why
  if (!withinPixelBudget(w, h, source.maxPixels)) return false;
  uint64_t pixels = uint64_t(w) * uint64_t(h);
  if (pixels > uint64_t(source.size) * 11000 + 65536) {
    logMessage(LOG_ERROR, "Image: %dx%d pixels cannot come from %zu bytes", w, h, source.size);
    return false;
  }
  if (isPng(source) && !pngChunksFit(source)) {
    logMessage(LOG_ERROR, "Image: PNG chunks run past the end of the %zu bytes", source.size);
    return false;
  }
  return true;
}

uint8_t* decodePng(EncodedSource& source, int* width, int* height, int components, int* outComponents);

void* decodeSource(EncodedSource& source, int* width, int* height, uint32_t type, int components, bool premultiply,
                   bool flipY, int* outComponents) {
  if (source.size == 0 || source.size > size_t(INT_MAX)) return nullptr;
  int w = 0, h = 0, fileComponents = 0;
  uint8_t* pixels = nullptr;
  // What stb refuses goes on to libpng, which makes its own checks (and
  // gives its own reasons).
  const bool plausible = plausibleForDecoding(source);
  if (plausible && source.bytes) {
    pixels = stbi_load_from_memory(source.bytes, int(source.size), &w, &h, &fileComponents, components);
  } else if (plausible && fseeko(source.file, 0, SEEK_SET) == 0) {
    pixels = stbi_load_from_file(source.file, &w, &h, &fileComponents, components);
  }
  int channels = components != 0 ? components : fileComponents;
  if (!pixels) pixels = decodePng(source, &w, &h, components, &channels);
  if (!pixels) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  if (outComponents) *outComponents = channels;
  return finishPixels(pixels, w, h, channels, type, premultiply, flipY);
}

// Decodes the file opened directly; false when it does not open, so the
// caller looks for it the way the rest of the runtime finds files
// (packages, bundle).
bool decodeOpenFile(const char* path, void** pixels, int* width, int* height, uint32_t type, int components,
                    bool premultiply, bool flipY, int64_t maxPixels, int* outComponents) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  struct stat info {};
  EncodedSource source;
  source.file = file;
  source.maxPixels = maxPixels;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) source.size = size_t(info.st_size);
  *pixels = decodeSource(source, width, height, type, components, premultiply, flipY, outComponents);
  std::fclose(file);
  return source.size > 0;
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

namespace {

// A libpng reader at the start of PNG data; false (nothing left to free)
// when the data is no PNG or libpng cannot start.
bool openPngReader(EncodedSource& source, png_structp* png, png_infop* info) {
  if (source.size < 8 || !isPng(source)) return false;
  if (source.file && fseeko(source.file, 0, SEEK_SET) != 0) return false;
  source.position = 0;
  *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
  if (!*png) return false;
  *info = png_create_info_struct(*png);
  if (!*info) {
    png_destroy_read_struct(png, nullptr, nullptr);
    return false;
  }
  return true;
}

// Reads up to the image data. Errors jump to the caller's setjmp.
void readPngInfo(EncodedSource& source, png_structp png, png_infop info) {
  if (source.file) {
    png_init_io(png, source.file);
  } else {
    png_set_read_fn(png, &source, pngReadFn);
  }
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
}

uint8_t* decodePng(EncodedSource& source, int* width, int* height, int components, int* outComponents) {
  const size_t size = source.size;
  if (components < 0 || components > 4) return nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!openPngReader(source, &png, &info)) return nullptr;
  // Written after setjmp and read after a longjmp: volatile.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  readPngInfo(source, png, info);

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
  if (!withinPixelBudget(int(w), int(h), source.maxPixels)) {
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

// Whether every row of a PNG inflates, read one row at a time into one
// buffer: the check costs the data, never a block of the picture's decoded
// size (256 MB for 8000 x 8000). The same libpng settings as decodePng, so
// what passes here decodes there.
bool pngRowsDecode(EncodedSource& source) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!openPngReader(source, &png, &info)) return false;
  // Written after setjmp and read after a longjmp: volatile.
  uint8_t* volatile row = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(row);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  readPngInfo(source, png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (w == 0 || h == 0 || rowBytes == 0 || !withinPixelBudget(int(w), int(h), source.maxPixels)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  row = static_cast<uint8_t*>(std::malloc(rowBytes));
  if (!row) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, row, nullptr);
  }
  std::free(row);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool sourceDecodes(EncodedSource& source) {
  if (source.size == 0 || source.size > size_t(INT_MAX)) return false;
  if (isPng(source) && plausibleForDecoding(source) && pngRowsDecode(source)) return true;
  // Other formats, and PNGs libpng refuses (stb reads some of them), are
  // decoded whole as before.
  int w = 0, h = 0;
  void* pixels = decodeSource(source, &w, &h, GL_UNSIGNED_BYTE, 0, false, false, nullptr);
  freeImageData(pixels);
  return pixels != nullptr;
}

}  // namespace

uint8_t* decodePngWithLibpng(const uint8_t* bytes, size_t size, int* width, int* height, int components,
                             int64_t maxPixels, int* outComponents) {
  if (!bytes) return nullptr;
  EncodedSource source;
  source.bytes = bytes;
  source.size = size;
  source.maxPixels = maxPixels;
  return decodePng(source, width, height, components, outComponents);
}

void* decodeImageFromMemory(const uint8_t* bytes, size_t size, int* width, int* height,
                            uint32_t type, int components, bool premultiply, bool flipY, int64_t maxPixels,
                            int* outComponents) {
  if (!bytes) return nullptr;
  EncodedSource source;
  source.bytes = bytes;
  source.size = size;
  source.maxPixels = maxPixels;
  return decodeSource(source, width, height, type, components, premultiply, flipY, outComponents);
}

void* decodeImageFromFile(ResourceFiles* files, const char* path, int* width, int* height, uint32_t type,
                          int components, bool premultiply, bool flipY, int64_t maxPixels, int* outComponents) {
  if (!path) return nullptr;
  // A plain file is decoded as it is read; one that does not open directly
  // (an entry of a package, a file of the bundle) comes through the file
  // files, which hold it in memory anyway.
  void* pixels = nullptr;
  if (decodeOpenFile(path, &pixels, width, height, type, components, premultiply, flipY, maxPixels, outComponents)) {
    return pixels;
  }
  ByteBuffer bytes = readResourceFile(files, path);
  if (bytes.empty()) return nullptr;
  return decodeImageFromMemory(bytes.data(), size_t(bytes.size()), width, height, type, components, premultiply,
                               flipY, maxPixels, outComponents);
}

bool imageDataDecodes(const uint8_t* bytes, size_t size, int64_t maxPixels) {
  if (!bytes) return false;
  EncodedSource source;
  source.bytes = bytes;
  source.size = size;
  source.maxPixels = maxPixels;
  return sourceDecodes(source);
}

bool imageFileDecodes(ResourceFiles* files, const std::string& path, int64_t maxPixels) {
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    struct stat info {};
    EncodedSource source;
    source.file = file;
    source.maxPixels = maxPixels;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) source.size = size_t(info.st_size);
    const bool decodes = source.size > 0 && sourceDecodes(source);
    const bool opened = source.size > 0;
    std::fclose(file);
    if (opened) return decodes;
  }
  ByteBuffer bytes = readResourceFile(files, path);
  return !bytes.empty() && imageDataDecodes(bytes.data(), size_t(bytes.size()), maxPixels);
}

bool withinPixelBudget(int width, int height, int64_t budget) {
  const int64_t pixels = int64_t(width > 0 ? width : 0) * int64_t(height > 0 ? height : 0);
  if (budget <= 0 || pixels <= budget) return true;
  logMessage(LOG_ERROR, "Image: %dx%d pixels are more than the budget of %lld pixels", width, height,
             static_cast<long long>(budget));
  return false;
}

void freeImageData(void* pixels) { std::free(pixels); }

}  // namespace vorel
