#pragma once
// The runtime's side of the full-screen GL view: it holds the context the
// player handed over, turns the platform view's touch events into the
// touch system's four phases, gives the main GL context its colour, depth
// and stencil storage from the view (the layout step), and follows size
// changes into the view metrics and the script's "onResize". Main thread
// only.

#include <cstdint>
#include <vector>

#include "platform/ui/gl_view.h"
#include "runtime/host/overlay_touch_filter.h"

namespace vorel {

class GameOverlays;
class NativeContext;
class TouchEventBuffer;

class GameView {
 public:
  // `view` is not owned and must outlive this object (or destroy() first);
  // the overlays over the game (which outlive it too) are laid out in it
  // and offered its touches first.
  GameView(GLView* view, GameOverlays& overlays);

  void setCtx(NativeContext* context) { context_ = context; }
  NativeContext* getCtx() const { return context_; }
  bool isAvailable() const { return available_; }
  GLView* platformView() const { return view_; }
  // The view's size in pixels (points truncated, times the content scale).
  int32_t getWidth() const;
  int32_t getHeight() const;

  // The view now measures width x height points (the overlays over the game
  // are laid out in it). When there is a context
  // and either whole side changed: the view metrics take the new geometry
  // and the script hears "onResize"(width, height).
  void setFrame(float width, float height);
  // Gives the main GL context its storage from the view; false (logged by
  // the GL context) when the framebuffer is incomplete.
  bool layoutSubviews();
  // Touch events go to the context's touch system, less those the overlays
  // over the game and the text input take; false for other events (and
  // while there is no context or touch system).
  bool handleTouchEvent(const ViewEvent& event);
  // Not available, no context.
  void destroy();

 private:
  GLView* view_;
  NativeContext* context_ = nullptr;
  bool available_ = true;
  GameOverlays& overlays_;
  OverlayTouchFilter overlayTouches_;
  float frameWidth_ = 0;
  float frameHeight_ = 0;
};

// The touches of a view event into a touch buffer (positions are already
// in view pixels, as the touch system expects).
void fillTouchEventBuffer(TouchEventBuffer& buffer, const std::vector<ViewTouch>& touches);

}  // namespace vorel
