#pragma once
// The canvas element as the rendering contexts and the native context see
// it: its size, whether it is the main canvas, its one rendering context.
// The element itself is part of the document (runtime/dom/html_canvas_element.h);
// the contexts of the render layer draw for it through this interface, so
// render and io need none of each other's headers. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorel {

class CanvasRenderingContext;
class CoreObject;
class HTMLCanvasElement;
class ViewMetrics;

// The canvases made for one native context, linked through themselves (the
// io layer links and unlinks them), so the context's stop can let their
// rendering contexts go. Shared with each canvas: a canvas may outlive its
// context.
struct CanvasList {
  HTMLCanvasElement* first = nullptr;
  size_t live = 0;
};

class CanvasElement {
 public:
  // The element's bound object, which a rendering context holds (with a
  // protecting reference) for as long as it draws for the element.
  virtual CoreObject* elementObject() = 0;
  virtual CanvasRenderingContext* renderingContext() const = 0;
  // A negative size does nothing; a new size sets the main canvas's view
  // metrics and resizes the context; any size, even the same, resets it
  // (see CanvasRenderingContext::resetForSizeSet).
  virtual void setWidth(int32_t w) = 0;
  virtual void setHeight(int32_t h) = 0;
  // Called by the rendering context's destructor: the canvas forgets it.
  virtual void forgetRenderingContext(CanvasRenderingContext* context) = 0;

  // The size of a canvas whose size was never set.
  static constexpr int32_t kDefaultWidth = 300;
  static constexpr int32_t kDefaultHeight = 150;

  bool isMainCanvas = false;
  // The view whose canvas size follows this one while it is the main canvas
  // (its context's), held by a link: the canvas may outlive the context.
  std::weak_ptr<ViewMetrics> mainView;
  bool attached = false;  // added to the document
  int32_t width = kDefaultWidth;
  int32_t height = kDefaultHeight;

 protected:
  // Deleted as the bound object it is, never through this interface.
  ~CanvasElement() = default;
};

}  // namespace vorel
