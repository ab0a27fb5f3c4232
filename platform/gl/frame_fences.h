#pragma once
// Bounds how many presented frames the GL driver may still be drawing.
//
// A software driver (Mesa's llvmpipe) queues each frame's work for its
// rasteriser threads and returns at once; it keeps up to 64 such frames
// queued, each holding its binned geometry. A frame loop that submits
// faster than the rasteriser draws (a few thousand sprites per frame) then
// holds hundreds of MB in the driver. A window's swap waits for its frame;
// a view without one marks each presented frame with a fence here and
// waits for the frame `inFlight` presents back, so the next frame's script
// still runs while the rasteriser draws.
//
// Threading: the thread of the GL context that presents, with that context
// current. Without fence support (EGL_KHR_fence_sync) frames are not
// bounded and a warning says so once.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstddef>
#include <deque>

namespace vorel {

class FrameFences {
 public:
  explicit FrameFences(size_t inFlight = 2);
  ~FrameFences();
  FrameFences(const FrameFences&) = delete;
  FrameFences& operator=(const FrameFences&) = delete;

  // Call after a frame's commands: submits them, marks the frame and waits
  // until no more than inFlight marked frames are unfinished.
  void frameSubmitted();
  // Marked frames not yet waited for (at most inFlight after frameSubmitted).
  size_t pending() const { return fences_.size(); }
  // Whether fences are available on this display.
  bool available() const { return create_ != nullptr; }

 private:
  size_t inFlight_;
  std::deque<EGLSyncKHR> fences_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  PFNEGLCREATESYNCKHRPROC create_ = nullptr;
  PFNEGLCLIENTWAITSYNCKHRPROC wait_ = nullptr;
  PFNEGLDESTROYSYNCKHRPROC destroy_ = nullptr;
};

}  // namespace vorel
