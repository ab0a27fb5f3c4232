#pragma once
// The main GL context of the platform context. Before it presents a frame
// it draws the runtime's own native views that lie over the game: the
// edit box being edited and the keyboard bar of its context's text input.

#include "rt2/render/gl/gl_context.h"

namespace vorel {

class NativeContext;

class PlayerGLContext : public iOSGLContext {
 public:
  explicit PlayerGLContext(NativeContext* owner) : owner_(owner) {}
  void swapBuffers() override;

 private:
  NativeContext* owner_;
};

}  // namespace vorel
