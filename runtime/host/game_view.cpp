#include "runtime/host/game_view.h"

#include "platform/ui/game_overlays.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_value.h"
#include "runtime/core/touch_system.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

void fillTouchEventBuffer(TouchEventBuffer& buffer, const std::vector<ViewTouch>& touches) {
  for (size_t i = 0; i < touches.size() && static_cast<int32_t>(i) < buffer.count(); ++i) {
    const ViewTouch& t = touches[i];
    buffer.set(static_cast<int32_t>(i), t.key, t.x, t.y, t.time);
    if (t.mouse) buffer.fromMouse = true;
  }
}

GameView::GameView(GLView* view, GameOverlays& overlays)
    : view_(view), overlays_(overlays), overlayTouches_(overlays) {
  if (view_) {
    frameWidth_ = static_cast<float>(view_->width());
    frameHeight_ = static_cast<float>(view_->height());
  }
}

int32_t GameView::getWidth() const {
  if (!view_) return 0;
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(frameWidth_)) * view_->contentScaleFactor());
}

int32_t GameView::getHeight() const {
  if (!view_) return 0;
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(frameHeight_)) * view_->contentScaleFactor());
}

void GameView::setFrame(float width, float height) {
  overlays_.setViewSize({width, height});
  if (width == frameWidth_ && height == frameHeight_) return;
  // An edit box stands where the game drew its element at the old size.
  hideTextInputForLayout(context_);
  // Any change of a whole side counts: a window dragged taller keeps its
  // width, and the game must still learn its new size.
  bool changed = static_cast<int32_t>(width) != static_cast<int32_t>(frameWidth_) ||
                 static_cast<int32_t>(height) != static_cast<int32_t>(frameHeight_);
  frameWidth_ = width;
  frameHeight_ = height;
  if (!context_ || !changed || !view_) return;
  float scale = view_->contentScaleFactor();
  context_->viewMetrics.setViewSize(width, height, scale);
  if (context_->nativeObject) {
    ScriptValue args[2] = {ScriptValue::number(static_cast<int32_t>(width)),
                           ScriptValue::number(static_cast<int32_t>(height))};
    CoreObject::callMethod(context_->nativeObject.get(), kScriptNone, "onResize", 2, args);
  }
}

bool GameView::layoutSubviews() {
  if (!available_ || !context_ || !view_ || frameWidth_ <= 0 || frameHeight_ <= 0) return false;
  auto* main = dynamic_cast<MainGLContext*>(context_->glContext.get());
  if (!main) return false;
  return main->attachDrawable(view_);
}

bool GameView::handleTouchEvent(const ViewEvent& platformEvent) {
  bool isTouch = platformEvent.type == ViewEventType::TouchesBegan ||
                 platformEvent.type == ViewEventType::TouchesMoved ||
                 platformEvent.type == ViewEventType::TouchesEnded ||
                 platformEvent.type == ViewEventType::TouchesCancelled;
  if (!isTouch || !available_ || !context_ || !context_->touch || platformEvent.touches.empty()) return false;
  // The application's overlays lie on top and see touches first; then
  // touches on an edit box or the keyboard bar are theirs, and one that
  // starts elsewhere ends the editing of a box first.
  ViewEvent event = platformEvent;
  overlayTouches_.filter(event, view_ ? view_->contentScaleFactor() : 1, context_->touch.get());
  if (event.touches.empty()) return true;
  filterTextInputTouches(context_, event);
  if (event.touches.empty()) return true;
  TouchSystem* touch = context_->touch.get();
  TouchEventBuffer buffer(static_cast<int32_t>(event.touches.size()));
  fillTouchEventBuffer(buffer, event.touches);
  switch (event.type) {
    case ViewEventType::TouchesBegan: touch->touchesBegan(buffer); break;
    case ViewEventType::TouchesMoved: touch->touchesMoved(buffer); break;
    case ViewEventType::TouchesEnded: touch->touchesEnded(buffer); break;
    default: touch->touchesCancelled(buffer); break;
  }
  return true;
}

void GameView::destroy() {
  available_ = false;
  context_ = nullptr;
}

}  // namespace vorel
