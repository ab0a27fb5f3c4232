#include "platform/ui/screens_over_game.h"

#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"

namespace vorel {

ScreensOverGame::ScreensOverGame(Screens& screens, GameOverlays& overlays) : screens_(screens), overlays_(overlays) {
  // The overlays ask the screens each time rather than keep a flag their
  // onModalChange sets: the dimming is read while the screens change (a
  // closing screen's handler fades it out), where such a flag would still
  // hold the state before.
  overlays_.setModalShowing([&screens] { return screens.modalShowing(); });
  // A function on the screens, not the overlays handed to every caller:
  // the SDK's toasts come from anywhere without a screen.
  screens_.toastOverGame = [&overlays](const std::string& text, double seconds) {
    overlays.showToast(text, seconds);
  };
}

ScreensOverGame::~ScreensOverGame() {
  screens_.toastOverGame = nullptr;
  overlays_.setModalShowing(nullptr);
}

}  // namespace vorel
