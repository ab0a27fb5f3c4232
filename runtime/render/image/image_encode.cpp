/*
 * Turns raw pixels into PNG or JPEG bytes, which stay in memory, become a base64 data URL or go to
 * a file, and passes images held in data URLs on to the photo album. Pixels are resized first,
 * then flipped, then encoded. PNG output gathers in a malloc'd block that grows through libpng's
 * write callback and passes to the caller, while JPEG output gathers in a vector. A libpng error
 * jumps back into the encoder, which frees the block and returns null.
 */
#include "runtime/render/image/image_encode.h"

#include <png.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/photo_album.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/pixel_ops.h"

namespace vorel {

namespace {

// The growing output block, shared by encodePNG and pngWriteFn through libpng's io pointer. `size`
// never exceeds `capacity`, so the free space `capacity - size` cannot wrap below zero.
struct PngWriteTarget {
  uint8_t* data;
  size_t size;
  size_t capacity;
};

// libpng requires that an error handler does not return, so this one jumps to the setjmp point in
// encodePNG.
void pngWriteErrorFn(png_structp png, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_error_fn : %s.", message ? message : "");
  png_longjmp(png, 1);
}

void pngWriteWarningFn(png_structp, png_const_charp message) {
  logMessage(LOG_ERROR, "libpng_user_warning_fn : %s.", message ? message : "");
}

void pngWriteFn(png_structp png, png_bytep chunk, png_size_t length) {
  auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
  if (length > target->capacity - target->size) {
    // Doubling the larger of the two is always enough, as `size` is at most `capacity`: with 16384
    // bytes of capacity, 16000 used and a chunk of 20000, the new block has 40000 bytes for the
    // 36000 needed.
    size_t grown = 2 * (target->capacity > length ? target->capacity : length);
    auto* bigger = static_cast<uint8_t*>(std::malloc(grown));
    // A lost chunk would leave a corrupt PNG that looks fine: stop instead.
    if (!bigger) png_error(png, "out of memory for the encoded image");
    std::memcpy(bigger, target->data, target->size);
    std::free(target->data);
    target->data = bigger;
    target->capacity = grown;
  }
  std::memcpy(target->data + target->size, chunk, length);
  target->size += length;
}

// Memory needs no flushing, but the function must exist: given a null flush callback, libpng may
// fall back to its default, which treats the io pointer as a FILE*.
void pngFlushFn(png_structp) {}

// Resizes to the target size with `components` channels, or returns null
// when no resize is needed or possible.
std::vector<uint8_t> resized(const uint8_t* pixels, int width, int height, int targetWidth,
                             int targetHeight, int components) {
  // Both strides passed below are 0, meaning tightly packed rows, so the output is exactly width x
  // height x components bytes. Failure shows as an empty vector, which callers test for.
  std::vector<uint8_t> out(size_t(targetWidth) * size_t(targetHeight) * size_t(components));
  if (!stbir_resize_uint8(pixels, width, height, 0, out.data(), targetWidth, targetHeight, 0,
                          components)) {
    out.clear();
  }
  return out;
}

// stb_image_write hands over the JPEG in many pieces, in order; `context` is the vector that
// saveImageFile passed in.
void appendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

bool writeWholeFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
  // Written beside the target and renamed, so a failed write never leaves a
  // truncated image where a caller expects a good one.
  std::string temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    logMessage(LOG_ERROR, "Image: cannot open %s for writing", path.c_str());
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts, because buffered bytes may only reach the disk, and fail, at this point.
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::remove(temporary.c_str());
    logMessage(LOG_ERROR, "Image: writing %s failed", path.c_str());
  }
  return ok;
}

}  // namespace

