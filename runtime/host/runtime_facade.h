#pragma once
// The runtime's public interface for a host application, with its
// configuration. The host creates the facade, adjusts the configuration,
// makes the game view, registers the host functions that the game's
// scripts may call, starts the game on its entry URL, calls into the game,
// pauses and resumes it with the application's life cycle, asks for the
// network state and finally destroys the runtime. Everything else happens
// in the process-wide player. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vorel {

class GLView;
class GamePlayer;
class GameOverlays;
class Screens;
class SoftKeyboard;
struct RuntimeParts;

struct RuntimeConfig {
  // A configuration before the facade sets it up: false, 0 and empty.
  bool showFPS = false;
  int32_t fpsLogTime = 0;
  bool disableNativeRender = false;
  bool enableGLBatch = false;
  bool clearCache = false;
  uint64_t loadingTimeout = 0;  // seconds
  bool transparentGameView = false;
  std::string preloadPath;
  bool useCutout = false;

  // The values the facade starts with: FPS board on, log time 30, native
  // render on, no batch, cache kept, no time-out, opaque, no preload
  // folder, no cutout.
  static RuntimeConfig defaults();
};

class RuntimeFacade {
 public:
  // The default configuration; takes the process-wide player (creating it
  // and its first context, of the runtime's parts, when there is none),
  // whose edit boxes bring up the keyboard given, whose frames show the
  // overlays given and whose alerts show on the screens given.
  RuntimeFacade(const RuntimeParts& parts, SoftKeyboard& keyboard, GameOverlays& overlays, Screens& screens);
  ~RuntimeFacade();  // destroys the runtime when the host did not
  RuntimeFacade(const RuntimeFacade&) = delete;
  RuntimeFacade& operator=(const RuntimeFacade&) = delete;

  RuntimeConfig& config() { return config_; }
  GamePlayer* player() const { return player_; }

  // The game view (the player's GL view, made on first call).
  GLView* createGameView();
  // "1.1.2".
  std::string getRuntimeVersion() const;

  // An extra option, copied in at startGame. The keys "jsConsole.view" and
  // "view.childView" name views and are refused here (setConsoleView sets
  // the console view).
  void setOption(const std::string& key, const std::string& value);
  void setConsoleView(std::function<void(const std::string& json)> view);

  // Starts once: options from the extra ones and the configuration (the
  // configuration wins), the cache cleaned when asked, the player started,
  // the FPS board set and the frame loop started. An empty entry URL is
  // refused with a log line (false). Later calls do nothing (false).
  bool startGame(const std::string& entryUrl);
  bool gameStarted() const { return gameStarted_; }

  // Forwarded only after the start.
  void pause();
  void resume();

  // Registers a host function scripts may call; before or after the start.
  void setExternalInterface(const std::string& name, std::function<void(const std::string&)> block);
  // A call into the script; dropped before the start.
  void callExternalInterface(const std::string& name, const std::string& value);
  void setFPSBoardEnable(bool enable);

  // "", "NotReachable", "ReachableViaWWAN", "ReachableViaWiFi" or "Error".
  std::string getNetworkState() const;
  // The block hears the current network state after each change.
  void setNetworkStatusChangeCallback(std::function<void(const std::string& state)> block);

  // The player's destroy, then the player is dropped.
  void destroy();

  // The option map startGame would hand to the player (for tests and
  // diagnostics).
  std::map<std::string, std::string> buildStartOptions(const std::string& entryUrl) const;

 private:
  RuntimeConfig config_;
  bool gameStarted_ = false;
  std::map<std::string, std::string> options_;
  GamePlayer* player_ = nullptr;
};

}  // namespace vorel
