// WebGLRenderingContext: its own content as a data URL, a saved file or a
// texture (the rendering-context operations a canvas element uses).

#include <GLES2/gl2.h>

#include <vector>

#include "rt2/core/util/log.h"
#include "rt2/core/view_metrics.h"
#include "rt2/core/resource_files.h"
#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/image/image_encode.h"
#include "rt2/render/image/pixel_ops.h"
#include "rt2/render/webgl/webgl_objects.h"
#include "rt2/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// Tightly packed RGBA rows of the bound framebuffer, bottom row first as GL
// gives them. Empty when the size is not positive.
std::vector<uint8_t> readRGBA(int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  pixels.resize(size_t(w) * size_t(h) * 4);
  // RGBA rows are whole multiples of 4 bytes; only an alignment of 8 could
  // pad them past the block.
  GLStateShadow* shadow = GLStateShadow::current();
  int alignment = shadow ? shadow->packAlignment : 4;
  if (alignment > 4) gl::pixelStorei(GL_PACK_ALIGNMENT, 4);
  gl::flush();
  gl::readPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (alignment > 4) gl::pixelStorei(GL_PACK_ALIGNMENT, alignment);
  return pixels;
}

// 64 M pixels: 256 MB of RGBA, far beyond any screen.
constexpr int64_t kMaxSavedPixels = int64_t(1) << 26;

GLenum bindTargetOf(uint32_t target) {
  return (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
             ? GL_TEXTURE_CUBE_MAP
             : target;
}

}  // namespace

std::string WebGLRenderingContext::toDataURL() {
  makeCurrent();
  // On the screen the canvas is read where it lies on the view.
  ContextBox box{0, 0, width, height};
  if (isDirect()) box = mapToScreen(0, 0, width, height);
  std::vector<uint8_t> pixels = readRGBA(box.x, box.y, box.width, box.height);
  return pixelsToDataURL(pixels.empty() ? nullptr : pixels.data(), box.width, box.height, isDirect(), width,
                         height);
}

std::string WebGLRenderingContext::toTempFilePathSync(int32_t x, int32_t y, int32_t w, int32_t h,
                                                      int32_t destWidth, int32_t destHeight,
                                                      bool jpeg, double quality) {
  makeCurrent();
  std::string nativePath, scriptPath;
  newTempFilePath(&nativePath, &scriptPath, jpeg ? ".jpg" : ".png");
  if (nativePath.empty() || nativePath[0] != '/') {
    logMessage(LOG_ERROR, "WebGL.toTempFilePathSync: no temporary folder to write %s into",
               scriptPath.c_str());
    return std::string();
  }
  // The sizes come from the script: the rectangle read must lie within the
  // framebuffer's size and the written image within the texture limit, so
  // no request can ask for more memory than the picture could fill.
  int32_t limit = maxTextureSize > 0 ? maxTextureSize : 4096;
  ContextBox box{x, y, w, h};
  if (isDirect()) box = mapToScreen(x, y, w, h);
  int32_t frameWidth = isDirect() ? ViewMetrics::getPixelWidth() : width;
  int32_t frameHeight = isDirect() ? ViewMetrics::getPixelHeight() : height;
  if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0 || box.width > frameWidth ||
      box.height > frameHeight || destWidth <= 0 || destHeight <= 0 || destWidth > limit ||
      destHeight > limit || int64_t(destWidth) * destHeight > kMaxSavedPixels) {
    synthesizeError(GL_INVALID_VALUE, "toTempFilePathSync", "size out of range");
    return std::string();
  }
  std::vector<uint8_t> pixels = readRGBA(box.x, box.y, box.width, box.height);
  if (!saveImageFile(nativePath, pixels.data(), box.width, box.height, isDirect(), destWidth,
                     destHeight, 4, quality, jpeg)) {
    // A path to a file that was never written would mislead the script.
    logMessage(LOG_ERROR, "WebGL.toTempFilePathSync: writing %s failed", nativePath.c_str());
    return std::string();
  }
  return scriptPath;
}

void WebGLRenderingContext::copyFromFramebuffer(uint32_t texture, uint32_t target, int32_t level,
                                                uint32_t internalFormat, bool sub,
                                                int32_t xOffset, int32_t yOffset) {
  makeCurrent();
  GLStateShadow* shadow = GLStateShadow::current();
  GLenum bindTarget = bindTargetOf(target);
  GLuint previous = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, bindTarget) : 0;
  gl::bindTexture(bindTarget, texture);
  if (!isDirect()) {
    if (sub) gl::copyTexSubImage2D(target, level, xOffset, yOffset, 0, 0, width, height);
    else glCopyTexImage2D(target, level, internalFormat, 0, 0, width, height, 0);
  } else {
    int pack = shadow ? shadow->packAlignment : 4;
    int unpack = shadow ? shadow->unpackAlignment : 4;
    if (pack > 4) gl::pixelStorei(GL_PACK_ALIGNMENT, 4);
    if (unpack > 4) gl::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<uint8_t> pixels = readRGBA(0, 0, width, height);
    if (!pixels.empty()) {
      flipRows(pixels.data(), pixels.data(), size_t(width) * 4, size_t(height));
      if (sub) {
        gl::texSubImage2D(target, 0, xOffset, yOffset, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.data());
      } else {
        gl::texImage2D(target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       pixels.data());
      }
    }
    if (pack > 4) gl::pixelStorei(GL_PACK_ALIGNMENT, pack);
    if (unpack > 4) gl::pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  }
  gl::bindTexture(bindTarget, previous);
}

void WebGLRenderingContext::copyToTexture(uint32_t texture, uint32_t target, int32_t level,
                                          uint32_t internalFormat) {
  copyFromFramebuffer(texture, target, level, internalFormat, false, 0, 0);
}

void WebGLRenderingContext::copySubToTexture(uint32_t texture, uint32_t target, int32_t level,
                                             int32_t xOffset, int32_t yOffset) {
  copyFromFramebuffer(texture, target, level, 0, true, xOffset, yOffset);
}

WebGLTexture* WebGLRenderingContext::getTexture() {
  makeCurrent();
  auto* texture = new WebGLTexture(nativeContext, gl::genTexture(), false);
  gl::activeTexture(GL_TEXTURE0);
  gl::bindTexture(GL_TEXTURE_2D, texture->name);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::bindTexture(GL_TEXTURE_2D, 0);
  copyToTexture(texture->name, GL_TEXTURE_2D, 0, GL_RGBA);
  return texture;
}

}  // namespace vorel
