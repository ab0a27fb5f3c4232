/*
 * Keeps a title and a bar fraction and redraws both on each change. The shown_ flag records that
 * this overlay drew something.
 */
#include "shell/install_progress_overlay.h"

#include "platform/ui/game_overlays.h"

namespace vorel {

void InstallProgressOverlay::setTitle(const std::string& title) {
  title_ = title;
  display();
}

void InstallProgressOverlay::setProgress(double progress) {
  progress_ = progress;
  display();
}

void InstallProgressOverlay::display() {
  // Drawn over the game until it leaves the screen.
  if (!removed_) {
    GameProgress shown;
    shown.visible = true;
    shown.fraction = progress_;
    shown.text = title_;
    overlays_.setProgress(shown);
    shown_ = true;
  }
  if (displayHook_) displayHook_(title_, progress_);
}

void InstallProgressOverlay::remove() {
  removed_ = true;
  hide();
}

void InstallProgressOverlay::hide() {
  // A default GameProgress takes the bar down; with nothing drawn, the overlays are left alone.
  if (shown_) overlays_.setProgress({});
  shown_ = false;
}

}  // namespace vorel
