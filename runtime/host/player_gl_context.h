#pragma once
// The main GL context of the platform context. Before it presents a frame
// it draws the runtime's own native views that lie over the game (the edit
// box being edited and the keyboard bar of its context's text input), and
// over those what the application lays over the game: toasts, the HUD, the
// floating button, the install progress, the stop cover and the dimming.
// It keeps the game's last picture (a copy of the screen, or the texture
// of a canvas shown from its own surface): a frame the game left empty
// is not presented (the screen keeps what it showed), unless something
// over the game is shown or was at the last present, when the picture is
// drawn again under it.

#include "runtime/host/game_overlay_painter.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

class FpsBoardHolder;
class NativeContext;

class PlayerGLContext : public MainGLContext {
 public:
  // Draws these overlays over each frame, their text in the system font of
  // the view fonts (both outlive it), for the owner's view.
  // The board is the player's (it outlives this context too).
  PlayerGLContext(NativeContext& owner, GameOverlays& overlays, FontStore& viewFonts, const FpsBoardHolder& boards);
  ~PlayerGLContext() override;
  void swapBuffers() override;
  void keepGamePicture(bool gameDrew) override;

 private:
  // The runtime draws something over the game this frame: overlays, the
  // FPS board, the edit box or its keyboard bar, a video.
  bool somethingOverTheGame() const;

  NativeContext* owner_;
  GameOverlays& overlays_;
  const FpsBoardHolder& boards_;
  // Its GL objects go while this context still exists.
  GameOverlayPainter painter_;
  OverlayRenderer keptRenderer_;
  GLuint keptPicture_ = 0;
  int32_t keptWidth_ = 0, keptHeight_ = 0;
  bool overlaidAtPresent_ = false;
  // The last picture the game drew is the drawing buffer's texture.
  bool keptInDrawingBuffer_ = false;
  // The draw-call count when this frame's copy resolved the multisampled
  // screen whole; -1 when it did not.
  int64_t resolvedAtDrawCall_ = -1;
};

}  // namespace vorel
