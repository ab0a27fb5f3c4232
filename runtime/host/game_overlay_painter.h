#pragma once
// Draws what the application lays over the game (platform/ui/
// game_overlays.h) into the game's frame, window and headless alike: each
// item is rasterised into an overlay image when it changed (toasts while
// they fade, the HUD's ring while it turns) and drawn as a quad by the
// overlay renderer, after the game's picture and the edit box and before
// the present. Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/ui/game_overlays.h"
#include "runtime/host/bitmap_font.h"
#include "runtime/host/overlay_renderer.h"

namespace vorel {

class GLContext;
struct FontStore;

// Each rasterises one item at `scale` pixels per point into an image the
// size of the item's frame (sizes in pixels, rounded up), its text in the
// system font of the fonts given.
// A toast's icon is drawn as it stands `seconds` after the toast appeared.
void rasteriseToast(FontStore& fonts, const GameToast& toast, double alpha, double seconds, float scale, OverlayImage& image);
// The floating button's picture, a square `side` points wide.
void rasteriseFloatingButton(const GameFloatingButton& button, double side, float scale, OverlayImage& image);
// The HUD's back panel with its label, or its loading ring turned by time.
void rasteriseHud(FontStore& fonts, const OverlayPanel& panel, double seconds, float scale, OverlayImage& image, UiRect* frame);
void rasteriseProgress(FontStore& fonts, const GameProgress& progress, UiSize view, float scale, OverlayImage& image, UiRect* frame);
void rasteriseStopCover(FontStore& fonts, const GameStopCover& cover, UiSize view, float scale, OverlayImage& image);

class GameOverlayPainter {
 public:
  // Draws these overlays, their text in the system font of these fonts
  // (both outlive it).
  GameOverlayPainter(GameOverlays& overlays, FontStore& fonts) : overlays_(overlays), fonts_(fonts) {}
  ~GameOverlayPainter();
  GameOverlayPainter(const GameOverlayPainter&) = delete;
  GameOverlayPainter& operator=(const GameOverlayPainter&) = delete;

  // Draws every overlay shown over the context's frame.
  void draw(GLContext* context);

 private:
  struct Layer {
    GLuint texture = 0;
    uint64_t revision = 0;
    float scale = 0;
    UiRect frame;  // points
  };
  // Uploads the image when asked; adds the layer's quad.
  void place(Layer& layer, const OverlayImage* image, std::vector<OverlayRenderer::Quad>* quads, float scale);

  GameOverlays& overlays_;
  FontStore& fonts_;
  OverlayRenderer renderer_;
  Layer dim_, progress_, hud_, button_, stop_;
  std::vector<Layer> toasts_;
  uint32_t dimAlpha_ = 0;  // the dimming's pixel as uploaded
  GLContext* context_ = nullptr;
};

}  // namespace vorel
