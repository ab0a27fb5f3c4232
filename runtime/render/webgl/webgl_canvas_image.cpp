// WebGLRenderingContext: its own content as a data URL, a saved file or a
// texture (the rendering-context operations a canvas element uses).

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/image/pixel_ops.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// Tightly packed RGBA rows of the bound framebuffer, bottom row first as GL
// gives them. Empty when the size is not positive.
std::vector<uint8_t> readRGBA(GLCalls gl, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  pixels.resize(size_t(w) * size_t(h) * 4);
  // RGBA rows are whole multiples of 4 bytes; only an alignment of 8 could
  // pad them past the block.
  GLStateShadow* shadow = gl.shadow();
  int alignment = shadow ? shadow->packAlignment : 4;
  if (alignment > 4) gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.flush();
  gl.readPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (alignment > 4) gl.pixelStorei(GL_PACK_ALIGNMENT, alignment);
  return pixels;
}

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
  if (isDirect() && !withinScreen(box)) {
    // Mapped past the view (a canvas that is not the one the view shows):
    // sampled at the canvas's own size from what the view holds.
    std::vector<uint8_t> pixels = readDrawingBuffer(0, 0, width, height);
    return pixelsToDataURL(pixels.empty() ? nullptr : pixels.data(), width, height, true, width, height);
  }
  // GL gives the rows bottom first, on the screen and in a drawing texture
  // alike; a picture starts at the top.
  std::vector<uint8_t> pixels = readRGBA(gl_, box.x, box.y, box.width, box.height);
  return pixelsToDataURL(pixels.empty() ? nullptr : pixels.data(), box.width, box.height, true, width, height);
}

bool WebGLRenderingContext::withinScreen(const ContextBox& box) const {
  const ViewMetrics& view = glContext->viewMetrics();
  return box.x >= 0 && box.y >= 0 && int64_t(box.x) + box.width <= view.getPixelWidth() &&
         int64_t(box.y) + box.height <= view.getPixelHeight();
}

std::string WebGLRenderingContext::toTempFilePathSync(int32_t x, int32_t y, int32_t w, int32_t h,
                                                      int32_t destWidth, int32_t destHeight,
                                                      bool jpeg, double quality) {
  makeCurrent();
  std::string nativePath, scriptPath;
  newTempFilePath(nativeContext, &nativePath, &scriptPath, jpeg ? ".jpg" : ".png");
  if (nativePath.empty() || nativePath[0] != '/') {
    logMessage(LOG_ERROR, "WebGL.toTempFilePathSync: no temporary folder to write %s into",
               scriptPath.c_str());
    return std::string();
  }
  // The sizes come from the script: the rectangle read must lie within the
  // framebuffer's size and the written image within the texture limit, so
  // no request can ask for more memory than the picture could fill.
  ContextBox box{x, y, w, h};
  if (isDirect()) box = mapToScreen(x, y, w, h);
  int32_t frameWidth = isDirect() ? glContext->viewMetrics().getPixelWidth() : width;
  int32_t frameHeight = isDirect() ? glContext->viewMetrics().getPixelHeight() : height;
  if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0 || box.width > frameWidth ||
      box.height > frameHeight || !savedImageSizeFits(destWidth, destHeight, maxTextureSize)) {
    synthesizeError(GL_INVALID_VALUE, "toTempFilePathSync", "size out of range");
    return std::string();
  }
  std::vector<uint8_t> pixels = readRGBA(gl_, box.x, box.y, box.width, box.height);
  if (!saveImageFile(nativePath, pixels.data(), box.width, box.height, true, destWidth,
                     destHeight, 4, quality, jpeg)) {
    // A path to a file that was never written would mislead the script.
    logMessage(LOG_ERROR, "WebGL.toTempFilePathSync: writing %s failed", nativePath.c_str());
    return std::string();
  }
  return scriptPath;
}

bool WebGLRenderingContext::readsScaledScreen() const {
  if (!drawsToScreen()) return false;
  ContextBox box = mapToScreen(0, 0, width, height);
  return box.x != 0 || box.y != 0 || box.width != width || box.height != height;
}

