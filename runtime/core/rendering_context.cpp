/*
 * Keeps the link from a rendering context to its canvas and picks the maker or encoder for the
 * canvas code. The destructor drops the batch entry first and then tells the canvas, if one is
 * still linked.
 */
#include "runtime/core/rendering_context.h"

#include "runtime/core/canvas_element.h"
#include "runtime/core/native_context.h"

namespace vorel {

CanvasRenderingContext::CanvasRenderingContext(NativeContext* context, CanvasElement* element, int32_t type)
    : nativeContext(context),
      contextType(type),
      contextId(context ? context->nextRenderingContextId++ : -1),
      canvas_(element) {}

CanvasRenderingContext::~CanvasRenderingContext() {
  // The batch entry goes first: from now on no batch command reaches us.
  batchAttachment_.reset();
  // Null when the canvas went first and cleared the link through forgetCanvas.
  if (canvas_) {
    canvas_->forgetRenderingContext(this);
    canvas_ = nullptr;
  }
}

void CanvasRenderingContext::setCanvas(CanvasElement* element) {
  canvas_ = element;
}

RenderingContextMaker CanvasContextKinds::maker(int32_t type) const {
  if (type == kCanvasContext2D) return make2D;
  if (type == kCanvasContextWebGL) return makeWebGL;
  return nullptr;
}

std::string CanvasContextKinds::encodePixels(const uint8_t* pixels, int32_t width, int32_t height) const {
  return encoder ? encoder(pixels, width, height) : "data:,";
}

}  // namespace vorel
