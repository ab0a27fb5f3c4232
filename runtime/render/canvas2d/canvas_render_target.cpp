/*
 * Keeps a canvas's texture and attaches it for drawing. Size changes and texture exchanges only
 * mark the target dirty; prepare() makes the storage later, when the GL context is current. bind()
 * must run before each pass that draws or reads, because another target may have used the same
 * framebuffer in between. Without a GL context, sizes are still tracked but nothing is bound or
 * allocated.
 */
#include "runtime/render/canvas2d/canvas_render_target.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

CanvasRenderTarget::CanvasRenderTarget(NativeContext* nativeContext, int32_t contextId)
    : nativeContext_(nativeContext), contextId_(contextId) {
  shared_.reset(sharedContextFor(nativeContext));
  if (!shared_) return;
  glContext_ = shared_->getGLContext();
  if (glContext_) {
    gl_ = glContext_->calls();
    // Borrowed from the GL context, like the stencil buffer below; the destructor compares both
    // with the context's own before deleting.
    framebuffer_ = glContext_->getDefaultFramebuffer();
    stencilRenderbuffer_ = glContext_->getStencilRenderbuffer();
  }
}

CanvasRenderTarget::~CanvasRenderTarget() {
  if (glContext_) {
    glContext_->makeCurrent();
    // Unbinding is right only while this target is the current one; otherwise it would pull the
    // framebuffer from under another canvas.
    bool current = shared_ && shared_->currentTarget() == this;
    if (framebuffer_ != 0) {
      if (current) gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
      if (framebuffer_ != glContext_->getDefaultFramebuffer()) gl_.deleteFramebuffer(framebuffer_);
      if (texture_ != 0) gl_.deleteTexture(texture_);
      if (stencilRenderbuffer_ != 0 && stencilRenderbuffer_ != glContext_->getStencilRenderbuffer()) {
        gl_.deleteRenderbuffer(stencilRenderbuffer_);
      }
    }
  }
  // The shared context keeps a plain pointer to its current target, which would dangle after this.
  if (shared_ && shared_->currentTarget() == this) shared_->setCurrentTarget(nullptr);
}

void CanvasRenderTarget::resize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return;
  // Without a GL context the limit is 0 and nothing is clamped. With a limit of 4096, 5000 x 0
  // becomes 4096 x 1.
  int32_t limit = glContext_ ? glContext_->maxTextureSize : 0;
  if (limit > 0 && (width > limit || height > limit)) {
    logMessage(LOG_WARNING, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", width, height,
               limit);
    width = std::min(width, limit);
    height = std::min(height, limit);
  }
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  // Setting the same size again leaves the target clean and its pixels in place.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    dirty_ = true;
    noteContentChanged();
  }
}

bool CanvasRenderTarget::prepare() {
  if (!dirty_ || !glContext_) return false;
  if (framebuffer_ == 0) framebuffer_ = gl_.genFramebuffer();
  gl_.activeTexture(GL_TEXTURE0);
  if (texture_ == 0) {
    texture_ = gl_.genTexture();
    gl_.bindTexture(GL_TEXTURE_2D, texture_);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    gl_.bindTexture(GL_TEXTURE_2D, texture_);
  }
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Specifying the storage anew drops the old pixels, even when the texture name stays.
  gl_.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl_.bindTexture(GL_TEXTURE_2D, 0);
  // Colour and stencil: five bytes a pixel.
  if (nativeContext_) nativeContext_->reportNativeMemory(size_t(width_) * size_t(height_) * 5);
  if (stencilRenderbuffer_ == 0) stencilRenderbuffer_ = gl_.genRenderbuffer();
  gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer_);
  // This may be the shared stencil buffer, now sized for this canvas; bind() sizes it again when
  // another canvas takes its turn.
  gl_.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width_, height_);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
  gl_.viewport(0, 0, width_, height_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    logMessage(LOG_ERROR, "Failed to make complete framebuffer object 0x%X", status);
  }
  gl_.clearColor(0, 0, 0, 0);
  // Storage made without data has undefined contents, so colour and stencil are both cleared.
  gl_.clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  dirty_ = false;
  return true;
}

void CanvasRenderTarget::bind() {
  if (!glContext_) return;
  // Counted on every bind, even one made just for reading, so the version may rise without the
  // pixels changing.
  noteContentChanged();
  // prepare() has already attached, set the viewport and cleared.
  if (prepare()) return;
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  if (stencilRenderbuffer_ == glContext_->getStencilRenderbuffer()) {
    glContext_->setViewportSize(width_, height_);
    glContext_->resizeDepthStencilBuffers(width_, height_);
  } else {
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
  }
  gl_.viewport(0, 0, width_, height_);
  // Only the stencil is cleared: the colour keeps what earlier frames drew.
  gl_.clear(GL_STENCIL_BUFFER_BIT);
}

// The caller owns the returned name. With texture_ at 0, neither the destructor nor adoptTexture
// will delete it.
uint32_t CanvasRenderTarget::giveUpTexture() {
  uint32_t texture = texture_;
  texture_ = 0;
  dirty_ = true;
  noteContentChanged();
  return texture;
}

void CanvasRenderTarget::adoptTexture(uint32_t texture) {
  // A target handed its own texture again must not delete it.
  if (texture_ != 0 && texture_ != texture && glContext_) gl_.deleteTexture(texture_);
  texture_ = texture;
  dirty_ = true;
  noteContentChanged();
}

}  // namespace vorel
