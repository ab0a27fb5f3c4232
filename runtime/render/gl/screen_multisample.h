#pragma once
// Anti-aliased drawing on the screen framebuffer, as a browser gives a
// WebGL canvas by default: the framebuffer's colour, depth and stencil are
// multisampled renderbuffers, and the view's colour renderbuffer holds the
// resolved picture, in a framebuffer of its own. The picture is resolved
// before it is presented and before anything reads the screen (pixels read
// back, texture copies, the canvas drawn elsewhere). Needs ES 3's
// multisampled renderbuffers and framebuffer blits; main thread only.

#include <cstdint>

#include "runtime/render/gl/gl3_entry_points.h"
#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;

class ScreenMultisample {
 public:
  // `gl`: the calls of the context whose screen this is; `gl3` and
  // `samples` (samplesOffered) what its GL offers.
  ScreenMultisample(GLCalls gl, const Gl3EntryPoints& gl3, int32_t samples)
      : gl_(gl), gl3_(gl3), offered_(samples) {}
  ~ScreenMultisample();
  ScreenMultisample(const ScreenMultisample&) = delete;
  ScreenMultisample& operator=(const ScreenMultisample&) = delete;

  // The samples the current context's GL offers for a framebuffer (at
  // most 4, as browsers take), 0 when it has no multisampled renderbuffers
  // or blits (`gl3`: its ES 3 calls).
  static int32_t samplesOffered(const Gl3EntryPoints& gl3);

  // Gives `screen` (bound to GL_FRAMEBUFFER on return) multisampled colour
  // and depth-stencil of width x height, and `resolvedColour` (storage
  // already given) a framebuffer of its own. False, with the screen left
  // as it was and nothing kept, when the GL refuses.
  bool allocate(uint32_t screen, uint32_t resolvedColour, int32_t width, int32_t height);
  // Deletes what allocate made (needs the owning context current).
  void release();
  bool active() const { return samples_ > 0; }
  int32_t samples() const { return samples_; }

  // Copies the samples of `screen` into the resolved colour. Framebuffer
  // bindings and the scissor test are as they were on return.
  void resolve(uint32_t screen, uint32_t boundFramebuffer, bool scissorOn);
  // Binds the resolved picture as the framebuffer reads come from, or the
  // screen again.
  void bindResolvedForReading();
  void bindScreenForReading(uint32_t screen);

 private:
  GLCalls gl_;
  Gl3EntryPoints gl3_;
  int32_t offered_ = 0;
  int32_t samples_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t colour_ = 0;
  uint32_t depthStencil_ = 0;
  uint32_t resolvedFramebuffer_ = 0;
};

// While it lives, reads and copies from `context`'s bound framebuffer (the
// current one; may be null: nothing to resolve) take the resolved picture
// when that framebuffer is the multisampled screen (read framebuffers
// cannot be multisampled).
class ResolvedScreenRead {
 public:
  explicit ResolvedScreenRead(GLContext* context);
  ~ResolvedScreenRead();
  ResolvedScreenRead(const ResolvedScreenRead&) = delete;
  ResolvedScreenRead& operator=(const ResolvedScreenRead&) = delete;

 private:
  GLContext* screen_ = nullptr;
};

}  // namespace vorel
