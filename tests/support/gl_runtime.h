#pragma once
// A headless runtime to draw on: a native context of the parts given whose main GL context
// draws into a colour renderbuffer of size x size (the "screen", as the GL
// view would give it; a stencil buffer too when asked), the view metrics of
// a view that size (the context's own) showing a canvas of the same size, an image registry and
// a texture manager. Tests, benchmarks and fuzz targets set up the runtime's
// drawing through it, so they all draw the way a frame of the runtime does.
// Header only: it needs the render layer, which the shared test support
// library does not link.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "tests/support/current_gl_calls.h"

namespace vorel::test {

class GLRuntime {
 public:
  GLRuntime(const RuntimeParts& parts, int size, bool withStencil = false) : size_(size) {
    context = new NativeContext(parts);
    main = new GLContext(context->viewMetrics, nullptr, 13);
    context->glContext = ownLayer(main);
    main->makeCurrent();
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, main->getDefaultFramebuffer());
    screen = attach(GL_RGBA8_OES, GL_COLOR_ATTACHMENT0);
    if (withStencil) stencil = attach(GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT);
    setViewScale(1);
    context->images = ownLayer(new ImageSystem(context));
    context->imageCache = ownLayer(new ImageCache(context));
  }

  ~GLRuntime() {
    main->makeCurrent();
    if (screen) test::currentCalls().deleteRenderbuffer(screen);
    if (stencil) test::currentCalls().deleteRenderbuffer(stencil);
    // A text canvas may have made the context's shared 2D context, whose GL
    // context is a child of the main one: it goes first.
    context->shared2dContext.reset();
    delete context;  // and with it the GL context, the registry, the manager and the view
  }

  GLRuntime(const GLRuntime&) = delete;
  GLRuntime& operator=(const GLRuntime&) = delete;

  // Whether the screen can be drawn to (checked on the bound framebuffer).
  static bool screenComplete() { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

  // The view of size x size pixels shows a canvas of size / scale at full
  // size: the screen mapping scales by `scale`.
  void setViewScale(int scale) const {
    ViewMetrics& view = context->viewMetrics;
    view.setViewSize(size_, size_, 1);
    view.setCanvasWidth(size_ / scale);
    view.setCanvasHeight(size_ / scale);
    view.setStyleWidth(size_);
    view.setStyleHeight(size_);
    view.markDirty();
    view.update();
  }

  int size() const { return size_; }

  NativeContext* context = nullptr;
  GLContext* main = nullptr;  // owned by the context
  GLuint screen = 0;
  GLuint stencil = 0;

 private:
  GLuint attach(GLenum format, GLenum attachment) const {
    GLuint buffer = test::currentCalls().genRenderbuffer();
    test::currentCalls().bindRenderbuffer(GL_RENDERBUFFER, buffer);
    test::currentCalls().renderbufferStorage(GL_RENDERBUFFER, format, size_, size_);
    test::currentCalls().framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
  }

  int size_;
};

}  // namespace vorel::test
