#pragma once
// The runtime's context record: it owns every system of one run of a game
// (async tasks, timers, images, media, touch, text input, the document
// loader, the network system, the script engine, the texture manager, the
// main GL context and the start-up splash), holds the script-visible
// vorel_native object, the main canvas and the shared 2D context, two frame
// counters and the performance clock, and keeps the runtime state that the
// host is told about.
//
// The player creates, starts, steps, pauses, stops and deletes it, and a
// reload replaces it by a new one; whatever works for the run is handed
// this context (script calls find it through nativeContextOf). The fields are public: systems read and set
// them directly, as the record they are. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "runtime/core/alerts.h"
#include "runtime/core/canvas_element.h"
#include "runtime/core/builtin_scripts.h"
#include "runtime/core/core_object.h"
#include "runtime/core/frame_clock.h"
#include "runtime/core/layer_ptr.h"
#include "runtime/core/run_parts.h"
#include "runtime/core/view_metrics.h"

namespace vorel {

namespace device {
class Device;
}

class AppFolders;
class AsyncTaskSystem;
class DiskCache;
class DomParser;
struct DisplayListHost;
class ExternalInterface;
struct FontStore;
class GameFiles;
class GLContext;
class HTMLCanvasElement;
class HostViewSinks;
class ImageCache;
class ImageSystem;
class IoSystems;
class LocalStorage;
class MediaSystem;
class OpenDatabases;
class Network;
class NotificationBus;
class RenderSystems;
class ResourceFiles;
class RuntimeOptions;
class ScriptEngine;
class SessionStores;
struct RuntimeParts;
struct ScriptInstallers;
class SensorControl;
class Shared2dContext;
struct CanvasContextKinds;
class Timers;
class TouchSystem;
class Splash;

enum RuntimeState : int32_t {
  kRuntimeInitial = 0,
  kRuntimeError = 1,
  kRuntimeStarting = 2,
  kRuntimeRunning = 3,
  kRuntimeStopped = 4,
};

enum RuntimeMode : int32_t {
  kRuntimeModeWebGame = 0,       // the entry page is an HTML document
  kRuntimeModeMiniGame = 1,      // mini-game launch
  kRuntimeModeLocalPackage = 2,  // "http://local/index.html" inside a package
};

class NativeContext {
 public:
  // Members empty, counters constructed, clock cleared, state 0; the
  // systems of render and io and the script classes are the parts given
  // (those the composition root assembled, runtime/core/layer_systems.h).
  explicit NativeContext(const RuntimeParts& parts);
  // Stops the run's parts backwards as stop does (after a stop none is
  // left), then lets the canvas references and the GL context go.
  virtual ~NativeContext();
  NativeContext(const NativeContext&) = delete;
  NativeContext& operator=(const NativeContext&) = delete;

  // Resets the view metrics, reports "starting" and makes the file system
  // roots in the package modes, then starts the run's parts (the parts'
  // list, runtime/core/run_parts.h) in their order.
  virtual void start();
  // Called through the main-thread queue when a script gives the canvas a
  // rotated or skewed style transform; the base does nothing.
  virtual void fitViewToScreen(int32_t windowWidth, int32_t windowHeight);

  // The launch after start: log file, the entry page (entryUrl) or
  // package, built-in scripts, document loader, counters reset.
  void launch();
  // One frame step; true when the frame counts as drawn (to be presented).
  bool step(float dt);
  // Rebinds the framebuffer of the state shadow, re-applies viewport and
  // scissor, clears the GL context's received-drawing flag.
  void prepareFrame();
  // Pause and resume of the systems (the nesting is the player's).
  void pause();
  void resume();
  // Marks the run stopped and stops its parts backwards; clears the run's
  // options when asked to.
  void stop(bool clearOptions);

  // What the run's parts do with what the context itself holds.
  // The script engine: scripts run from its start (the context counts as
  // running) until its stop destroys it.
  void startScriptEngine();
  void stopScriptEngine();
  // The start-up splash the platform brings.
  void showSplash();
  void removeSplash();
  // Drops the shared 2D context.
  void releaseShared2dContext();
  // Closes the log file when this run's launch opened it.
  void closeOwnLogFile();

