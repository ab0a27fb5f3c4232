#pragma once
// Draws the edit box being edited and the keyboard bar over the game's
// frame: each is rasterised into an overlay image (text in the system
// font, a caret after the typed text) when it changed, and drawn as a
// quad at its frame. Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>

#include "runtime/host/bitmap_font.h"
#include "runtime/host/overlay_renderer.h"

namespace vorel {

class GLContext;
class InputEditDelegate;
class KeyboardBar;

// Rasterises a box at `scale` pixels per point into image.
void drawEditBox(const InputEditDelegate& box, float scale, OverlayImage& image);
void drawKeyboardBar(KeyboardBar& bar, float scale, OverlayImage& image);

class InputOverlay {
 public:
  InputOverlay() = default;
  ~InputOverlay();
  InputOverlay(const InputOverlay&) = delete;
  InputOverlay& operator=(const InputOverlay&) = delete;

  // Either may be null. offsetY: points the game is moved up.
  void draw(GLContext* context, const InputEditDelegate* box, KeyboardBar* bar, float scale,
            float offsetY);

 private:
  OverlayRenderer renderer_;
  GLuint boxTexture_ = 0;
  GLuint barTexture_ = 0;
  const void* boxDrawn_ = nullptr;
  uint64_t boxRevision_ = 0;
  uint64_t barRevision_ = 0;
  float boxScale_ = 0;
  float barScale_ = 0;
  GLContext* context_ = nullptr;
};

}  // namespace vorel
