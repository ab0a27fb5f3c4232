#include "rt2/render/gl/rendering_context.h"

#include <atomic>

#include "rt2/core/native_context.h"
#include "rt2/io/html_canvas_element.h"

namespace vorel {

namespace {
std::atomic<int32_t> gNextContextId{0};
}

CanvasRenderingContext::CanvasRenderingContext(HTMLCanvasElement* element, int32_t type)
    : nativeContext(currentContext()), canvas(element), contextType(type), contextId(gNextContextId.fetch_add(1)) {}

CanvasRenderingContext::~CanvasRenderingContext() {
  // The batch entry goes first: from now on no batch command reaches us.
  batchAttachment_.reset();
  if (canvas) {
    canvas->forgetRenderingContext(this);
    canvas = nullptr;
  }
}

int32_t CanvasRenderingContext::peekNextContextId() { return gNextContextId.load(); }

}  // namespace vorel
