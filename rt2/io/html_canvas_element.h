#pragma once
// The canvas element: its size and its one rendering context (2D, type 0,
// or WebGL, type 1). The native context presents the main canvas's content
// every frame.
//
// The rendering contexts are built in the render layer; each kind
// registers the function that makes it (registerRenderingContextMaker), so
// the element needs none of their headers.
//
// A canvas holds its context and the context holds its canvas; the pair is
// broken by releaseAllRenderingContexts() when the native context stops,
// so neither outlives the run. Main thread only.

#include <cstdint>
#include <string>

#include "rt2/core/core_object.h"

namespace vorel {

class CanvasRenderingContext;

class HTMLCanvasElement : public CoreObject {
 public:
  // Makes a rendering context of one type for the canvas with the context
  // attribute bits (alpha 1, antialias 2, depth 4, stencil 8); one
  // reference for the caller, or null.
  using RenderingContextMaker = CanvasRenderingContext* (*)(HTMLCanvasElement* canvas,
                                                             int32_t attributes);
  // Type 0 (2D) or 1 (WebGL); false for another type or a null maker.
  static bool registerRenderingContextMaker(int32_t type, RenderingContextMaker maker);

  HTMLCanvasElement();  // reference count 1, 300 x 150
  ~HTMLCanvasElement() override;

  // The element was added to the document: calls the script method
  // "onAddToDocument", becomes the context's main canvas when the context
  // has none and the display list is not initialised, sets `attached`.
  virtual void addToDocument();

  // The existing context when its type matches (a request for type 1 also
  // accepts type 2), otherwise none; without a context, type 1 makes a
  // WebGL context and type 0 a 2D context (none when that kind is not
  // registered), which the canvas keeps.
  CanvasRenderingContext* getContext(int32_t type, int32_t attributes);
  // A negative or unchanged size does nothing; the main canvas also sets
  // the view metrics' canvas size; a context is resized.
  void setWidth(int32_t w);
  void setHeight(int32_t h);
  // The context's pixels; without a context a transparent PNG of the size.
  std::string toDataURL();

  CanvasRenderingContext* renderingContext() const { return context_.get(); }
  // Called by the rendering context's destructor: the canvas forgets it.
  void forgetRenderingContext(CanvasRenderingContext* context);

  // Breaks every canvas-context pair (the contexts are released).
  static void releaseAllRenderingContexts();
  static size_t liveCount();

  bool isMainCanvas = false;
  bool attached = false;
  int32_t width = 300;
  int32_t height = 150;

 private:
  ObjectRef<CanvasRenderingContext> context_;
  HTMLCanvasElement* previous_ = nullptr;  // the list of live canvases
  HTMLCanvasElement* next_ = nullptr;
};

}  // namespace vorel
