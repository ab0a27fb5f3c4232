#pragma once
// Orders GL work between contexts of one share group when the thread
// switches from one to the next.
//
// What the outgoing context drew into a shared object (a texture its
// framebuffer renders to) must be complete before the incoming context
// reads it. glFinish gives that, but holds the thread until the driver has
// drawn everything queued, so the next frame's script cannot run beside
// the rasteriser. Instead the outgoing context's commands are marked with
// an EGL fence and submitted, and the incoming context waits for the fence
// on the GPU's side (EGL_KHR_wait_sync): its later commands run after the
// marked ones while the thread goes on. Without fences (or without the
// wait) leave() falls back to glFinish.
//
// Threading: the thread that switches contexts; leave() with the outgoing
// context current, enter() with the incoming one current.

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace vorel {

class ContextHandover {
 public:
  ContextHandover();
  ~ContextHandover();
  ContextHandover(const ContextHandover&) = delete;
  ContextHandover& operator=(const ContextHandover&) = delete;

  // Marks and submits the current context's commands (glFinish when fences
  // are not available).
  void leave();
  // Makes the current context's later commands wait for the last mark.
  void enter();
  // Whether the GPU-side wait is used (false: leave() finishes).
  bool usesFences() const { return create_ != nullptr; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSyncKHR mark_ = EGL_NO_SYNC_KHR;
  PFNEGLCREATESYNCKHRPROC create_ = nullptr;
  PFNEGLWAITSYNCKHRPROC wait_ = nullptr;
  PFNEGLCLIENTWAITSYNCKHRPROC clientWait_ = nullptr;
  PFNEGLDESTROYSYNCKHRPROC destroy_ = nullptr;
};

}  // namespace vorel