std::vector<uint8_t> WebGLRenderingContext::readDrawingBuffer(int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  GLStateShadow* shadow = gl_.shadow();
  GLuint bound = shadow ? shadow->framebuffer : defaultFramebuffer;
  if (bound != defaultFramebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  if (!isDirect()) {
    pixels = readRGBA(gl_, x, y, w, h);
  } else {
    // Each canvas pixel takes the view pixel under its centre, or the
    // nearest one on the view when that lies off it. Only the view pixels
    // so taken are read: a canvas mapped far past the view (the view's
    // scale is its main canvas's, which may be another) would ask for
    // gigabytes, and one scaled down still takes at least one pixel.
    const ViewMetrics& view = glContext->viewMetrics();
    const int64_t viewWidth = view.getPixelWidth(), viewHeight = view.getPixelHeight();
    const double sx = double(view.getViewportScaleX()) * canvasPerBufferX;
    const double sy = double(view.getViewportScaleY()) * canvasPerBufferY;
    const double ox = view.getViewportOffsetX(), oy = view.getViewportOffsetY();
    auto viewPixel = [](double offset, double scale, int64_t at, int64_t extent) {
      const double v = std::floor(offset + scale * (double(at) + 0.5));
      if (!(v > 0)) return int64_t(0);
      return v >= double(extent - 1) ? extent - 1 : int64_t(v);
    };
    if (viewWidth <= 0 || viewHeight <= 0) {
      pixels.assign(size_t(w) * size_t(h) * 4, 0);
    } else {
      const int64_t left = viewPixel(ox, sx, x, viewWidth), bottom = viewPixel(oy, sy, y, viewHeight);
      const int64_t right = viewPixel(ox, sx, int64_t(x) + w - 1, viewWidth);
      const int64_t top = viewPixel(oy, sy, int64_t(y) + h - 1, viewHeight);
      const ContextBox box{int32_t(left), int32_t(bottom), int32_t(std::max<int64_t>(right - left, 0) + 1),
                           int32_t(std::max<int64_t>(top - bottom, 0) + 1)};
      std::vector<uint8_t> screen = readRGBA(gl_, box.x, box.y, box.width, box.height);
      pixels.resize(size_t(w) * size_t(h) * 4);
      std::vector<size_t> columns(size_t(w), 0);
      for (int32_t column = 0; column < w; ++column) {
        const int64_t at = viewPixel(ox, sx, int64_t(x) + column, viewWidth) - box.x;
        columns[size_t(column)] = size_t(std::clamp<int64_t>(at, 0, box.width - 1)) * 4;
      }
      for (int32_t row = 0; row < h; ++row) {
        const int64_t at = viewPixel(oy, sy, int64_t(y) + row, viewHeight) - box.y;
        const uint8_t* from = screen.data() + size_t(std::clamp<int64_t>(at, 0, box.height - 1)) * size_t(box.width) * 4;
        uint8_t* to = pixels.data() + size_t(row) * size_t(w) * 4;
        for (int32_t column = 0; column < w; ++column) memcpy(to + size_t(column) * 4, from + columns[size_t(column)], 4);
      }
    }
  }
  if (bound != defaultFramebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, bound);
  return pixels;
}

void WebGLRenderingContext::copyScaledScreen(bool sub, uint32_t target, int32_t level,
                                             uint32_t internalFormat, int32_t xOffset, int32_t yOffset,
                                             int32_t x, int32_t y, int32_t w, int32_t h) {
  // The canvas rectangle at the canvas's own size (what lies outside the
  // canvas reads as 0) goes into a texture of its own, and GL copies from
  // that: its checks, errors and format conversions stay GL's.
  if (w < 0 || h < 0 || w > maxTextureSize || h > maxTextureSize) {
    synthesizeError(GL_INVALID_VALUE, sub ? "copyTexSubImage2D" : "copyTexImage2D", "size out of range");
    return;
  }
  std::vector<uint8_t> block(w > 0 && h > 0 ? size_t(w) * size_t(h) * 4 : 0, 0);
  int64_t left = std::max<int64_t>(x, 0), bottom = std::max<int64_t>(y, 0);
  int64_t right = std::min<int64_t>(int64_t(x) + w, width), top = std::min<int64_t>(int64_t(y) + h, height);
  if (right > left && top > bottom) {
    int32_t cw = int32_t(right - left), ch = int32_t(top - bottom);
    std::vector<uint8_t> inside = readDrawingBuffer(int32_t(left), int32_t(bottom), cw, ch);
    for (int32_t row = 0; row < ch && !inside.empty(); ++row) {
      memcpy(block.data() + ((size_t(bottom - y) + row) * size_t(w) + size_t(left - x)) * 4,
             inside.data() + size_t(row) * size_t(cw) * 4, size_t(cw) * 4);
    }
  }
  GLStateShadow* shadow = gl_.shadow();
  GLuint previousTexture = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D) : 0;
  GLuint bound = shadow ? shadow->framebuffer : defaultFramebuffer;
  GLuint staging = gl_.genTexture();
  gl_.bindTexture(GL_TEXTURE_2D, staging);
  int unpack = shadow ? shadow->unpackAlignment : 4;
  if (unpack > 4) gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, std::max(w, 1), std::max(h, 1), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 block.empty() ? nullptr : block.data());
  if (unpack > 4) gl_.pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  gl_.bindTexture(GL_TEXTURE_2D, previousTexture);
  GLuint reader = gl_.genFramebuffer();
  gl_.bindFramebuffer(GL_FRAMEBUFFER, reader);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, staging, 0);
  if (sub) gl_.copyTexSubImage2D(target, level, xOffset, yOffset, 0, 0, w, h);
  else gl_.copyTexImage2D(target, level, internalFormat, 0, 0, w, h, 0);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, bound);
  gl_.deleteFramebuffer(reader);
  gl_.deleteTexture(staging);
}

