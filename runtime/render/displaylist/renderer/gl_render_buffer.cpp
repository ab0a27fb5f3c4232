/*
 * Keeps an off-screen colour texture with its framebuffer, and adds stencil storage only when it
 * is asked for. The first resize creates the texture and framebuffer, and ensureDepthStencil does
 * nothing until that has happened. A later change of size keeps both objects but drops the depth
 * and stencil storage, so ensureDepthStencil must run again before stencil use.
 */
#include "runtime/render/displaylist/renderer/gl_render_buffer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

WebGLTexture* textureOfResource(const RenderResource* resource) {
  // A null resource or one of another kind gives null. The pointer is borrowed: the resource keeps
  // its own reference.
  auto* held = dynamic_cast<const DisplayGLTexture*>(resource);
  return held ? held->texture.get() : nullptr;
}

GLRenderBuffer::GLRenderBuffer(DisplayListHost& host, WebGLRenderingContext* webgl, bool separateDepthStencil)
    : DisplayRenderBuffer(host), webgl_(webgl), separateDepthStencil_(separateDepthStencil) {}

GLRenderBuffer::~GLRenderBuffer() {
  if (!webgl_) return;
  // GL deletes act on the current context, so this buffer's context has to be current first.
  webgl_->makeCurrent();
  dropDepthStencil();
  if (framebuffer_) webgl_->deleteFramebuffer(framebuffer_.get());
  if (texture_) webgl_->deleteTexture(texture_.get());
}

void GLRenderBuffer::dropDepthStencil() {
  // In the packed case depth_ alone holds the shared renderbuffer and stencil_ is null, so it is
  // deleted once.
  if (depth_) webgl_->deleteRenderbuffer(depth_.get());
  if (stencil_) webgl_->deleteRenderbuffer(stencil_.get());
  depth_.reset();
  stencil_.reset();
  packed_ = false;
}

void GLRenderBuffer::resize(int32_t w, int32_t h) {
  if (!webgl_) return;
  if (w <= 0) w = 3;
  if (h <= 0) h = 3;
  const int32_t limit = webgl_->getMaxTextureSize();
  // With a limit of 4096, 5000 x 100 becomes 4096 x 100: each side is clamped alone, so the
  // proportions can change. Read width and height afterwards for the real size.
  if (limit > 0 && (w > limit || h > limit)) {
    logMessage(LOG_WARNING, "display list: render buffer %u of %d x %d exceeds the texture limit %d; clamped", id(), w,
               h, limit);
    if (w > limit) w = limit;
    if (h > limit) h = limit;
  }
  WebGLRenderingContext* gl = webgl_.get();
  if (!texture_) {
    texture_ = ObjectRef<WebGLTexture>::adopt(gl->createTexture());
    gl->bindTexture(GL_TEXTURE_2D, texture_.get());
    gl->pixelStorei(kUnpackPremultiplyAlphaWebGL, 1);
    // The default minifying filter needs mipmaps, and GLES2 samples sizes that are not powers of
    // two only with clamped edges and no mipmaps.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    framebuffer_ = ObjectRef<WebGLFramebuffer>::adopt(gl->createFramebuffer());
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.get(), 0);
    width = w;
    height = h;
    return;
  }
  if (w == width && h == height) return;
  gl->bindTexture(GL_TEXTURE_2D, texture_.get());
  // New storage for the same texture object keeps the framebuffer attachment valid, but the old
  // pixels are lost.
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
  width = w;
  height = h;
  // Made again at the new size on the next stencil use.
  dropDepthStencil();
}

void GLRenderBuffer::ensureDepthStencil() {
  // Either reference being set means storage exists at the current size, because resize clears
  // both when the size changes.
  if (!webgl_ || !framebuffer_ || depth_ || stencil_) return;
  WebGLRenderingContext* gl = webgl_.get();
  gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
  GLContext* context = gl->getGLContext();
  const bool packed = !separateDepthStencil_ && context && context->packedDepthStencil;
  if (packed) {
    depth_ = ObjectRef<WebGLRenderbuffer>::adopt(gl->createRenderbuffer());
    gl->bindRenderbuffer(GL_RENDERBUFFER, depth_.get());
    gl->renderbufferStorage(GL_RENDERBUFFER, kDepthStencil, width, height);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    // One renderbuffer serves both attachment points.
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    packed_ = true;
  } else {
    // The stencil alone: the renderer never tests depth, and many drivers
    // refuse separate depth and stencil buffers on one framebuffer.
    stencil_ = ObjectRef<WebGLRenderbuffer>::adopt(gl->createRenderbuffer());
    gl->bindRenderbuffer(GL_RENDERBUFFER, stencil_.get());
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_.get());
    packed_ = false;
  }
  gl->bindRenderbuffer(GL_RENDERBUFFER, nullptr);
  if (gl->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    logMessage(LOG_ERROR, "display list: render buffer %u is incomplete with its depth and stencil storage", id());
  }
}

}  // namespace vorel
