#pragma once
// One call for tests and tools: a current, surfaceless OpenGL ES 2 context
// on the process's EGL display, optionally with a colour framebuffer of a
// given size bound, and read-back of what was drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/platform_gl_context.h"

namespace vorel {

class HeadlessGL {
 public:
  // width and height above 0 also make and bind a framebuffer object with
  // an RGBA8 colour renderbuffer of that size.
  explicit HeadlessGL(int width = 0, int height = 0);
  ~HeadlessGL();
  HeadlessGL(const HeadlessGL&) = delete;
  HeadlessGL& operator=(const HeadlessGL&) = delete;

  // False when no context could be made current; error() says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  PlatformGLContext* context() const { return context_.get(); }
  uint32_t framebuffer() const { return framebuffer_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Makes the context current again (after code under test switched).
  bool makeCurrent();
  // RGBA bytes of the bound framebuffer's (x, y, w, h), rows bottom-up as
  // GL returns them.
  static std::vector<uint8_t> readPixels(int x, int y, int w, int h);
  // The RGBA value of one pixel of the bound framebuffer, as 0xRRGGBBAA.
  static uint32_t pixel(int x, int y);
  // The GL_VERSION string of the current context ("" when none).
  static std::string versionString();

 private:
  std::unique_ptr<PlatformGLContext> context_;
  uint32_t framebuffer_ = 0;
  uint32_t colorbuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool ok_ = false;
  std::string error_;
};

}  // namespace vorel
