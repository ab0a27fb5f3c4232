#pragma once
// The screens' host (screen_host.h) and the overlays over the game
// (game_overlays.h) as one picture, for as long as the link lives: the
// game dims while a modal screen or an alert shows, and a toast with no
// screen to show over shows over the game. Each program makes it where it
// assembles both, after them. Main thread only.

namespace vorel {

class GameOverlays;
class Screens;

class ScreensOverGame {
 public:
  ScreensOverGame(Screens& screens, GameOverlays& overlays);
  // The screens' toasts over the game go nowhere, and the game no longer
  // dims for them.
  ~ScreensOverGame();
  ScreensOverGame(const ScreensOverGame&) = delete;
  ScreensOverGame& operator=(const ScreensOverGame&) = delete;

 private:
  Screens& screens_;
  GameOverlays& overlays_;
};

}  // namespace vorel
