/*
 * Gives each rendering context its number, its native context and its link to a canvas, and undoes
 * that link when the context dies. It also keeps the process-wide makers and the pixel encoder
 * that other code registers.
 */
#include "rt2/core/rendering_context.h"

#include <atomic>

#include "rt2/core/canvas_element.h"
#include "rt2/core/native_context.h"

namespace vorel {

namespace {
std::atomic<int32_t> gNextContextId{0};
RenderingContextMaker gMakers[2] = {nullptr, nullptr};
CanvasPixelEncoder gPixelEncoder = nullptr;
}  // namespace

CanvasRenderingContext::CanvasRenderingContext(CanvasElement* element, int32_t type)
    : nativeContext(currentContext()),
      contextType(type),
      contextId(gNextContextId.fetch_add(1)),
      canvas_(element) {}

CanvasRenderingContext::~CanvasRenderingContext() {
  // The batch entry goes first: from now on no batch command reaches us.
  batchAttachment_.reset();
  if (canvas_) {
    // The canvas is told first; otherwise it would keep a pointer to a deleted context.
    canvas_->forgetRenderingContext(this);
    canvas_ = nullptr;
  }
}

void CanvasRenderingContext::setCanvas(CanvasElement* element) {
  canvas_ = element;
}

int32_t CanvasRenderingContext::peekNextContextId() { return gNextContextId.load(); }

bool registerRenderingContextMaker(int32_t type, RenderingContextMaker maker) {
  // Only types 0 and 1 have a slot. A later maker for the same type replaces the earlier one.
  if (type < 0 || type > 1 || !maker) return false;
  gMakers[type] = maker;
  return true;
}

RenderingContextMaker renderingContextMaker(int32_t type) {
  return type == 0 || type == 1 ? gMakers[type] : nullptr;
}

void registerCanvasPixelEncoder(CanvasPixelEncoder encoder) { gPixelEncoder = encoder; }

std::string encodeCanvasPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  // Without an encoder the result is an empty data URL.
  return gPixelEncoder ? gPixelEncoder(pixels, width, height) : "data:,";
}

}  // namespace vorel
