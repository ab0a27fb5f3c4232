// The display-list functions of vorel_native that do more than call their
// display-list operation (the section nrInit ... nrGetTextHeight of
// runtime/bindings/native_functions.txt names the operations).

#include "runtime/bindings/display_list_functions.h"

#include "runtime/core/host_view_sinks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_value.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"

namespace vorel {

void startDisplayList(DisplayListHost& host, NativeContext* context) {
  if (context && context->hostViews) context->hostViews->nativeRenderStarted();
  // Scripts draw through the GL renderer unless a host chose another.
  if (!host.rendererFactory) host.rendererFactory = &makeOpenGLRenderer;
  initDisplayList(host, context);
}

// The script's buffer is read in place.
void updateDisplayListFromBuffer(DisplayListHost& host, const TypedArrayArg& buffer) {
  updateDisplayList(host, static_cast<const uint8_t*>(buffer.data), buffer.byteLength);
}

void readRenderPixels(DisplayListHost& host, int32_t x, int32_t y, int32_t width, int32_t height,
                      TypedArrayOutput& out) {
  getRenderPixels(host, x, y, width, height, static_cast<uint8_t*>(out.data), out.byteLength);
}

}  // namespace vorel
