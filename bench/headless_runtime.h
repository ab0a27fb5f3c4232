#pragma once
// The GL side of a headless benchmark run: a native context whose main GL
// context has a colour buffer of kScreen x kScreen as the screen, the view
// metrics of a view that size, images and a texture manager.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <vector>

#include "rt2/core/native_context.h"
#include "rt2/core/view_metrics.h"
#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/image/image.h"
#include "rt2/render/image/image_cache.h"
#include "rt2/render/image/image_system.h"

namespace vorel::bench {

constexpr int kScreen = 512;

struct Headless {
  Headless() {
    context = new NativeContext();
    main = new GLContext(nullptr, 13);
    context->glContext = ownLayer(main);
    main->makeCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, main->getDefaultFramebuffer());
    colour = gl::genRenderbuffer();
    gl::bindRenderbuffer(GL_RENDERBUFFER, colour);
    gl::renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kScreen, kScreen);
    gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ViewMetrics::reset(context);
    ViewMetrics::setViewSize(kScreen, kScreen, 1);
    ViewMetrics::setCanvasWidth(kScreen);
    ViewMetrics::setCanvasHeight(kScreen);
    ViewMetrics::setStyleWidth(kScreen);
    ViewMetrics::setStyleHeight(kScreen);
    ViewMetrics::markDirty();
    ViewMetrics::update();
    context->images = ownLayer(new ImageSystem(context));
    context->imageCache = ownLayer(new ImageCache(context));
  }
  ~Headless() {
    for (Image* image : images) image->release();
    main->makeCurrent();
    gl::deleteRenderbuffer(colour);
    context->shared2dContext.reset();
    delete context;
    ViewMetrics::reset(nullptr);
  }
  NativeContext* context = nullptr;
  GLContext* main = nullptr;
  GLuint colour = 0;
  std::vector<Image*> images;
};


}  // namespace vorel::bench
