#pragma once
// What vorel-player and vorel-app do alike before their frame loop runs:
// the checks of the flags both take (the bundle folder, the frames
// folder), the game's console lines echoed on stdout, the choice of a
// window or the headless view, and the application's screens shown as
// real windows beside the game's. Each failure is one line on stderr that
// starts with the program's name. Main thread only.

#include <string>

#include "platform/foundation/paths.h"

namespace vorel {

class GLView;
class GamePlayer;
class Screens;

// An empty folder is fine (the default bundle beside the program); one
// that does not exist is refused, one that does becomes the bundle of
// *folders by its absolute path.
bool useBundleFolder(const char* program, const std::string& folder, AppFolders* folders);

// The folder the frames are written into, made when missing (nothing to
// do for an empty name).
bool makeFramesFolder(const char* program, const std::string& folder);

// Timed touches from a file played into the game (nothing to do for an
// empty name; the format is vorel-player's --touches).
bool replayTouches(const char* program, GamePlayer* player, const std::string& file);

// Headless when asked for, or when there is no display to open a window on.
bool wantsHeadless(bool asked);

// While it lives, every console line of the game goes to stdout (when on).
class ConsoleEcho {
 public:
  explicit ConsoleEcho(bool on);
  ~ConsoleEcho();
  ConsoleEcho(const ConsoleEcho&) = delete;
  ConsoleEcho& operator=(const ConsoleEcho&) = delete;

 private:
  int token_ = 0;
};

// In a window, the alerts and screens of the host given are real windows
// beside the game's, kept above it; headless (or when GTK cannot open the
// display, which is said on stderr) they stay recorded. Back to recorded
// when it goes (the host outlives it).
class WindowScreens {
 public:
  WindowScreens(const char* program, GLView* view, Screens& screens);
  ~WindowScreens();
  WindowScreens(const WindowScreens&) = delete;
  WindowScreens& operator=(const WindowScreens&) = delete;

  bool shown() const { return shown_; }

 private:
  Screens& screens_;
  bool shown_ = false;
};

}  // namespace vorel
