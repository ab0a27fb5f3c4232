/*
 * Sets up a context and, when a size is given, a renderbuffer-backed framebuffer to draw into,
 * then reads pixels back from it. The constructor stops at the first failure with error_ set, and
 * ok_ turns true just at its end. The static readers work on whatever context and framebuffer are
 * current, so makeCurrent comes first if other code has switched them.
 */
#include "platform/gl/headless_gl.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "platform/gl/egl_display.h"

namespace vorel {

HeadlessGL::HeadlessGL(int width, int height) {
  if (EglDisplay::get() == EGL_NO_DISPLAY) {
    error_ = EglDisplay::lastError();
    return;
  }
  context_ = std::make_unique<PlatformGLContext>();
  if (!context_->isValid() || !PlatformGLContext::setCurrentContext(context_.get())) {
    error_ = "could not make an OpenGL ES 2 context current";
    return;
  }
  // Without a size ok_ still becomes true, but the context has no surface, so the caller must bind
  // a framebuffer before drawing.
  if (width > 0 && height > 0) {
    width_ = width;
    height_ = height;
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorbuffer_);
    // Core ES 2 has only 16-bit colour formats for renderbuffers; eight bits a channel come from
    // an extension.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorbuffer_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      error_ = "test framebuffer incomplete";
      return;
    }
    glViewport(0, 0, width, height);
  }
  ok_ = true;
}

HeadlessGL::~HeadlessGL() {
  // The names belong to this context, so it has to be current for the deletes; after a failed
  // constructor they may be set too.
  if (context_ && context_->isValid() && PlatformGLContext::setCurrentContext(context_.get())) {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colorbuffer_) glDeleteRenderbuffers(1, &colorbuffer_);
  }
  // Leaves the thread without a current context, even if another one was current before.
  PlatformGLContext::setCurrentContext(nullptr);
}

bool HeadlessGL::makeCurrent() {
  if (!context_ || !PlatformGLContext::setCurrentContext(context_.get())) return false;
  if (framebuffer_) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  return true;
}

std::vector<uint8_t> HeadlessGL::readPixels(int x, int y, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4);
  if (out.empty()) return out;
  // An RGBA row is a multiple of 4 bytes (3 pixels make 12), so this alignment adds no padding and
  // the buffer size above fits exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

uint32_t HeadlessGL::pixel(int x, int y) {
  std::vector<uint8_t> p = readPixels(x, y, 1, 1);
  // Bytes 11 22 33 FF become 0x112233FF.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string HeadlessGL::versionString() {
  if (!PlatformGLContext::currentContext()) return "";
  const GLubyte* v = glGetString(GL_VERSION);
  return v ? reinterpret_cast<const char*>(v) : "";
}

}  // namespace vorel
