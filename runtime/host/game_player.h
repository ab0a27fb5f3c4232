#pragma once
// The player the runtime facade makes and owns. It owns the current
// native context, the GL view, the network-state listener, the memory
// monitor and the display-link ticker; it starts a game, drives one frame
// per display refresh, pauses and resumes the runtime (nested: only the
// outermost pair acts), cancels touches when the application goes to the
// background, reloads the game in a fresh context, stops and destroys the
// runtime. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/device/device.h"
#include "platform/device/memory_pressure.h"
#include "platform/device/motion_sensors.h"
#include "platform/ui/gl_view.h"
#include "runtime/core/alerts.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/util/options.h"
#include "runtime/host/fps_board.h"
#include "runtime/host/player_interface.h"
#include "runtime/host/root_view.h"
#include "runtime/render/text/font_store.h"

namespace vorel {

class PlatformGLContext;
class GLContext;
class MemoryUsageInfo;
class NetworkStateListener;
class TouchReplay;
class GameView;
class RenderTicker;
class HostNativeContext;
class SoftKeyboard;
class GameOverlays;
class Screens;

// The largest rectangle of the other orientation's aspect inside a screen
// of w x h, centred (a canvas rotated by its style shows upright in it).
ViewRect fitRectForScreen(float w, float h);

// The parts with a notification bus, a device and a reachability monitor
// of their own where none is given (what a player, and an application
// sharing them with its shell, make for themselves).
RuntimeParts withOwnBusDeviceAndNetwork(RuntimeParts parts);

// Posted for every console line while a console view is set.
extern const char* const kJSConsoleNotification;  // "VorelJSConsoleEvent"

class GamePlayer : public PlayerInterface {
 public:
  // Removes <Library>/games; a failure is ignored.
  void cleanGameCache();
  // 1: "24082931"; otherwise "1.1.2".
  static std::string getRuntimeVersion(int32_t kind);

  // Its contexts take the parts (what the program's main assembled); their
  // edit boxes bring up the keyboard (the program's, lying on the view),
  // their frames show what the application lays over the game (the
  // program's overlays, laid out in the view), and their alerts and
  // dialogues show on the program's screens (all outlive the player).
  GamePlayer(const RuntimeParts& parts, SoftKeyboard& keyboard, GameOverlays& overlays, Screens& screens);
  ~GamePlayer() override;
  GamePlayer(const GamePlayer&) = delete;
  GamePlayer& operator=(const GamePlayer&) = delete;

  // How the GL view is made when createNativeView first needs one. A
  // window is tried unless headless is asked for; without a display the
  // view is headless.
  void setViewOptions(const GLViewOptions& options, bool headless);
  // A view made from now on gets a window with an alpha channel (the
  // option "transparent" then shows the game over what lies behind it).
  void setTransparentViewRequested(bool transparent) { viewOptions_.transparent = transparent; }
  // The GL view (made on first call); the host draws it in its window.
  GLView* createNativeView(bool useCutout);
  GLView* view() const { return view_.get(); }
  SoftKeyboard& keyboard() const { return keyboard_; }
  GameOverlays& overlays() const { return overlays_; }
  Screens& screens() const { return screens_; }
  // The device's motion readings this player's sensors take (tests inject
  // theirs here); kept across reloads.
  device::MotionHub& motionSensors() { return motion_; }

  // Where this player's notifications go and the ones it hears come from
  // (the parts', else its own): console lines, the bridge's traffic,
  // memory warnings, the window's focus, its contexts' audio.
  NotificationBus& bus() const { return *parts_.bus; }
  // The device this player's contexts and view read and report into: the
  // parts' (the program's), else the player's own.
  device::Device& device() const { return *parts_.device; }

  // Console lines of the script engine go to this function when it is set,
  // and are posted on the bus as kJSConsoleNotification with the console
  // view as object and the user info {"op": "addLog", "value": line}.
  void setJSConsoleView(std::function<void(const std::string& json)> view);
  void addJSConsoleLog(const std::string& json);
  // The console view's identity, the object of the notifications (null
  // while there is none).
  const void* jsConsoleView() const { return jsConsoleView_.get(); }

  // Every key and value become runtime options.
  void addOptions(const std::map<std::string, std::string>& options);
  // The options of this player's games, which it hands to each context
  // (the parts', else the player's own).
  RuntimeOptions& options() const { return *options_; }

  void start() override;
  void pause() override;
  void resume() override;
  void stop(bool clearOptions) override;
  void reload() override;
  void destroy() override;
  void update() override;
  NativeContext* getContext() override;
  HostNativeContext* hostContext() const { return context_; }

  float getContentScaleFactor() const;
  // Gives the view the size of fitRectForScreen of the screen (its
  // position belongs to the window), so the same call always gives the same
  // size; the layout follows with the view's resize event. The screen is
  // the view's size when it was made or as the user last sized it.
  void fitViewToScreen();
  // The page-to-host bridge of this player's games: the host's blocks
  // stay registered across reloads, until destroy.
  ExternalInterface& bridge() { return bridge_; }
  // The script's alerts of the player's contexts.
  const std::shared_ptr<ScriptAlerts>& alerts() const { return alerts_; }
  void setRuntimeInterface(const std::string& name, std::function<void(const std::string&)> block);
  bool callVorelInterface(const std::string& name, const std::string& value);
  void setFPSBoardEnable(bool enable);
  bool fpsBoardEnabled() const { return fpsBoardEnabled_; }
  FpsBoardHolder& fpsBoards() { return fpsBoards_; }
  void setLogLevel(int32_t level);
  // The application went to the background: every active touch is
  // cancelled.
  void onDidEnterBackground();

