#pragma once
// The common base of the two native rendering contexts a canvas element can
// own: the 2D context (type 0) and the WebGL context (type 1). The canvas
// element talks to its context only through this interface (resize, encode,
// copy into a WebGL texture); the GL context reads the viewport and scissor
// box from it, and the present step and the GL command batch switch between
// contexts through makeCurrent. Reference counted like every bound object.
//
// The contexts are built in the render layer and the element is the io
// layer's: the runtime's composition root (runtime/assembly/runtime.h) gives the
// function that makes each kind of context and the encoder of a canvas
// without a context (CanvasContextKinds), which travel with the runtime's
// parts to each native context, so neither layer includes the other. Main
// thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/core_object.h"

namespace vorel {

class CanvasElement;
class NativeContext;
class WebGLTexture;

enum CanvasContextType : int32_t {
  kCanvasContext2D = 0,
  kCanvasContextWebGL = 1,
};

// What another system keeps per rendering context and what goes with it:
// the GL command batch's entry for the context.
class RenderingContextAttachment {
 public:
  virtual ~RenderingContextAttachment() = default;
};

struct ContextBox {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ContextBox&) const = default;
};

class CanvasRenderingContext : public CoreObject {
 public:
  // `context` is the native context of the run the rendering context draws
  // for (null in tests without one); `canvas` may be null (contexts without
  // a canvas element); contextId is the run's next serial number (-1 without
  // a run).
  CanvasRenderingContext(NativeContext* context, CanvasElement* canvas, int32_t contextType);
  // Makes the canvas forget this context, then releases it.
  ~CanvasRenderingContext() override;

  virtual void resize(int32_t width, int32_t height) = 0;
  // The page set the canvas's width or height (even to the value it had).
  // A 2D context clears to transparent and starts over from its default
  // state; others keep what they have.
  virtual void resetForSizeSet() {}
  // The current pixels as an encoded data URL.
  virtual std::string toDataURL() = 0;
  // Makes this context's GL context current (and whatever else drawing
  // into this context needs).
  virtual void makeCurrent() = 0;
  // Replaces the image of `texture` (bound to `target` on the active unit)
  // with this context's content.
  virtual void copyToTexture(uint32_t texture, uint32_t target, int32_t level, uint32_t internalFormat) = 0;
  virtual void copySubToTexture(uint32_t texture, uint32_t target, int32_t level, int32_t xOffset,
                                int32_t yOffset) = 0;
  // A new texture object (one reference for the caller) holding a copy of
  // the content.
  virtual WebGLTexture* getTexture() = 0;

  NativeContext* getNativeContext() const { return nativeContext; }
  CanvasElement* getCanvas() const { return canvas_; }
  // The canvas is going (or leaves the context for good).
  void forgetCanvas() { canvas_ = nullptr; }
  int32_t getContextType() const { return contextType; }
  int32_t getContextId() const { return contextId; }

  // The GL command batch's entry for this context, owned: a new entry
  // destroys the one before, and the context's destructor destroys the last.
  void setBatchAttachment(std::unique_ptr<RenderingContextAttachment> entry) {
    batchAttachment_ = std::move(entry);
  }
  RenderingContextAttachment* batchAttachment() const { return batchAttachment_.get(); }

  NativeContext* nativeContext = nullptr;
  ContextBox viewport;
  ContextBox scissorBox;
  // Canvas pixels per pixel of the drawing buffer: above 1 where the
  // drawing buffer is smaller than the canvas asked (a WebGL canvas past
  // the device's limits). Drawn onto the screen, the viewport and scissor
  // boxes (in drawing-buffer pixels) scale by the view's scale times this.
  float canvasPerBufferX = 1;
  float canvasPerBufferY = 1;

 protected:
  // Points at `element` as the canvas drawn for, in place of the one before.
  void setCanvas(CanvasElement* element);

  int32_t contextType = 0;
  int32_t contextId = 0;

 private:
  // Not owned: the canvas owns its context, and scripts keep the pair
  // together (a context's script object holds its canvas). Were it owned,
  // neither could ever go, with their pixels, before the run ends. The
  // canvas clears it when it goes first.
  CanvasElement* canvas_ = nullptr;
  std::unique_ptr<RenderingContextAttachment> batchAttachment_;
};

// Makes a rendering context of one type for the canvas of the native
// context with the context attribute bits (alpha 1, antialias 2, depth 4,
// stencil 8); one reference for the caller, or null.
using RenderingContextMaker = CanvasRenderingContext* (*)(NativeContext* context, CanvasElement* canvas,
                                                          int32_t attributes);
// Encodes RGBA pixels (not premultiplied, top row first) as a PNG data URL.
using CanvasPixelEncoder = std::string (*)(const uint8_t* pixels, int32_t width, int32_t height);

// The kinds of rendering context a program has and its canvas pixel
// encoder: what the composition root gives (runtime/assembly/runtime.h); a kind
// left out is not part of the program.
struct CanvasContextKinds {
  RenderingContextMaker make2D = nullptr;
  RenderingContextMaker makeWebGL = nullptr;
  CanvasPixelEncoder encoder = nullptr;

  // The maker of type 0 (2D) or 1 (WebGL); null for another type or a kind
  // left out.
  RenderingContextMaker maker(int32_t type) const;
  // "data:," without an encoder.
  std::string encodePixels(const uint8_t* pixels, int32_t width, int32_t height) const;
};

}  // namespace vorel
