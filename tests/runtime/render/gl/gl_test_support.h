#pragma once
// A main GL context on a headless view of a given size, with the view
// metrics filled as the player fills them: the base of the GL tests.

#include <GLES2/gl2.h>

#include <memory>

#include "platform/ui/gl_view.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/core/rendering_context.h"

namespace vorel::test {

struct MainGL {
  MainGL(int32_t width, int32_t height, float scale = 1.0f) {
    GLViewOptions options;
    options.width = width;
    options.height = height;
    options.scale = scale;
    view = GLView::createHeadless(options);
    metrics.setViewSize(static_cast<float>(width), static_cast<float>(height), scale);
    context = std::make_unique<MainGLContext>(metrics);
    attached = context->attachDrawable(view.get(), &pixelWidth, &pixelHeight);
  }
  ~MainGL() { context.reset(); }
  // The frame presented last, top row first.
  RgbaImage present() {
    context->swapBuffers();
    RgbaImage frame;
    view->presentedFrame(&frame);
    return frame;
  }

  std::unique_ptr<GLView> view;
  ViewMetrics metrics;  // the geometry of `view`, which the context draws for
  std::unique_ptr<MainGLContext> context;
  bool attached = false;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
};

// A rendering context that only carries a viewport and scissor box.
class BoxOnlyContext : public CanvasRenderingContext {
 public:
  explicit BoxOnlyContext(NativeContext* run = nullptr) : CanvasRenderingContext(run, nullptr, kCanvasContext2D) {}
  void resize(int32_t, int32_t) override {}
  std::string toDataURL() override { return ""; }
  void makeCurrent() override {}
  void copyToTexture(uint32_t, uint32_t, int32_t, uint32_t) override {}
  void copySubToTexture(uint32_t, uint32_t, int32_t, int32_t, int32_t) override {}
  WebGLTexture* getTexture() override { return nullptr; }
};

// A 2 x 2 RGBA texture: first row red, second row blue.
inline GLuint makeRedOverBlueTexture() {
  const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;
constexpr uint32_t kClear = 0x00000000u;

}  // namespace vorel::test
