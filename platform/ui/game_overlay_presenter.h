#pragma once
// The overlay presenter of a running game: the shell's HUD panel is drawn
// over the game's picture (game_overlays.h), its fades run on the main
// loop, its text is measured as the overlays lay theirs out (in the font
// they are drawn in), and its alerts are the screen layer's
// (screen_host.h): real dialogs in a window, recorded ones headless. The
// program makes one where it assembles the overlays and the screens and
// hands it to the shell. Main thread only.

#include <functional>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/overlay_presenter.h"

namespace vorel {

class GameOverlays;
class Screens;

class GameOverlayPresenter : public OverlayPresenter {
 public:
  // The HUD panel is drawn on these overlays, its alerts show on these
  // screens (both outlive it).
  GameOverlayPresenter(GameOverlays& overlays, Screens& screens) : overlays_(overlays), screens_(screens) {}
  ~GameOverlayPresenter() override;
  void showPanel(const OverlayPanel& panel) override;
  void removePanel() override;
  void fadeBackPanel(double toAlpha, double seconds, std::function<void()> done) override;
  OverlaySize measureText(const std::string& text, double fontSize, OverlaySize maxSize) override;
  OverlaySize screenSize() override;
  void presentAlert(const OverlayAlert& alert) override;

 private:
  void stopFade();
  GameOverlays& overlays_;
  Screens& screens_;
  OverlayPanel panel_;
  bool shown_ = false;
  TimerId fade_ = 0;
};

}  // namespace vorel