  // Stores the state; 1 reports the load error (json) to the host, 2
  // reports "starting", 3 "running".
  void setState(int32_t newState, const char* json = nullptr);
  // The entry page has been parsed and its scripts have run (a package
  // game starts so), or its load failed: the game is past loading.
  bool pageHasLoaded() const { return state != kRuntimeInitial; }
  // The ticker reloads before the next frame; a non-empty URL becomes the
  // option "Entry".
  void requestReload(const std::string& url);
  // The frame's callbacks: vorel_native.onTickStep(ms since start) until
  // it answers other than 2 (1 callbacks ran, 0 none), or, without it,
  // onTick(ms); whether callbacks ran; true without a native object.
  bool tick();
  // Shows the main canvas's content on the screen framebuffer.
  void present();
  // The shared 2D context, made on first use.
  Shared2dContext* getShared2dContext();
  // The network system's disk cache (null without a network).
  DiskCache* getDiskCache();
  // The game's files as the layers below io read them (images, scripts),
  // shared so that a worker's read outlives nothing; null without io or
  // files.
  std::shared_ptr<ResourceFiles> resourceFiles();
  void onTouch(int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys);
  void enableConsole(bool on);

  // The layers above core: their systems' operations, the kinds of canvas
  // rendering context and the script classes (not owned; null when the
  // program has no such layer).
  const RenderSystems* render;
  const IoSystems* io;
  const CanvasContextKinds* canvasKinds;
  const ScriptInstallers* scripts;
  // The game's files of this run (from the parts; null without io).
  std::shared_ptr<GameFiles> files;
  // The pages' sessionStorage maps (from the parts; they outlive the run).
  std::shared_ptr<SessionStores> sessions;
  // The application's folders this run keeps its files in (the parts',
  // else those the environment names); never null.
  std::shared_ptr<const AppFolders> folders;
  // The page this run starts from (modes 0 and 2); the player sets it
  // before the launch.
  std::string entryUrl;
  // What the host's views are told (not owned; null without them).
  HostViewSinks* hostViews = nullptr;
  // The built-in scripts the launch runs: the program's own (tests give
  // others).
  ScriptBundle builtinScripts = embeddedScriptBundle();
  // Where the engine's console records go (the player's console view);
  // read at each record, so one set after the engine was made receives.
  std::function<void(const std::string& json)> consoleSink;
  // The device sensors scripts start and stop (not owned: the platform
  // context makes them and clears this before they go; null without).
  SensorControl* sensorControl = nullptr;
  // Where a scripted frame rate goes (vorel_native.setFrameRate): the
  // player, which paces its ticker by it; empty: nowhere.
  std::function<void(int32_t rate)> frameRateSink;
  // The host's bridge: the runtime's state and errors go there and the
  // engine takes the page's commands through it (not owned; null: none).
  ExternalInterface* bridge = nullptr;
  // The script's alerts (vorel_native.alert): the player's queue, shown on
  // its screens; else the context's own. Dismissed by stop.
  ScriptAlerts* alerts = &ownAlerts_;
  // The options of this run, which the host filled before start: the
  // parts' (shared with the others made of them), else the context's own.
  std::shared_ptr<RuntimeOptions> options;
  // Where this run's notifications go and the ones it hears come from (its
  // audio's interruptions): the parts' bus, else the context's own; the
  // player hands it its own.
  std::shared_ptr<NotificationBus> bus;
  // The device this run reads and reports into (screen, orientation,
  // clipboard, audio session, idle timer): the parts', else the context's
  // own; never null.
  std::shared_ptr<device::Device> device;
  // A runtime event ("RTGlobalEvent") to this context's engine through
  // the bridge; data is JSON or empty. Nothing without a bridge.
  void sendGlobalEvent(const std::string& cmd, const std::string& data = "");