  RenderTicker* getDirectorCaller();
  void startMainLoop();
  void stopMainLoop();
  void setAnimationInterval(double seconds);
  // The scripted frame rate (vorel_native.setFrameRate): 0 or less is
  // ignored.
  void setFrameRate(float rate);

  // "" without a listener; "NotReachable", "ReachableViaWWAN",
  // "ReachableViaWiFi", or "Error".
  std::string getNetworkStatus() const;
  void setNetworkStatusChangeCallback(std::function<void(int32_t status)> callback);

  MemoryUsageInfo* memoryUsageInfo() const { return memoryUsageInfo_.get(); }
  // The source of the system's memory warnings while a game runs.
  device::MemoryPressureWatcher* memoryPressure() const { return memoryPressure_.get(); }
  // Where it reads the machine's memory figures (a test points it at files
  // of its own); from the next start on. The threshold stays the option's.
  void setMemoryFigureSources(const device::MemoryPressureSources& sources) { memorySources_ = sources; }

  // Touch events replayed from a file (see TouchReplay), fed at the start
  // of every frame once the game's page has loaded. False with the reason in *error for a bad file.
  bool loadTouchReplay(const std::string& path, std::string* error);

  // The view's pending events: touches go to the touch system, size
  // changes lay the view out again, activity changes reach the ticker and
  // the application's life cycle (hidden or minimised: background; shown
  // again: foreground). False once the user asked to quit.
  bool processViewEvents();
  // Before the game runs nothing presents frames: this presents one of the
  // application's overlays alone (the install progress over a cleared
  // view). Does nothing once the frame loop runs. True when it presented.
  bool presentOverlaysBeforeStart();
  // Who pauses and resumes the runtime when the application goes to the
  // background and comes back (the facade); without one the player does.
  void setLifecycleHandler(std::function<void(bool foreground)> handler);
  // Gives the main GL context its colour storage from the view.
  void layoutView();
  GameView* gameView() const { return gameView_.get(); }

  // The runtime's GL context is current between enter and exit; the one
  // current before is restored after.
  void enterPlatformGLContext();
  void exitPlatformGLContext();

 private:
  void createContext();
  void setupWorkDirectory(const std::string& libraryDir);
  void setBundleOptions();
  void presentMainContext();
  void clearScreen(GLContext* gl);
  void feedTouchReplay();
  void startMemoryPressureWatcher();
  void setForeground(bool foreground);
  void trace(const char* step) const {
    if (parts_.trace) parts_.trace(step);
  }

  // The parts given, with a bus, a device and a reachability monitor:
  // theirs (the program's), else the player's own, which its contexts share.
  const RuntimeParts parts_;
  device::MotionHub motion_;  // before the context, whose sensors use it
  // The system font of the player's own views (edit boxes, keyboard bar,
  // the overlays over the game and their layout): installed fonts only,
  // never a game's; before the context, which draws with them.
  FontStore viewFonts_;
  ExternalInterface bridge_;
  // The script's alerts of every context the player makes, shown on its
  // screens; shared with the shown alerts' buttons, which may outlive it.
  std::shared_ptr<ScriptAlerts> alerts_ = std::make_shared<ScriptAlerts>(parts_.device);
  std::shared_ptr<RuntimeOptions> options_;
  // The package a package mode's game was started from: a reload (or a
  // page's move to another of its pages) names a page inside it, and the
  // game is started from it again.
  std::string entryPackage_;
  SoftKeyboard& keyboard_;
  GameOverlays& overlays_;
  Screens& screens_;
  FpsBoardHolder fpsBoards_;  // kept across reloads, as the game's start is told once
  HostNativeContext* context_ = nullptr;
  std::unique_ptr<GLView> view_;
  std::unique_ptr<GameView> gameView_;  // the runtime's side of view_
  GLViewOptions viewOptions_;
  bool headless_ = false;
  std::shared_ptr<std::function<void(const std::string&)>> jsConsoleView_;
  std::function<void(bool)> lifecycleHandler_;
  bool foreground_ = true;
  // The screen a rotated canvas is fitted into, and the size the last fit
  // gave the view (its resize is not the user's).
  int32_t screenWidth_ = 0, screenHeight_ = 0;
  int32_t fitWidth_ = 0, fitHeight_ = 0;
  std::shared_ptr<NetworkStateListener> networkStateListener_;
  std::unique_ptr<MemoryUsageInfo> memoryUsageInfo_;
  std::unique_ptr<device::MemoryPressureWatcher> memoryPressure_;
  device::MemoryPressureSources memorySources_;
  std::unique_ptr<RenderTicker> renderTicker_;
  bool clearScreenBuffer_ = false;
  bool fpsBoardEnabled_ = false;
  bool observingBackground_ = false;
  int scopeDepth_ = 0;
  PlatformGLContext* outerContext_ = nullptr;
  std::unique_ptr<TouchReplay> touchReplay_;
  uint64_t replayFrame_ = 0;
  bool replayStarted_ = false;  // the page loaded: replayStart_ is set
  std::chrono::steady_clock::time_point replayStart_;
};

}  // namespace vorel
