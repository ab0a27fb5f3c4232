// The render layer's systems in every native context: the image system and
// cache, the main GL context, fonts, the shared 2D context and the display
// list.

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/rendering_context.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/text/font_store.h"
#include "runtime/assembly/layer_parts.h"

namespace vorel {

namespace {

class RenderLayer final : public RenderSystems {
 public:
  void createImageSystem(NativeContext& context) const override {
    context.images = ownLayer(new ImageSystem(&context));
  }
  void startImageSystem(NativeContext& context) const override { context.images->start(); }
  void deleteImageSystem(NativeContext& context) const override { context.images.reset(); }
  void createImageCache(NativeContext& context) const override {
    context.imageCache = ownLayer(new ImageCache(&context));
    if (context.glContext) context.glContext->drawCalls().reset();
  }
  void deleteImageCache(NativeContext& context) const override { context.imageCache.reset(); }
  void tearDownDisplayList(NativeContext& context) const override {
    destroyDisplayList(displayListHostOf(context));
    context.displayListHost.reset();
  }
  void clearFontCaches(NativeContext& context) const override {
    // The shared 2D context draws with the run's fonts.
    if (context.shared2dContext) {
      context.getShared2dContext()->clearText();
    } else if (context.fonts) {
      context.fonts->clear(false);
    }
  }
  void prepareFrame(NativeContext& context) const override {
    GLContext* gl = context.glContext.get();
    if (!gl) return;
    if (context.running) {
      ViewportRestoreGuard restore(gl);
    }
    gl->hasFrameContent = false;
    gl->showsKeptPicture = false;
  }
  void makeGLContextCurrent(NativeContext& context) const override {
    if (context.glContext) context.glContext->makeCurrent();
  }
  void deleteGLContext(NativeContext& context) const override { context.glContext.reset(); }
  bool frameReceivedDrawing(NativeContext& context) const override {
    return context.glContext && context.glContext->hasFrameContent;
  }
  bool renderingContextAttached(NativeContext& context) const override {
    return context.glContext && context.glContext->attachedContext;
  }
  void presentFrame(NativeContext& context, CanvasRenderingContext* mainContext) const override {
    GLContext* gl = context.glContext.get();
    if (!gl) return;
    // A 2D canvas is shown whole every frame from its own kept surface.
    if (mainContext && mainContext->getContextType() == kCanvasContext2D) {
      presentCanvas2D(mainContext, gl);
      gl->blitDrawingBuffer();
      // Unchanged, it is shown again only under what lies over it.
      gl->keepGamePicture(gl->hasFrameContent);
      return;
    }
    gl->blitDrawingBuffer();
    gl->keepGamePicture(gl->hasFrameContent);
  }
  Shared2dContext* createShared2dContext(NativeContext& context, CoreObject** owner) const override {
    Shared2dContext* shared = createShared2dContextFor(&context);
    if (owner) *owner = shared;
    return shared;
  }
};

}  // namespace

const RenderSystems& renderLayerSystems() {
  // Never destroyed: contexts may still be torn down while the process
  // exits.
  static const auto* layer = new RenderLayer();
  return *layer;
}

}  // namespace vorel