void WebGLRenderingContext::readScaledScreen(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bytes,
                                             int32_t packAlignment) {
  // Only the part within the canvas is written, as GL leaves pixels
  // outside the framebuffer alone.
  int64_t left = std::max<int64_t>(x, 0), bottom = std::max<int64_t>(y, 0);
  int64_t right = std::min<int64_t>(int64_t(x) + w, width), top = std::min<int64_t>(int64_t(y) + h, height);
  if (right <= left || top <= bottom) return;
  int32_t cw = int32_t(right - left), ch = int32_t(top - bottom);
  std::vector<uint8_t> inside = readDrawingBuffer(int32_t(left), int32_t(bottom), cw, ch);
  if (inside.empty()) return;
  size_t alignment = size_t(packAlignment > 0 ? packAlignment : 4);
  size_t stride = (size_t(w) * 4 + alignment - 1) / alignment * alignment;
  for (int32_t row = 0; row < ch; ++row) {
    memcpy(bytes + (size_t(bottom - y) + row) * stride + size_t(left - x) * 4,
           inside.data() + size_t(row) * size_t(cw) * 4, size_t(cw) * 4);
  }
}

void WebGLRenderingContext::copyFromFramebuffer(uint32_t texture, uint32_t target, int32_t level,
                                                uint32_t, bool sub, int32_t xOffset, int32_t yOffset) {
  makeCurrent();
  GLStateShadow* shadow = gl_.shadow();
  GLenum bindTarget = bindTargetOf(target);
  GLuint previous = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, bindTarget) : 0;
  gl_.bindTexture(bindTarget, texture);
  // A canvas copied as an image has its top row first, as a 2D canvas's
  // copy has (the pixel-store settings then apply to both alike); GL keeps
  // the bottom row first.
  int unpack = shadow ? shadow->unpackAlignment : 4;
  if (unpack > 4) gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  std::vector<uint8_t> pixels = readDrawingBuffer(0, 0, width, height);
  if (!pixels.empty()) {
    flipRows(pixels.data(), pixels.data(), size_t(width) * 4, size_t(height));
    if (sub) {
      gl_.texSubImage2D(target, level, xOffset, yOffset, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
    } else {
      gl_.texImage2D(target, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
  }
  if (unpack > 4) gl_.pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  gl_.bindTexture(bindTarget, previous);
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
  auto* texture = new WebGLTexture(nativeContext, gl_.genTexture(), false);
  gl_.activeTexture(GL_TEXTURE0);
  gl_.bindTexture(GL_TEXTURE_2D, texture->name);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.bindTexture(GL_TEXTURE_2D, 0);
  copyToTexture(texture->name, GL_TEXTURE_2D, 0, GL_RGBA);
  return texture;
}

}  // namespace vorel
