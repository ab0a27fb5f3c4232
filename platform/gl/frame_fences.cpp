/*
 * Holds back a presenting thread with a queue of fences, oldest first: frameSubmitted() appends
 * one per frame and blocks on the front until the queue fits inFlight_.
 */
#include "platform/gl/frame_fences.h"

#include <GLES2/gl2.h>

#include "platform/foundation/log.h"
#include "platform/gl/egl_display.h"

namespace vorel {

FrameFences::FrameFences(size_t inFlight) : inFlight_(inFlight) {
  display_ = EglDisplay::get();
  if (display_ == EGL_NO_DISPLAY || !EglDisplay::hasExtension("EGL_KHR_fence_sync")) {
    logMessage(LOG_WARNING, "GL: no EGL fences; frames queued in the driver are not bounded");
    return;
  }
  create_ = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
  wait_ = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
  destroy_ = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
  // A null create_ makes frameSubmitted() return early, so fences_ stays empty and destroy_ is not
  // called.
  if (!create_ || !wait_ || !destroy_) create_ = nullptr;
}

FrameFences::~FrameFences() {
  for (EGLSyncKHR fence : fences_) destroy_(display_, fence);
}

void FrameFences::frameSubmitted() {
  if (!create_ || eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  EGLSyncKHR fence = create_(display_, EGL_SYNC_FENCE_KHR, nullptr);
  // The frame goes to the driver now, so its rasteriser starts on it.
  glFlush();
  // A frame whose fence could not be made goes uncounted.
  if (fence != EGL_NO_SYNC_KHR) fences_.push_back(fence);
  // With inFlight_ 2, the third frame makes three fences: the thread waits for the first and keeps
  // two.
  while (fences_.size() > inFlight_) {
    wait_(display_, fences_.front(), EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
    destroy_(display_, fences_.front());
    fences_.pop_front();
  }
}

}  // namespace vorel
