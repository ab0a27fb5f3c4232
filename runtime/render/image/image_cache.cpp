#include "runtime/render/image/image_cache.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_format.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

namespace {

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The placeholder's one texel: transparent, whatever the layout (4 bytes
// cover every format and type a texture can have here).
const uint8_t kPlaceholderTexel[16] = {};

}  // namespace

ImageCache::ImageCache(NativeContext* context) : context_(context) {}

ImageCache::~ImageCache() = default;

ImageCache* imageCacheOf(const NativeContext* context) { return context ? context->imageCache.get() : nullptr; }

int64_t ImageCache::now() const { return clock_ ? clock_() : steadyMicros(); }

void ImageCache::setClockForTesting(int64_t (*nowMicros)()) { clock_ = nowMicros; }

void ImageCache::registerTexture(WebGLTexture* texture) {
  if (texture) textures_.push_back(texture);
}

void ImageCache::unregisterTexture(WebGLTexture* texture) {
  if (!texture) return;
  textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
  restoreList_.remove(texture);
  if (currentTexture_ == texture) currentTexture_ = nullptr;
}

void ImageCache::setCurrent(WebGLTexture* texture) { currentTexture_ = texture; }

void ImageCache::uploadTexImage(GLContext* context, uint32_t target, int32_t level,
                                uint32_t internalFormat, int32_t width, int32_t height,
                                int32_t border, uint32_t format, uint32_t type,
                                const void* pixels) {
  if (context) {
    context->makeCurrent();
    if (width > context->maxTextureSize || height > context->maxTextureSize) {
      logMessage(LOG_WARNING,
                 "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.", width,
                 height, context->maxTextureSize);
    }
  }
  GLCalls gl = context ? context->calls() : GLCalls();
  GLStateShadow* shadow = gl.shadow();
  int alignment = shadow ? shadow->unpackAlignment : 4;
  // Decoded rows are packed tightly. GL steps through them at the unpack
  // alignment, so rows that the alignment does not divide (RGB or 16-bit
  // texels of odd widths) must be read at alignment 1, or GL would read
  // past the end of the block.
  int bpp = bytesPerPixel(format, type);
  size_t row = size_t(width > 0 ? width : 0) * size_t(bpp);
  bool rowsFit = alignment == 1 || (bpp > 0 && row % size_t(alignment) == 0);
  if (!pixels || rowsFit) {
    gl.texImage2D(target, level, GLint(internalFormat), width, height, border, format, type, pixels);
    return;
  }
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.texImage2D(target, level, GLint(internalFormat), width, height, border, format, type, pixels);
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void ImageCache::uploadPlaceholder(GLCalls gl, WebGLTexture* texture, uint32_t internalFormat, uint32_t type) {
  gl.texImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), 1, 1, 0, internalFormat, type,
                 kPlaceholderTexel);
  texture->setLastUsedFrame(useStamp_);
  texture->setReleased(false);
  texture->setPlaceholder(true);
}

void ImageCache::upload(GLContext* context, uint32_t target, int32_t level,
                        uint32_t internalFormat, uint32_t type, Image* image, bool premultiply,
                        bool flipY) {
  if (!image) return;
  int components = componentsOfGLFormat(internalFormat);
  int width = 0, height = 0;
  void* pixels = nullptr;
  bool fromFile = image->sourceKind() == kImageSourceFile;
  if (fromFile) {
    pixels = decodeImageFromFile(image->files().get(), image->filePath().c_str(), &width, &height, type, components,
                                 premultiply, flipY, image->pixelBudget());
  } else if (image->sourceKind() == kImageSourceBytes && !image->encodedBytes().empty()) {
    pixels = decodeImageFromMemory(image->encodedBytes().data(), size_t(image->encodedBytes().size()),
                                   &width, &height, type, components, premultiply, flipY, image->pixelBudget());
  }
  if (!pixels) {
    // Storage without data at the header's size, as the upload would have
    // made; GL reads nothing.
    width = image->width;
    height = image->height;
  }
  // The record and the upload take the size of the decoded pixels, not the
  // header's: an image that kept older data may describe another picture.
  if (currentTexture_) {
    // A new upload supersedes a pending release or reload of the texture.
    restoreList_.remove(currentTexture_);
    currentTexture_->setUploadRecord(target, level, internalFormat, width, height, type,
                                     premultiply, flipY);
    if (fromFile) currentTexture_->setSourcePath(image->filePath());
  }
  uploadTexImage(context, target, level, internalFormat, width, height, 0, internalFormat, type,
                 pixels);
  if (fromFile && glGetError() == GL_OUT_OF_MEMORY && currentTexture_) {
    uploadPlaceholder(context ? context->calls() : GLCalls(), currentTexture_, internalFormat, type);
  }
  freeImageData(pixels);
}

