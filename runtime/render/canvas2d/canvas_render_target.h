#pragma once
// The pixels of one canvas: a colour texture of the canvas's size. Targets
// have no framebuffer of their own: binding one attaches its texture to the
// shared 2D context's one framebuffer and sizes that context's one stencil
// buffer to it, so switching canvases re-attaches instead of switching
// framebuffers. Main thread only.

#include <cstdint>

#include "runtime/core/core_object.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;
class NativeContext;

class CanvasRenderTarget {
 public:
  // Takes a reference to the native context's shared 2D context (made on
  // first use). A target starts 300 x 150 and dirty.
  CanvasRenderTarget(NativeContext* nativeContext, int32_t contextId);
  // Unbinds and deletes what it owns, leaves the shared context.
  ~CanvasRenderTarget();
  CanvasRenderTarget(const CanvasRenderTarget&) = delete;
  CanvasRenderTarget& operator=(const CanvasRenderTarget&) = delete;

  // Negative sizes are ignored, sizes beyond the texture limit clamped
  // (logged), zero becomes one; a change marks the target dirty.
  void resize(int32_t width, int32_t height);
  // Makes the texture's storage when dirty: true when it did (the target
  // is then bound and cleared).
  bool prepare();
  // Prepares, or attaches the texture and sizes and clears the stencil.
  void bind();

  // Hands the texture over (the next prepare makes a new, cleared one).
  uint32_t giveUpTexture();
  // Takes another texture as this target's own (its storage is re-made at
  // the next prepare).
  void adoptTexture(uint32_t texture);

  GLContext* getGLContext() const { return glContext_; }
  // The calls of the shared 2D GL context.
  GLCalls calls() const { return gl_; }
  Shared2dContext* getShared() const { return shared_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool isDirty() const { return dirty_; }
  // Counts the changes of what the target holds (drawing bound to it, a
  // new storage, a texture handed over or taken, pixels put into it).
  uint64_t contentVersion() const { return contentVersion_; }
  void noteContentChanged() { ++contentVersion_; }
  uint32_t texture() const { return texture_; }
  uint32_t framebuffer() const { return framebuffer_; }
  uint32_t stencilRenderbuffer() const { return stencilRenderbuffer_; }
  int32_t contextId() const { return contextId_; }

 private:
  NativeContext* nativeContext_;
  ObjectRef<Shared2dContext> shared_;
  GLContext* glContext_ = nullptr;
  GLCalls gl_;
  int32_t contextId_;
  int32_t width_ = 300;
  int32_t height_ = 150;
  bool dirty_ = true;
  uint64_t contentVersion_ = 1;
  uint32_t framebuffer_ = 0;
  uint32_t texture_ = 0;
  uint32_t stencilRenderbuffer_ = 0;
};

}  // namespace vorel