  // The record. The systems are owned: stop() or the destructor deletes
  // them; the systems of render and io are owned through their layer's
  // delete (ownLayer, runtime/core/layer_ptr.h).
  std::unique_ptr<AsyncTaskSystem> asyncTasks;
  std::unique_ptr<Timers> timers;
  LayerPtr<ImageSystem> images;
  // The fonts this run loaded and uses (made on first use: fontsOf in
  // runtime/render/text/font_store.h); before what holds fonts, so it goes
  // after them.
  LayerPtr<FontStore> fonts;
  LayerPtr<MediaSystem> media;
  std::unique_ptr<TouchSystem> touch;
  ObjectRef<CoreObject> textInput;  // the keyboard text-input object
  ObjectRef<DomParser> documentLoader;
  LayerPtr<Network> network;
  LayerPtr<LocalStorage> webStorage;  // the page's localStorage and sessionStorage
  std::shared_ptr<OpenDatabases> databases;  // the indexedDB connections its scripts opened
  ScriptRef<CoreObject> nativeObject;  // vorel_native, set by the engine's init
  LayerPtr<ImageCache> imageCache;
  LayerPtr<GLContext> glContext;  // made by the platform constructor
  Splash* splash = nullptr;  // made and deleted by the platform's splash calls
  uint32_t frameCount = 0;
  std::unique_ptr<ScriptEngine> scriptEngine;
  int32_t mode = kRuntimeModeWebGame;
  ObjectRef<HTMLCanvasElement> mainCanvas;
  // Every canvas made for this run (runtime/dom/html_canvas_element.h).
  std::shared_ptr<CanvasList> canvases = std::make_shared<CanvasList>();
  // The serial number the next canvas rendering context of this run takes
  // (the first takes 0).
  int32_t nextRenderingContextId = 0;
  // The geometry of the view this run draws on (reset at each start).
  ViewMetrics viewMetrics{this};
  // The page's markup has a canvas in the document, which becomes the
  // screen's canvas (the first one) though no script touched it yet.
  bool screenCanvasInMarkup = false;
  ObjectRef<CoreObject> shared2dContext;  // a Shared2dContext
  int32_t pauseCount = 0;
  bool running = false;
  bool reloadRequested = false;
  double frameTime = 0;
  FpsCounter allFrames;
  FpsCounter drawnFrames;
  Performance performance;
  bool nativeRender = false;
  bool displayListInitialised = false;
  // This run's display list and what it keeps between script calls (made
  // by the first display-list call; runtime/render/displaylist/display_list_host.h).
  LayerPtr<DisplayListHost> displayListHost;
  bool debugMode = false;
  int32_t state = kRuntimeInitial;

  // True the first time this run is told of `what`: a warning a script can
  // cause every frame reaches the log once per run.
  bool firstNotice(const std::string& what) { return notices_.insert(what).second; }

  // Native memory that script objects now hold (see
  // ScriptEngine::reportNativeMemory); nothing without an engine.
  void reportNativeMemory(size_t bytes);
  // ScriptEngine::noteNativeMemory; nothing without an engine.
  void noteNativeMemory(size_t bytes);

  // Tests and diagnostics: every step of start, launch, the frame step,
  // pause, resume and stop is reported by name, in order, to this function
  // when its parts have a trace (the player reports its own there too).
  void trace(const char* step) const {
    if (trace_) trace_(step);
  }

 protected:
  // The host-view parts that the platform brings: the start-up splash and
  // the FPS board. The base context has neither.
  virtual Splash* createSplash() { return nullptr; }
  virtual void deleteSplash() {}
  virtual void drawSplash(float /*dt*/) {}
  virtual void splashGameRunning() {}
  virtual void pauseSplash() {}
  virtual void resumeSplash() {}
  virtual void fpsBoardStep() {}

 private:
  ScriptAlerts ownAlerts_;
  Shared2dContext* shared2d_ = nullptr;  // the typed view of shared2dContext
  std::set<std::string> notices_;        // what firstNotice was told
  bool gameDrew_ = false;                // a frame of this run received drawing
  const std::function<void(const char* step)> trace_;  // the parts' trace
  const RunParts runParts_;  // the parts' list, in start order
  bool openedLogFile_ = false;  // by this run's launch
  // Stops every part backwards, traced or not.
  void stopParts(bool traced);
};

// Whether a frame counts as drawn: a frame is skipped when the game is
// running, a rendering context is attached to the main GL context for
// presenting and nothing new reached the GL context. The screen then keeps
// the last picture, as a browser keeps a canvas nobody drew into (a game
// drawing from a timer, or one that stopped its animation frames).
bool frameCountsAsDrawn(bool renderingContextAttached, int32_t state, bool receivedDrawing);

}  // namespace vorel
