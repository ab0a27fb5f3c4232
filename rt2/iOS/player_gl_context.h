#pragma once
// The main GL context of the platform context. Before it presents a frame
// it draws the runtime's own native views that lie over the game (the edit
// box being edited and the keyboard bar of its context's text input), and
// over those what the application lays over the game: toasts, the HUD, the
// floating button, the install progress, the stop cover and the dimming.

#include "rt2/iOS/game_overlay_painter.h"
#include "rt2/render/gl/gl_context.h"

namespace vorel {

class NativeContext;

class PlayerGLContext : public iOSGLContext {
 public:
  explicit PlayerGLContext(NativeContext* owner) : owner_(owner) {}
  void swapBuffers() override;

 private:
  NativeContext* owner_;
  // Its GL objects go while this context still exists.
  GameOverlayPainter overlays_;
};

}  // namespace vorel
