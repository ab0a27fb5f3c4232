#pragma once
// The canvas element: an element of the document (or made natively, with
// no document) that carries the size of a drawing surface and owns its one
// rendering context, 2D (type 0) or WebGL (type 1). The first canvas a
// script puts into the document, or that gets a context while it is part
// of the page, becomes the runtime's main canvas, whose content is
// presented every frame (unless the native display list draws instead).
//
// The rendering contexts are built in the render layer; the caller hands
// the kinds the program has, the function that makes each
// (runtime/core/rendering_context.h), and they see the element only as its
// CanvasElement interface, so neither layer includes the other.
//
// A canvas owns its context; the context only points back (scripts keep
// the two together through their script objects), so a canvas that
// scripts drop goes with its context and their GL storage once the
// collector takes their script objects. releaseAllRenderingContexts()
// lets every context of a native context's canvases go when it stops.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/canvas_element.h"
#include "runtime/core/core_object.h"
#include "runtime/core/rendering_context.h"
#include "runtime/dom/dom_node.h"

namespace vorel {

class NativeContext;

class HTMLCanvasElement : public HTMLElement, public CanvasElement {
 public:
  // A canvas made natively for the run of `context` (null in tests without
  // one): no document, no tree node. Reference count 1, 300 x 150. It joins
  // the context's canvases (a canvas of no context joins none).
  explicit HTMLCanvasElement(NativeContext* context);
  // The object of a canvas element of the document; its run is the
  // document's.
  HTMLCanvasElement(ParseState* document, GumboNode* node);
  ~HTMLCanvasElement() override;

  // The run this canvas belongs to: where it becomes the main canvas and
  // what its rendering contexts draw for (null when made without one).
  NativeContext* nativeContext() const { return nativeContext_; }

  // Calls the script method "onAddToDocument", becomes the context's main
  // canvas when the context has none and the display list is not in use,
  // and sets `attached`.
  void onAddToDocument() override;
  void addToDocument() { onAddToDocument(); }

  // A canvas of the page that is asked for a context before it was added
  // becomes the main canvas as above. Then: the existing context when its
  // type matches (a request for type 1 also accepts type 2), otherwise
  // none (the context is kept); without a context, type 0 makes a 2D
  // context and type 1 a WebGL context with the maker of `kinds` (none when
  // that kind is not part of the program, or kinds is null) for the
  // canvas's run, which the canvas keeps.
  CanvasRenderingContext* getContext(const CanvasContextKinds* kinds, int32_t type, int32_t attributes);
  void setWidth(int32_t w) override;
  void setHeight(int32_t h) override;
  // The width (isWidth) or height property set to value, converted as the
  // browser converts it: one above 2^31 - 1 gives the default; the
  // attribute then reads the size set.
  void setSizeProperty(bool isWidth, uint32_t value);
  // "width" or "height" in any letter case.
  static bool isSizeAttribute(std::string_view name);
  // A width or height attribute set or removed sizes the canvas as the
  // markup does, the default (300 x 150) when it is missing or no size.
  void onAttributeChanged(std::string_view name) override;
  // The context's pixels; without a context a transparent PNG of the size
  // by the encoder of `kinds` ("data:," for an empty or unreasonably large
  // canvas, or without an encoder).
  std::string toDataURL(const CanvasContextKinds* kinds);

  CoreObject* elementObject() override { return this; }
  CanvasRenderingContext* renderingContext() const override { return context_.get(); }
  void forgetRenderingContext(CanvasRenderingContext* context) override;

  // Breaks the canvas-context pair of every canvas of that run (the
  // rendering contexts are released).
  static void releaseAllRenderingContexts(NativeContext& context);
  // The canvases of that run still alive.
  static size_t liveCount(const NativeContext& context);

 private:
  void link();
  // Tells the script engine of the context's surface memory.
  void reportSurfaceMemory();

  NativeContext* nativeContext_;  // not owned: the run outlives its canvases' use
  ObjectRef<CanvasRenderingContext> context_;
  std::shared_ptr<CanvasList> list_;  // the run's canvases; none without a run
  HTMLCanvasElement* previous_ = nullptr;
  HTMLCanvasElement* next_ = nullptr;
};

// When the context has no main canvas and the native display list is not
// initialised, the canvas gets its main flag and becomes the context's main
// canvas. True when the context had no main canvas before (also when the
// display list kept the canvas from becoming it).
bool setMainCanvas(NativeContext* context, HTMLCanvasElement* canvas);

}  // namespace vorel
