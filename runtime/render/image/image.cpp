#include "runtime/render/image/image.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/resource_files.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_format.h"
#include "runtime/render/image/image_system.h"

namespace vorel {

namespace {

void logLoadFailure(const std::string& reason) {
  logMessage(LOG_ERROR, "%s%s", "Could not load image ", reason.c_str());
}

// A header can be whole while the pixels after it are cut off or broken.
// Loads run on a worker, so checking the data there costs the main thread
// nothing and lets a broken file report an error instead of a blank
// texture later.
bool pixelsDecode(const uint8_t* bytes, size_t size, int64_t maxPixels) {
  return imageDataDecodes(bytes, size, maxPixels);
}

std::string tooManyPixels(const ImageHeader& header, int64_t maxPixels) {
  return std::to_string(header.width) + "x" + std::to_string(header.height) + ": more pixels than the budget of " +
         std::to_string(maxPixels);
}

}  // namespace

ImageLoadResult readImageInfoFromBytes(const uint8_t* bytes, size_t size, int64_t maxPixels) {
  ImageLoadResult result;
  result.sourceKind = kImageSourceBytes;
  ImageHeader header;
  std::string reason;
  if (!readImageHeader(bytes, size, &header, &reason)) {
    logLoadFailure(reason);
    return result;
  }
  if (!withinPixelBudget(header.width, header.height, maxPixels)) {
    logLoadFailure(tooManyPixels(header, maxPixels));
    return result;
  }
  if (!pixelsDecode(bytes, size, maxPixels)) {
    logLoadFailure("corrupt or truncated image data");
    return result;
  }
  result.ok = true;
  result.width = header.width;
  result.height = header.height;
  result.components = header.components;
  result.bytes.assign(bytes, size);
  return result;
}

ImageLoadResult readImageInfoFromFile(ResourceFiles* files, const std::string& path, int64_t maxPixels,
                                      bool keepBytes) {
  ImageLoadResult result;
  result.sourceKind = kImageSourceFile;
  ImageHeader header;
  std::string reason;
  const bool plainFile = readImageHeaderFromFile(path, &header, &reason);
  ByteBuffer bytes;
  if (!plainFile) {
    // Not a plain readable image file: the game files also hold files
    // inside packages and the bundle.
    bytes = readResourceFile(files, path);
    if (bytes.empty()) {
      logLoadFailure(reason);
      return result;
    }
    if (!readImageHeader(bytes.data(), size_t(bytes.size()), &header, &reason)) {
      logLoadFailure(reason);
      return result;
    }
  }
  if (!withinPixelBudget(header.width, header.height, maxPixels)) {
    logLoadFailure(tooManyPixels(header, maxPixels));
    return result;
  }
  if (keepBytes) {
    // Read whole only once the header is known to be within the budget.
    if (plainFile) bytes = readResourceFile(files, path);
    if (bytes.empty()) {
      logLoadFailure("the file " + path + " could not be read");
      return result;
    }
    return readImageInfoFromBytes(bytes.data(), size_t(bytes.size()), maxPixels);
  }
  if (!imageFileDecodes(files, path, maxPixels)) {
    logLoadFailure("corrupt or truncated image data");
    return result;
  }
  result.ok = true;
  result.width = header.width;
  result.height = header.height;
  result.components = header.components;
  result.path = path;
  return result;
}

Image::Image(ImageSystem* registry)
    : imageId_(registry ? registry->takeImageId() : 0), pixelBudget_(registry ? registry->pixelBudget() : kDefaultMaxImagePixels) {
  if (registry && registry->add(this)) registry_ = registry;
  if (registry && registry->context()) files_ = registry->context()->resourceFiles();
}

Image::~Image() {
  if (texture != -1) {
    GLuint name = GLuint(texture);
    glDeleteTextures(1, &name);
    texture = -1;
  }
  dispose();
}

bool Image::setInfo(const uint8_t* bytes, size_t size, int32_t w, int32_t h, int32_t c) {
  if (c > 4 || !encodedBytes_.empty()) return false;
  if (bytes && size > 0) encodedBytes_.assign(bytes, size);
  width = w;
  height = h;
  components = c;
  formatCode = imageFormatCodeForComponents(c);
  return true;
}

bool Image::applyLoadResult(ImageLoadResult&& result) {
  if (!result.ok) return false;
  // A new src replaces the picture: what the 2D renderer uploaded of the
  // old one (and the old one's bytes or file) goes.
  if (texture != -1) {
    GLuint name = GLuint(texture);
    glDeleteTextures(1, &name);
    texture = -1;
  }
  encodedBytes_.clear();
  filePath_.clear();
  if (result.sourceKind == kImageSourceBytes) {
    if (result.components <= 4 && encodedBytes_.empty() && !result.bytes.empty()) {
      // What setInfo does, taking the bytes over instead of copying them.
      ByteBuffer::swap(encodedBytes_, result.bytes);
      width = result.width;
      height = result.height;
      components = result.components;
      formatCode = imageFormatCodeForComponents(result.components);
    }
    sourceKind_ = kImageSourceBytes;
    return !encodedBytes_.empty();
  }
  if (result.sourceKind == kImageSourceFile) {
    setInfo(nullptr, 0, result.width, result.height, result.components);
    filePath_ = std::move(result.path);
    sourceKind_ = kImageSourceFile;
    return true;
  }
  return false;
}

bool Image::loadInfoFromBytes(const uint8_t* bytes, size_t size) {
  return applyLoadResult(readImageInfoFromBytes(bytes, size, pixelBudget_));
}

bool Image::loadInfoFromFile(const std::string& path, bool keepBytes) {
  return applyLoadResult(readImageInfoFromFile(files_.get(), path, pixelBudget_, keepBytes));
}

void Image::dispose() {
  encodedBytes_.clear();
  width = height = components = 0;
  isCompressed = false;
  formatCode = 0;
  filePath_.clear();
  if (registry_) {
    // Only an image that is still there is removed (a test may have taken
    // it out by hand), so no failed removal is logged.
    if (registry_->get(imageId_) == this) registry_->remove(this);
    registry_ = nullptr;  // disposing twice (or disposing, then destroying) removes once
  }
}

uint32_t Image::getInternalFormat() const {
  const ImageFormatInfo* info = imageFormatInfo(formatCode);
  return info ? info->internalFormat : GL_INVALID_VALUE;
}

uint32_t Image::getFormat() const {
  const ImageFormatInfo* info = imageFormatInfo(formatCode);
  return info ? info->format : GL_INVALID_VALUE;
}

uint32_t Image::getType() const {
  const ImageFormatInfo* info = imageFormatInfo(formatCode);
  return info ? info->type : GL_INVALID_VALUE;
}

}  // namespace vorel