uint8_t* encodePNG(bool flipY, const uint8_t* pixels, int width, int height, size_t* outSize) {
  if (outSize) *outSize = 0;
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteErrorFn, pngWriteWarningFn);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return nullptr;
  }
  // Starts at the raw pixel size, with a floor of 16384 bytes (64 x 64 RGBA). Pixels that compress
  // badly can still exceed it once PNG's own headers are added, and then pngWriteFn grows the
  // block.
  size_t initial = size_t(width) * 4 * size_t(height);
  if (initial < 16384) initial = 16384;
  PngWriteTarget target{static_cast<uint8_t*>(std::malloc(initial)), 0, initial};
  if (!target.data) {
    png_destroy_write_struct(&png, &info);
    return nullptr;
  }
  // Must be set before the write calls below, as any of them may end in pngWriteErrorFn. The block
  // is freed through `target.data`, since pngWriteFn may have replaced the first one.
  if (setjmp(png_jmpbuf(png))) {
    std::free(target.data);
    png_destroy_write_struct(&png, &info);
    return nullptr;
  }
  png_set_write_fn(png, &target, pngWriteFn, pngFlushFn);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  size_t stride = size_t(width) * 4;
  for (int i = 0; i < height; ++i) {
    // Flipping only changes the order in which rows are read, so no copy is needed: with height 3,
    // rows go out as 2, 1, 0.
    int row = flipY ? height - 1 - i : i;
    png_write_row(png, const_cast<png_bytep>(pixels + stride * size_t(row)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (outSize) *outSize = target.size;
  return target.data;
}

std::string pixelsToDataURL(const uint8_t* pixels, int width, int height, bool flipY,
                            int targetWidth, int targetHeight) {
  static const char kPrefix[] = "data:image/png;base64,";
  if (targetWidth <= 0) targetWidth = width;
  if (targetHeight <= 0) targetHeight = height;
  std::vector<uint8_t> scaled;
  const uint8_t* source = pixels;
  int w = width, h = height;
  // Only a target that differs in both sides is scaled to.
  if (pixels && targetWidth != width && targetHeight != height && width > 0 && height > 0) {
    // A failed resize is not fatal: source, w and h then stay as they were and the picture is
    // encoded at its own size.
    scaled = resized(pixels, width, height, targetWidth, targetHeight, 4);
    if (!scaled.empty()) {
      source = scaled.data();
      w = targetWidth;
      h = targetHeight;
    }
  }
  size_t size = 0;
  uint8_t* png = encodePNG(flipY, source, w, h, &size);
  if (!png) {
    logMessage(LOG_ERROR, "Image: PNG encoding of %dx%d pixels for a data URL failed", w, h);
    return kPrefix;
  }
  std::string url = kPrefix + base64Encode(png, size);
  std::free(png);
  return url;
}

int jpegQuality(double quality) {
  // The fraction is dropped before the tests, so 0.92 becomes 0 and gives 90, 75.9 gives 75, -3
  // gives 1 and 250 gives 100. NaN and infinities count as 0, which also keeps the int conversion
  // defined.
  double whole = std::isfinite(quality) ? std::trunc(quality) : 0.0;
  if (whole == 0) return 90;
  if (whole < 1) return 1;
  if (whole > 100) return 100;
  return int(whole);
}

bool savedImageSizeFits(int32_t width, int32_t height, int32_t textureLimit) {
  constexpr int64_t kMaxSavedPixels = int64_t(1) << 26;
  const int32_t limit = textureLimit > 0 ? textureLimit : 4096;
  // The product is taken in 64 bits, as two int32 sides could overflow. With a limit of 16384,
  // 16384 x 4096 is exactly 2^26 and fits, while 16384 x 4097 does not.
  return width > 0 && height > 0 && width <= limit && height <= limit &&
         int64_t(width) * height <= kMaxSavedPixels;
}

bool saveImageFile(const std::string& path, const uint8_t* pixels, int width, int height,
                   bool flipY, int targetWidth, int targetHeight, int components,
                   double quality, bool asJPEG) {
  if (!pixels || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0 ||
      components < 1 || components > 4) {
    logMessage(LOG_ERROR, "Image: nothing to save to %s (%dx%d -> %dx%d, %d components)",
               path.c_str(), width, height, targetWidth, targetHeight, components);
    return false;
  }
  std::vector<uint8_t> scaled;
  const uint8_t* source = pixels;
  // One differing side is enough to resize here, unlike in pixelsToDataURL.
  if (width != targetWidth || height != targetHeight) {
    scaled = resized(pixels, width, height, targetWidth, targetHeight, components);
    if (scaled.empty()) {
      logMessage(LOG_ERROR, "Image: resizing for %s failed", path.c_str());
      return false;
    }
    source = scaled.data();
  }
  if (asJPEG) {
    std::vector<uint8_t> flipped;
    // The JPEG writer is handed the whole picture at once, so a flip needs a copy, made at the
    // target size since resizing is already done.
    if (flipY) {
      size_t rowBytes = size_t(targetWidth) * size_t(components);
      flipped.resize(rowBytes * size_t(targetHeight));
      flipRows(flipped.data(), source, rowBytes, size_t(targetHeight));
      source = flipped.data();
    }
    std::vector<uint8_t> encoded;
    if (!stbi_write_jpg_to_func(appendToVector, &encoded, targetWidth, targetHeight, components,
                                source, jpegQuality(quality)) ||
        encoded.empty()) {
      logMessage(LOG_ERROR, "Image: JPEG encoding for %s failed", path.c_str());
      return false;
    }
    return writeWholeFileAtomically(path, encoded.data(), encoded.size());
  }
  if (components != 4) {
    logMessage(LOG_ERROR, "Image: PNG files are written from RGBA pixels, not %d components",
               components);
    return false;
  }
  size_t size = 0;
  uint8_t* png = encodePNG(flipY, source, targetWidth, targetHeight, &size);
  if (!png) {
    logMessage(LOG_ERROR, "Image: PNG encoding for %s failed", path.c_str());
    return false;
  }
  bool ok = writeWholeFileAtomically(path, png, size);
  std::free(png);
  return ok;
}

std::string dataURLPayload(const std::string& text) {
  if (text.size() >= 10 && text.find("data:image") != std::string::npos) {
    size_t start = 7;
    size_t slash = text.find('/', 10);
    if (slash != std::string::npos) {
      size_t semicolon = text.find(';', slash + 1);
      // Skips the 8 characters of ";base64,": in "data:image/png;base64,AAAA" the slash is at 10,
      // the semicolon at 14 and the payload at 22.
      if (semicolon != std::string::npos) start = semicolon + 8;
    }
    // substr throws for a start past the end, so a text cut off before its payload gives an empty
    // string.
    return start < text.size() ? text.substr(start) : std::string();
  }
  size_t question = text.find('?');
  if (question != std::string::npos) return text.substr(0, question);
  return std::string();
}

}  // namespace vorel

namespace vorel {

// The payload is decoded to pixels only as a check; the album receives the original encoded bytes,
// so nothing is recompressed.
bool saveDataURLToPhotoAlbum(const AppFolders& folders, const std::string& name, const std::string& dataURL,
                             int64_t maxPixels) {
  std::string title = name;
  for (char& c : title)
    if (c == '/') c = '_';
  std::string bytes = base64Decode(dataURLPayload(dataURL));
  if (bytes.empty()) {
    logMessage(LOG_ERROR, "Image: %s has no image data to save to the photo album", title.c_str());
    return false;
  }
  // Only an image is kept as a photo: bytes that merely begin as one are not.
  if (!imageDataDecodes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), maxPixels)) {
    logMessage(LOG_ERROR, "Image: %s is no image that decodes; nothing saved to the photo album", title.c_str());
    return false;
  }
  logMessage(LOG_INFO, "Image: saving %s to the photo album", title.c_str());
  return saveImageToPhotoAlbum(folders, bytes.data(), bytes.size());
}

}  // namespace vorel
