#include "runtime/dom/html_canvas_element.h"

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/rendering_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/html_tree.h"
#include "runtime/dom/parse_state.h"

namespace vorel {

namespace {

// Larger canvases are not encoded from a blank block (the block alone
// would be gigabytes for a script-chosen size).
constexpr int64_t kMaxBlankPixels = 16384LL * 16384LL;

// A width or height attribute read as HTML reads non-negative integers:
// leading white space and a '+' are skipped, the digits count and what
// follows them does not ("200px" is 200); anything else is no size.
std::optional<int32_t> canvasDimension(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  size_t i = 0;
  while (i < text->size() && std::strchr(" \t\n\f\r", (*text)[i]) && (*text)[i] != '\0') ++i;
  if (i < text->size() && (*text)[i] == '+') ++i;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i, ++digits) {
    value = value * 10 + ((*text)[i] - '0');
    if (value > INT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

bool setMainCanvas(NativeContext* context, HTMLCanvasElement* canvas) {
  if (!context || !canvas) return false;
  if (context->mainCanvas) return false;
  if (!context->displayListInitialised) {
    canvas->isMainCanvas = true;
    canvas->mainView = context->viewMetrics.weakLink();
    context->mainCanvas.reset(canvas);
    // Its size was set before it became the main canvas: the view's
    // scale and the drawing's viewport follow it from now on.
    context->viewMetrics.setCanvasWidth(canvas->width);
    context->viewMetrics.setCanvasHeight(canvas->height);
  }
  return true;
}

HTMLCanvasElement::HTMLCanvasElement(NativeContext* context)
    : HTMLElement(nullptr, nullptr, NodeKind::kCanvas), nativeContext_(context) {
  link();
}

HTMLCanvasElement::HTMLCanvasElement(ParseState* document, GumboNode* node)
    : HTMLElement(document, node, NodeKind::kCanvas), nativeContext_(document ? document->nativeContext() : nullptr) {
  link();
  // The markup sizes its canvas as a browser reads it; a missing or bad
  // attribute keeps the default.
  if (std::optional<int32_t> w = canvasDimension(getAttribute("width"))) width = *w;
  if (std::optional<int32_t> h = canvasDimension(getAttribute("height"))) height = *h;
}

void HTMLCanvasElement::link() {
  if (!nativeContext_) return;
  list_ = nativeContext_->canvases;
  next_ = list_->first;
  if (list_->first) list_->first->previous_ = this;
  list_->first = this;
  ++list_->live;
}

HTMLCanvasElement::~HTMLCanvasElement() {
  if (context_) context_->forgetCanvas();
  context_.reset();
  if (!list_) return;
  if (previous_) previous_->next_ = next_;
  if (next_) next_->previous_ = previous_;
  if (list_->first == this) list_->first = next_;
  --list_->live;
}

void HTMLCanvasElement::onAddToDocument() {
  ObjectRef<HTMLCanvasElement> keep(this);  // the script callback may drop other references
  CoreObject::callMethod(this, kScriptNone, "onAddToDocument");
  setMainCanvas(nativeContext_, this);
  attached = true;
}

CanvasRenderingContext* HTMLCanvasElement::getContext(const CanvasContextKinds* kinds, int32_t type,
                                                     int32_t attributes) {
  if (!attached && document() && document()->isInDocument(parserNode())) {
    setMainCanvas(nativeContext_, this);
  }
  if (context_) {
    int32_t have = context_->getContextType();
    if (have == type || (type == 1 && have == 2)) return context_.get();
    return nullptr;
  }
  if (type != 0 && type != 1) return nullptr;
  RenderingContextMaker maker = kinds ? kinds->maker(type) : nullptr;
  if (!maker) {
    logMessage(LOG_ERROR, "canvas: no %s context in this build", type == 0 ? "2d" : "webgl");
    return nullptr;
  }
  context_ = ObjectRef<CanvasRenderingContext>::adopt(maker(nativeContext_, this, attributes));
  if (context_) reportSurfaceMemory();
  return context_.get();
}

void HTMLCanvasElement::setWidth(int32_t w) {
  if (w < 0) return;
  if (w != width) {
    width = w;
    if (isMainCanvas) {
      if (std::shared_ptr<ViewMetrics> view = mainView.lock()) view->setCanvasWidth(w);
    }
    if (context_) {
      context_->resize(width, height);
      reportSurfaceMemory();
    }
  }
  if (context_) context_->resetForSizeSet();
}

void HTMLCanvasElement::setSizeProperty(bool isWidth, uint32_t value) {
  const int32_t fallback = isWidth ? kDefaultWidth : kDefaultHeight;
  const int32_t size = value > static_cast<uint32_t>(INT32_MAX) ? fallback : static_cast<int32_t>(value);
  if (GumboNode* node = parserNode()) html::setAttribute(node, isWidth ? "width" : "height", std::to_string(size));
  if (isWidth) setWidth(size);
  else setHeight(size);
}

bool HTMLCanvasElement::isSizeAttribute(std::string_view name) {
  auto is = [&](std::string_view wanted) {
    return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), name.size()) == 0;
  };
  return is("width") || is("height");
}

void HTMLCanvasElement::onAttributeChanged(std::string_view name) {
  if (name == "width") setWidth(canvasDimension(getAttribute("width")).value_or(kDefaultWidth));
  if (name == "height") setHeight(canvasDimension(getAttribute("height")).value_or(kDefaultHeight));
}

void HTMLCanvasElement::setHeight(int32_t h) {
  if (h < 0) return;
  if (h != height) {
    height = h;
    if (isMainCanvas) {
      if (std::shared_ptr<ViewMetrics> view = mainView.lock()) view->setCanvasHeight(h);
    }
    if (context_) {
      context_->resize(width, height);
      reportSurfaceMemory();
    }
  }
  if (context_) context_->resetForSizeSet();
}

std::string HTMLCanvasElement::toDataURL(const CanvasContextKinds* kinds) {
  if (context_) return context_->toDataURL();
  if (width <= 0 || height <= 0) return "data:,";
  if (static_cast<int64_t>(width) * height > kMaxBlankPixels) {
    logMessage(LOG_ERROR, "canvas: %dx%d is too large to encode", width, height);
    return "data:,";
  }
  std::vector<uint8_t> blank(static_cast<size_t>(width) * height * 4, 0);
  return kinds ? kinds->encodePixels(blank.data(), width, height) : "data:,";
}

void HTMLCanvasElement::reportSurfaceMemory() {
  // The context keeps a surface of the canvas's size (and its copies on
  // the way to the GPU) that the collector cannot see; counted at once, a
  // page that makes and drops canvases gets collections in step with it at
  // the ends of frames. Only counted here: the new context is held through
  // raw pointers until its caller hands it out. The rendering context's
  // own native context is told.
  NativeContext* context = context_ ? context_->getNativeContext() : nullptr;
  if (context && width > 0 && height > 0) {
    context->noteNativeMemory(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  }
}

void HTMLCanvasElement::forgetRenderingContext(CanvasRenderingContext* context) {
  // The context is being destroyed: drop the pointer without releasing.
  if (context && context_.get() == context) context_.leak();
}

void HTMLCanvasElement::releaseAllRenderingContexts(NativeContext& context) {
  // Releasing a context can release its canvas, which unlinks itself; take
  // the contexts out first, then release them.
  std::vector<CanvasRenderingContext*> contexts;
  for (HTMLCanvasElement* c = context.canvases->first; c; c = c->next_) {
    if (c->context_) contexts.push_back(c->context_.leak());
  }
  for (CanvasRenderingContext* context : contexts) {
    context->forgetCanvas();
    context->release();
  }
}

size_t HTMLCanvasElement::liveCount(const NativeContext& context) { return context.canvases->live; }

}  // namespace vorel