void ImageCache::enqueueRestore(WebGLTexture* texture) {
  if (texture->inUseList) return;
  restoreList_.push_back(texture);
  texture->setInUseList(true);
}

void ImageCache::markDrawn(GLCalls gl, WebGLTexture* t) {
  if (!t) return;
  if (t->placeholder && !t->inUseList && t->hasSourcePath) {
    GLStateShadow* shadow = gl.shadow();
    if (shadow && gl.context()) {
      GLuint previous = shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D);
      t->setReleased(false);
      if (!reload(gl, t)) enqueueRestore(t);
      gl.bindTexture(GL_TEXTURE_2D, previous);
    }
  } else if (t->released) {
    // Its storage was not given back yet: it stays.
    t->setReleased(false);
    if (!t->placeholder && t->inUseList) {
      restoreList_.remove(t);
      t->setInUseList(false);
    }
  }
  t->setLastUsedFrame(useStamp_);
}

bool ImageCache::reload(GLCalls gl, WebGLTexture* t) {
  int width = 0, height = 0;
  std::shared_ptr<ResourceFiles> files = context_ ? context_->resourceFiles() : nullptr;
  const int64_t maxPixels = context_ && context_->images ? context_->images->pixelBudget() : kDefaultMaxImagePixels;
  void* pixels = decodeImageFromFile(files.get(), t->sourcePath.c_str(), &width, &height, t->uploadType,
                                     componentsOfGLFormat(t->uploadInternalFormat),
                                     t->uploadPremultiplyAlpha, t->uploadFlipY, maxPixels);
  gl.bindTexture(GL_TEXTURE_2D, t->name);
  bool restored = false;
  if (!pixels) {
    logMessage(LOG_WARNING, "restore failed, cannot decode %s", t->sourcePath.c_str());
    uploadPlaceholder(gl, t, t->uploadInternalFormat, t->uploadType);
  } else {
    uploadTexImage(gl.context(), GL_TEXTURE_2D, t->uploadLevel, t->uploadInternalFormat,
                   width, height, 0, t->uploadInternalFormat, t->uploadType, pixels);
    if (glGetError() == GL_OUT_OF_MEMORY) {
      logMessage(LOG_WARNING, "restore  still out of memory %s", t->sourcePath.c_str());
      uploadPlaceholder(gl, t, t->uploadInternalFormat, t->uploadType);
    } else {
      t->setPlaceholder(false);
      restored = true;
    }
  }
  freeImageData(pixels);
  return restored;
}

void ImageCache::setLowMemory(bool state, GLCalls gl) {
  if (state != lowMemory_) {
    lowMemory_ = state;
    if (state) {
      releasePass();
      restorePass(gl);
      return;
    }
  }
  // Placeholders that were drawn again, and releases the last pass had no
  // time for, are worked off in the following frames, within the budget;
  // waiting for the next memory warning would leave a drawn texture blank.
  if (!restoreList_.empty()) restorePass(gl);
}

void ImageCache::releasePass() {
  for (WebGLTexture* t : textures_) {
    // Only a 2D texture's level 0 is given back and reloaded: a cube face
    // or another level would be written into whatever is bound instead.
    if (!t->hasSourcePath || t->uploadTarget != GL_TEXTURE_2D || t->uploadLevel != 0) continue;
    if (!t->released && t->lastUsedFrame != useStamp_) {
      t->setReleased(true);
      enqueueRestore(t);
    } else if (t->placeholder && t->lastUsedFrame == useStamp_) {
      enqueueRestore(t);
    }
  }
}

void ImageCache::restorePass(GLCalls gl) {
  GLStateShadow* shadow = gl.shadow();
  if (restoreList_.empty() || !gl.context() || !shadow) {
    return;
  }
  GLuint previous = shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D);
  int64_t passStart = now();
  while (!restoreList_.empty()) {
    WebGLTexture* t = restoreList_.front();
    bool acted = false;
    if (t->released && !t->placeholder) {
      gl.bindTexture(GL_TEXTURE_2D, t->name);
      gl.texImage2D(GL_TEXTURE_2D, 0, GLint(t->uploadInternalFormat), 1, 1, 0,
                     t->uploadInternalFormat, t->uploadType, kPlaceholderTexel);
      t->setPlaceholder(true);
      acted = true;
    } else if (t->placeholder && !t->released) {
      reload(gl, t);
      acted = true;
    }
    t->setInUseList(false);
    restoreList_.pop_front();
    if (acted && now() - passStart > kRestoreBudgetMicros) break;
  }
  gl.bindTexture(GL_TEXTURE_2D, previous);
}

}  // namespace vorel
