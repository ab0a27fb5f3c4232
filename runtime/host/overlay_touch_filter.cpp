/*
 * Splits each touch event between the overlays and the game: touches the overlays own are passed
 * to them and taken out, and the game gets what is left in the event. Two sets of touch keys carry
 * the choice made for a finger over to its later events, so events have to come through in their
 * order.
 */
#include "runtime/host/overlay_touch_filter.h"

#include <vector>

#include "platform/ui/game_overlays.h"
#include "runtime/core/touch_system.h"

namespace vorel {

namespace {

GameTouchPhase phaseOf(ViewEventType type) {
  switch (type) {
    case ViewEventType::TouchesBegan: return GameTouchPhase::Began;
    case ViewEventType::TouchesMoved: return GameTouchPhase::Moved;
    case ViewEventType::TouchesEnded: return GameTouchPhase::Ended;
    default: return GameTouchPhase::Cancelled;
  }
}

}  // namespace

void OverlayTouchFilter::filter(ViewEvent& event, float scale, TouchSystem* game) {
  const GameTouchPhase phase = phaseOf(event.type);
  const bool ends = phase == GameTouchPhase::Ended || phase == GameTouchPhase::Cancelled;
  // Keeps the division into points defined: with no usable scale, pixels count as points.
  if (scale <= 0) scale = 1;

  const bool covered = overlays_.coversGame();
  if (covered && !covered_ && game) game->cancelAll();
  covered_ = covered;

  std::vector<ViewTouch> kept;
  for (const ViewTouch& t : event.touches) {
    const double x = t.x / scale, y = t.y / scale;
    if (covered) {
      // The overlays end a sequence of theirs under the cover themselves.
      overlays_.offerTouch(phase, x, y);
      overlayTouches_.erase(t.key);
      if (ends) droppedTouches_.erase(t.key);
      else droppedTouches_.insert(t.key);
      continue;
    }
    if (droppedTouches_.count(t.key)) {
      if (ends) droppedTouches_.erase(t.key);
      continue;
    }
    if (phase == GameTouchPhase::Began) {
      // A second finger is not offered while the overlays hold one; it goes to the game.
      if (overlayTouches_.empty() && overlays_.offerTouch(phase, x, y)) {
        overlayTouches_.insert(t.key);
        continue;
      }
    } else if (overlayTouches_.count(t.key)) {
      overlays_.offerTouch(phase, x, y);
      if (ends) overlayTouches_.erase(t.key);
      continue;
    }
    kept.push_back(t);
  }
  event.touches = std::move(kept);
}

}  // namespace vorel
