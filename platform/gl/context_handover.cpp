/*
 * Carries GL ordering from one context to the next through a single pending fence, mark_: leave()
 * sets it and enter() waits on it and clears it. When create_ is null, mark_ stays empty and
 * enter() returns at once.
 */
#include "platform/gl/context_handover.h"

#include <GLES2/gl2.h>

#include "platform/gl/egl_display.h"

namespace vorel {

ContextHandover::ContextHandover() {
  display_ = EglDisplay::get();
  if (display_ == EGL_NO_DISPLAY || !EglDisplay::hasExtension("EGL_KHR_fence_sync") ||
      !EglDisplay::hasExtension("EGL_KHR_wait_sync")) {
    return;
  }
  create_ = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
  wait_ = reinterpret_cast<PFNEGLWAITSYNCKHRPROC>(eglGetProcAddress("eglWaitSyncKHR"));
  clientWait_ = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
  destroy_ = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
  // One missing entry point turns fences off altogether; no mark is then made, so the other
  // pointers are not called.
  if (!create_ || !wait_ || !clientWait_ || !destroy_) create_ = nullptr;
}

ContextHandover::~ContextHandover() {
  if (mark_ != EGL_NO_SYNC_KHR) destroy_(display_, mark_);
}

void ContextHandover::leave() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  if (!create_) {
    glFinish();
    return;
  }
  // A mark that no enter() has taken is dropped, so at most one fence is held.
  if (mark_ != EGL_NO_SYNC_KHR) destroy_(display_, mark_);
  mark_ = create_(display_, EGL_SYNC_FENCE_KHR, nullptr);
  // The fence only counts once the driver has the commands before it.
  glFlush();
  if (mark_ == EGL_NO_SYNC_KHR) glFinish();
}

void ContextHandover::enter() {
  if (mark_ == EGL_NO_SYNC_KHR) return;
  if (eglGetCurrentContext() == EGL_NO_CONTEXT || wait_(display_, mark_, 0) != EGL_TRUE) {
    // No context to wait in, or the driver refused the GPU-side wait: the
    // thread waits instead.
    clientWait_(display_, mark_, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
  }
  // EGL puts off the deletion while a wait on the fence is outstanding, so this may directly
  // follow the GPU-side wait.
  destroy_(display_, mark_);
  mark_ = EGL_NO_SYNC_KHR;
}

}  // namespace vorel
