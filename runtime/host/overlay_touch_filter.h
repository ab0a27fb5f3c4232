#pragma once
// Sorts the view's touches between what the application lays over the game
// (platform/ui/game_overlays.h) and the game itself, before the game's
// touch system sees them:
// - while the stop cover or a modal screen shows, no touch reaches the
//   game; the game's touches still down are cancelled once, when the cover
//   comes, so it never waits for an end that will not come;
// - a touch that began under the cover stays away from the game until it
//   ends, even when the cover went meanwhile;
// - a touch the overlays take when it begins (the floating button) is
//   theirs until it ends; one finger at a time, as the overlays track one.
// Main thread only.

#include <cstdint>
#include <set>

#include "platform/ui/gl_view.h"

namespace vorel {

class GameOverlays;
class TouchSystem;

class OverlayTouchFilter {
 public:
  // Sorts between these overlays (which outlive it) and the game.
  explicit OverlayTouchFilter(GameOverlays& overlays) : overlays_(overlays) {}

  // Removes from the event the touches that are not the game's. `scale`:
  // view pixels per point; `game` may be null.
  void filter(ViewEvent& event, float scale, TouchSystem* game);

 private:
  GameOverlays& overlays_;
  std::set<uint64_t> overlayTouches_;
  std::set<uint64_t> droppedTouches_;
  bool covered_ = false;
};

}  // namespace vorel
