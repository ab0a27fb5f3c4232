#pragma once
// The application's root view controller. Its view is the runtime's root
// view, so the game fills the screen. It lays the installer's progress
// over the game's bottom edge, starts the installer at once and runs the
// launch call-back when the installer finishes; it keeps the screen awake;
// and it listens to the channel SDK: a successful channel login becomes a
// signed login at the operator backend (whose success reaches the game as
// "loginToJS"), logouts, recharges and pause-overs are logged.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/notification_bus.h"
#include "shell/game_installer.h"
#include "shell/backend_text.h"
#include "shell/shell_services.h"

namespace vorel {

class GLView;
class GameOverlays;

class LaunchController {
 public:
  struct Options {
    // The application's identifier, sent as "package" with a login.
    std::string bundleIdentifier;
    // The installer's own options (the game host, the download manager).
    GameInstaller::Options installer;
    // The shell's services (the channel SDK whose logins it hears, the
    // backend client that takes them);
    // the installer gets them too.
    ShellServices services;
  };

  // The controller on the runtime's view; the overlay is laid out on the
  // overlays over the game (which outlive it) and the installer started,
  // then the observers are added.
  LaunchController(GLView* view, GameOverlays& overlays, Options options);
  ~LaunchController();
  LaunchController(const LaunchController&) = delete;
  LaunchController& operator=(const LaunchController&) = delete;

  // The launch call-back, run when the installer has finished.
  std::function<void()> launchBlock;
  // The install cannot go on; the message says why.
  std::function<void(const std::string& message)> installFailBlock;

  bool prefersStatusBarHidden() const { return true; }
  bool shouldAutorotate() const { return true; }
  // Portrait and both landscapes (the window narrows it further).
  int supportedInterfaceOrientations() const { return 26; }

  GLView* view() const { return view_; }
  // The installer while its overlay shows (null after it went).
  GameInstaller* installer() const { return progress_.get(); }

  void channelLoginResult(const Notification& note);
  void channelLogoutResult(const Notification& note);
  void channelRechargeResult(const Notification& note);
  void channelPauseOver(const Notification& note);

  // The backend login parameters of a channel user.
  static BackendParameters loginParameters(const std::string& openId, const std::string& bundleIdentifier);

 private:
  void startInstaller();
  void initNotification();

  GLView* view_;
  GameOverlays& overlays_;
  Options options_;
  std::unique_ptr<GameInstaller> progress_;
  std::vector<int> tokens_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel
