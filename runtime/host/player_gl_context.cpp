#include "runtime/host/player_gl_context.h"

#include "platform/ui/game_overlays.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/fps_board.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/media/media_system.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/screen_multisample.h"

namespace vorel {

PlayerGLContext::PlayerGLContext(NativeContext& owner, GameOverlays& overlays, FontStore& viewFonts,
                                 const FpsBoardHolder& boards)
    : MainGLContext(owner.viewMetrics), owner_(&owner), overlays_(overlays), boards_(boards),
      painter_(overlays, viewFonts) {}

PlayerGLContext::~PlayerGLContext() {
  makeCurrent();
  keptRenderer_.deleteTexture(&keptPicture_);
  keptRenderer_.freeResources();
}

bool PlayerGLContext::somethingOverTheGame() const {
  InputBoxImp* input = platformTextInput(owner_);
  return overlays_.anythingShown() || boards_.board() || (input && input->showing()) ||
         (owner_->media && owner_->media->videos()->presentedHolder());
}

void PlayerGLContext::keepGamePicture(bool gameDrew) {
  showsKeptPicture = false;
  const int32_t width = viewMetrics().getPixelWidth(), height = viewMetrics().getPixelHeight();
  if (gameDrew) {
    // A picture drawn from a canvas's own surface stays there until the
    // game draws again: it is drawn again from there, never copied.
    keptInDrawingBuffer_ = shownDrawingBuffer;
    if (keptInDrawingBuffer_) return;
    // Copied before anything is laid over it.
    bool resized = width != keptWidth_ || height != keptHeight_;
    keptRenderer_.copyScreen(this, width, height, resized, &keptPicture_);
    // A multisampled screen was resolved whole for the copy.
    ScreenMultisample* multisample = screenMultisample();
    resolvedAtDrawCall_ = multisample && multisample->active() ? drawCalls().sinceLatch : -1;
    keptWidth_ = width;
    keptHeight_ = height;
    return;
  }
  // Nothing over the game now nor at the last present: the screen keeps
  // showing the last frame as it is. Until the game runs every frame is
  // presented (under the splash): one it left empty gets its picture back.
  const bool presentedAnyway = owner_->state != kRuntimeRunning;
  if (!somethingOverTheGame() && !overlaidAtPresent_ && !presentedAnyway) return;
  if (keptInDrawingBuffer_) {
    // Unless the canvas went since.
    if (!attachedContext || !drawingBuffer) return;
    drawingBuffer->draw();
    showsKeptPicture = true;
    return;
  }
  if (!keptPicture_ || width != keptWidth_ || height != keptHeight_) return;
  // The frame's clear left the screen empty: the copy lands on it as it was.
  OverlayRenderer::Quad whole{keptPicture_, 0, 0, static_cast<float>(width), static_cast<float>(height)};
  whole.bottomRowFirst = true;
  keptRenderer_.draw(this, {whole});
  showsKeptPicture = true;
}

void PlayerGLContext::swapBuffers() {
  overlaidAtPresent_ = somethingOverTheGame();
  // The game's picture resolved for its copy is the picture presented
  // when nothing was drawn since and nothing lies over it: one resolve a
  // frame.
  screenResolved_ = resolvedAtDrawCall_ >= 0 && !overlaidAtPresent_ &&
                    static_cast<int64_t>(drawCalls().sinceLatch) == resolvedAtDrawCall_;
  resolvedAtDrawCall_ = -1;
  // After a stop the context has no text input and nothing is drawn.
  renderTextInput(owner_);
  painter_.draw(this);
  MainGLContext::swapBuffers();
}

}  // namespace vorel
