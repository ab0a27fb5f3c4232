// The render layer's systems in every native context: the image system and
// cache, the main GL context, fonts, the shared 2D context and the display
// list; and the encoder of a canvas element's pixels. Registered before main (see rt2/core/context_hooks.h); the link
// options of vorel_render keep this file in every program that links the
// library.

#include "rt2/core/context_hooks.h"
#include "rt2/core/native_context.h"
#include "rt2/core/rendering_context.h"
#include "rt2/render/canvas2d/canvas_rendering_context_2d.h"
#include "rt2/render/canvas2d/shared_2d_context.h"
#include "rt2/render/displaylist/display_list_ops.h"
#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/image/image_cache.h"
#include "rt2/render/image/image_encode.h"
#include "rt2/render/image/image_system.h"
#include "rt2/render/text/font_face.h"

namespace vorel {

namespace {

void prepareFrame(NativeContext* context) {
  GLContext* gl = context->glContext.get();
  if (!gl) return;
  if (context->running) {
    ViewportRestoreGuard restore(gl);
  }
  gl->hasFrameContent = false;
}

void presentFrame(NativeContext* context, CanvasRenderingContext* mainContext) {
  if (mainContext && mainContext->getContextType() == kCanvasContext2D) {
    presentCanvas2D(mainContext, context->glContext.get());
  }
  if (context->glContext) context->glContext->blitDrawingBuffer();
}

Shared2dContext* createShared2dContext(NativeContext* context, CoreObject** owner) {
  Shared2dContext* shared = createShared2dContextFor(context);
  if (owner) *owner = shared;
  return shared;
}

bool registerRenderContextHooks() {
  ContextHooks& hooks = contextHooks();
  hooks.createImageSystem = [](NativeContext* context) {
    context->images = ownLayer(new ImageSystem(context));
  };
  hooks.startImageSystem = [](NativeContext* context) { context->images->start(); };
  hooks.deleteImageSystem = [](NativeContext* context) { context->images.reset(); };
  hooks.createImageCache = [](NativeContext* context) {
    context->imageCache = ownLayer(new ImageCache(context));
    GLStateShadow::resetDrawCallCounters();
  };
  hooks.deleteImageCache = [](NativeContext* context) { context->imageCache.reset(); };
  hooks.tearDownDisplayList = [](NativeContext*) { destroyDisplayList(); };
  hooks.clearFontCaches = [](NativeContext*) { clearFontCaches(); };
  hooks.prepareFrame = &prepareFrame;
  hooks.makeGLContextCurrent = [](NativeContext* context) {
    if (context->glContext) context->glContext->makeCurrent();
  };
  hooks.deleteGLContext = [](NativeContext* context) { context->glContext.reset(); };
  hooks.frameReceivedDrawing = [](NativeContext* context) {
    return context->glContext && context->glContext->hasFrameContent;
  };
  hooks.renderingContextAttached = [](NativeContext* context) {
    return context->glContext && context->glContext->attachedContext;
  };
  hooks.presentFrame = &presentFrame;
  hooks.createShared2dContext = &createShared2dContext;
  registerCanvasPixelEncoder([](const uint8_t* pixels, int32_t width, int32_t height) {
    return pixelsToDataURL(pixels, width, height, false, 0, 0);
  });
  return true;
}

}  // namespace

}  // namespace vorel

// Named by the link options of vorel_render (rt2/CMakeLists.txt).
extern "C" {
extern const bool vorel_render_context_hooks;
const bool vorel_render_context_hooks = vorel::registerRenderContextHooks();
}
