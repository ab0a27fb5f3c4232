/*
 * Carries one game run from start to stop: start brings up the listed parts, launch opens the log
 * and runs the built-in scripts, step advances a frame, and stop takes the parts down backwards.
 * The layers above core are reached through render and io, which are checked for null at each use,
 * so a context without them skips those steps. Two fields steer a frame: running gates script
 * callbacks, media, timers and presenting, while state decides whether a frame that received no
 * drawing may be skipped.
 */
#include "runtime/core/native_context.h"

#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "runtime/core/alerts.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/timers.h"
#include "runtime/core/touch_system.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel {

namespace {

// Any target other than 64-bit ARM is reported as x86_64; the name only goes into the version line
// of the log.
const char* processorName() {
#if defined(__aarch64__)
  return "arm64";
#else
  return "x86_64";
#endif
}

}  // namespace

bool frameCountsAsDrawn(bool renderingContextAttached, int32_t state, bool receivedDrawing) {
  if (renderingContextAttached && state == kRuntimeRunning) return receivedDrawing;
  return true;
}

// Shared objects missing from the parts are made here, so folders, options, bus and device are
// non-null from now on. The device is declared before ownAlerts_ and is therefore already set when
// the alerts receive it.
NativeContext::NativeContext(const RuntimeParts& parts)
    : render(parts.render),
      io(parts.io),
      canvasKinds(parts.canvasKinds),
      scripts(parts.scripts),
      files(parts.files),
      sessions(parts.sessions),
      folders(parts.folders ? parts.folders : std::make_shared<const AppFolders>(AppFolders::fromEnvironment())),
      options(parts.options ? parts.options : std::make_shared<RuntimeOptions>()),
      bus(parts.bus ? parts.bus : std::make_shared<NotificationBus>()),
      device(parts.device ? parts.device : std::make_shared<device::Device>()),
      ownAlerts_(device),
      trace_(parts.trace),
      runParts_(parts.runParts) {
  performance.clear();
  state = kRuntimeInitial;
}

NativeContext::~NativeContext() {
  // Without a stop() first, the shared 2D context, canvases and textures
  // still hold GL objects: they are deleted with their GL context current,
  // and that context goes last.
  if (render) render->makeGLContextCurrent(*this);
  // The list of parts is not consumed by stop(), so after a stop each part's stop function is
  // called here a second time and must cope with having nothing left, as stopScriptEngine does.
  stopParts(false);
  mainCanvas.reset();
  nativeObject.reset();
  if (render) render->deleteGLContext(*this);
}

void NativeContext::stopParts(bool traced) {
  for (auto part = runParts_.rbegin(); part != runParts_.rend(); ++part) {
    if (traced) trace((std::string("stop ") + part->name).c_str());
    if (part->stop) part->stop(*this);
  }
}

void NativeContext::reportNativeMemory(size_t bytes) {
  if (scriptEngine) scriptEngine->reportNativeMemory(bytes);
}

void NativeContext::noteNativeMemory(size_t bytes) {
  if (scriptEngine) scriptEngine->noteNativeMemory(bytes);
}

void NativeContext::start() {
  trace("reset view metrics");
  viewMetrics.reset();

  // Without the option the value is 0, and any value but 1 or 2 leaves mode and state as they
  // were: a web game stays in the initial state here and the host hears nothing yet.
  int32_t modeOption = options->getInt(kRuntimeModeOption, 0);
  if (modeOption == kRuntimeModeMiniGame || modeOption == kRuntimeModeLocalPackage) {
    mode = modeOption;
    state = kRuntimeStarting;  // not through setState: reported right here
    trace("report starting");
    if (bridge) bridge->sendState("starting");
    trace("init file system roots");
    if (io) io->initFileSystemRoots(*this);
  }

  for (const RunPart& part : runParts_) {
    trace((std::string("start ") + part.name).c_str());
    if (part.start) part.start(*this);
  }
}

void NativeContext::startScriptEngine() {
  // Set even when there is no engine, so that step goes past its running check and still updates
  // timers and presents.
  running = true;
  if (!scriptEngine) return;
  scriptEngine->init();
  if (bridge) bridge->setDebugMode(debugMode);
}

void NativeContext::stopScriptEngine() {
  if (!scriptEngine) return;
  // The engine is destroyed while scriptEngine still points to it, so calls that come back into
  // this context during the teardown still find it.
  scriptEngine->destroy();
  scriptEngine.reset();
}

void NativeContext::showSplash() { splash = createSplash(); }

void NativeContext::removeSplash() {
  // The field is cleared only after the platform's delete, which can still read it.
  deleteSplash();
  splash = nullptr;
}

void NativeContext::releaseShared2dContext() {
  // Both views of the object go together; a shared2d_ left behind would dangle. The next
  // getShared2dContext makes a new one.
  shared2dContext.reset();
  shared2d_ = nullptr;
}

void NativeContext::closeOwnLogFile() {
  // The flag is taken and cleared in one step, so a second call does nothing, and a run that never
  // launched leaves the log file alone.
  if (!std::exchange(openedLogFile_, false)) return;
  closeLogFile();
}

void NativeContext::fitViewToScreen(int32_t, int32_t) {}

void NativeContext::launch() {
  trace("open log file");
  LogFileChoice choice;
  choice.debugMode = debugMode;
  choice.documentsDir = folders->documents();
  choice.logToFileOption = options->getString(kLogToFileOption);
  if (io) choice.workDir = io->workDirectory(*this);
  openLogFile(choice);
  openedLogFile_ = true;

  if (mode == kRuntimeModeMiniGame) {
    trace("init web storage");
    if (io) io->initWebStorage(*this);
  } else {
    trace("load entry page");
    if (io) io->loadEntryPage(*this, entryUrl);
  }

  logMessage(LOG_ALWAYS, "VorelRuntimeVersion:%s(%s%s) %s", "1.1.2", "24082931", "",
             processorName());

  // This local list hides the member named scripts, the layer's script installers. Its order is
  // fixed by the indexes below: mode 0 runs 0 and 2, mode 1 runs only 1, and mode 2 runs 0, 2,
  // then 1.
  std::vector<std::string> scripts = loadBuiltinScripts(builtinScripts);
  auto run = [&](size_t index, const char* url) {
    trace(url);
    // A bundle shorter than the index skips that script without an error, though its name has
    // already been traced.
    if (index < scripts.size() && scriptEngine) scriptEngine->runScript(scripts[index], url, 0);
  };
  if (mode != kRuntimeModeMiniGame) {
    run(0, "vorel://native/VXMLParser.js");
    run(2, "vorel://native/WebGame.js");
  }
  if (mode == kRuntimeModeWebGame) {
    trace("start document loader");
    if (io) io->startDocumentLoader(*this);
  } else {
    run(1, "vorel://native/WAGame.js");
    trace("load plugin");
    if (io) io->loadPlugin(*this);
    if (mode == kRuntimeModeMiniGame) {
      trace("call launch");
      if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "launch");
    } else {
      trace("start document loader");
      if (io) io->startDocumentLoader(*this);
    }
  }
  trace("reset frame counters");
  allFrames.reset();
  drawnFrames.reset();
}

void NativeContext::prepareFrame() {
  if (render) render->prepareFrame(*this);
}

bool NativeContext::step(float dt) {
  ++frameCount;
  trace("dispatch touch moves");
  dispatchTouchMoves(touch.get());
  trace("fps board step");
  fpsBoardStep();
  if (scriptEngine) {
    trace("tick pending reject");
    scriptEngine->tickPendingReject(true);
  }
  // Checked before the queue is drained, so no queued function runs in a run about to be replaced.
  if (running && reloadRequested) {
    trace("reload requested");
    return true;
  }
  // The queue is drained even while paused. The running check comes after it because a queued
  // function may itself pause or stop the run.
  if (asyncTasks) {
    trace("drain main-thread queue");
    asyncTasks->update(dt);
  }
  if (!running) {
    trace("not running");
    return true;
  }
  trace("tick");
  tick();
  if (media && io) {
    trace("media update");
    io->updateMedia(*this, dt);
  }
  if (timers) {
    trace("timers update");
    timers->update(dt);
  }
  trace("present");
  present();
  trace("splash draw");
  drawSplash(dt);
  bool received = render && render->frameReceivedDrawing(*this);
  // A game that drew before its page finished loading (while a deferred
  // script arrived, say) runs from its first frame after: its picture is
  // up, whether or not it draws again.
  if (received) gameDrew_ = true;
  // Example: the game draws in frame 3 while the state is still initial, and loading moves it to
  // starting before frame 5. Frame 5 then reports running without drawing. As the state is already
  // running at the return below, that frame counts as not drawn if a rendering context is
  // attached.
  if (state == kRuntimeStarting && gameDrew_) {
    trace("report running");
    setState(kRuntimeRunning);
    splashGameRunning();
  }
  bool attached = render && render->renderingContextAttached(*this);
  return frameCountsAsDrawn(attached, state, received);
}

void NativeContext::pause() {
  trace("context pause");
  // Cleared first, so a step from here on returns before tick. Timers and io are halted before the
  // script hears onPause.
  running = false;
  if (timers) timers->pause();
  if (io) io->pauseSystems(*this);
  if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "onPause");
  pauseSplash();
}

void NativeContext::resume() {
  trace("context resume");
  running = true;
  if (timers) timers->resume();
  if (io) io->resumeSystems(*this);
  if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "onResume");
  resumeSplash();
  allFrames.reset();
  drawnFrames.reset();
}

void NativeContext::stop(bool clearOptionsToo) {
  trace("state stopped");
  // Stored directly: the host is not told of a stop through the bridge.
  state = kRuntimeStopped;
  running = false;

  stopParts(true);
  // Options go last, so the parts can still read them while stopping. When they came from the
  // parts given at construction, clearing them empties them for the other contexts sharing them
  // too.
  if (clearOptionsToo) {
    trace("clear options");
    options->clear();
  }
}

void NativeContext::setState(int32_t newState, const char* json) {
  state = newState;
  switch (newState) {
    case kRuntimeError:
      // An error without json changes the state but sends nothing to the host.
      if (json && bridge) bridge->sendLoadError(json);
      break;
    case kRuntimeStarting:
      if (bridge) bridge->sendState("starting");
      break;
    case kRuntimeRunning:
      if (bridge) bridge->sendState("running");
      break;
    default:
      break;
  }
}

void NativeContext::sendGlobalEvent(const std::string& cmd, const std::string& data) {
  if (bridge) bridge->sendGlobalEvent(scriptEngine.get(), cmd, data);
}

void NativeContext::requestReload(const std::string& url) {
  reloadRequested = true;
  // An empty URL keeps the present entry option, so the reload starts from the same page.
  if (!url.empty()) options->set(kEntryOption, url);
}

bool NativeContext::tick() {
  if (!nativeObject) return true;
  // Read once, so all callbacks of this frame get the same time.
  ScriptValue ms = ScriptValue::number(performance.elapsedMilliseconds());
  // The frame's callbacks, one per call of onTickStep while it answers
  // that more wait: the engine runs the promise reactions each callback
  // queued before the next one runs, as browsers do. A script without
  // onTickStep runs them in one call of onTick.
  constexpr double kMoreCallbacks = 2;
  for (bool first = true;; first = false) {
    ScriptValue step = CoreObject::callMethod(nativeObject.get(), kScriptNumber, "onTickStep", 1, &ms);
    // No answer on the first call means the script lacks onTickStep, hence onTick below; on a
    // later call callbacks have already run. Answers 2, 2, 1 make three calls and return true,
    // while a first answer of 0 returns false.
    if (step.isNone()) {
      if (!first) return true;
      break;
    }
    if (step.toNumber() != kMoreCallbacks) return step.toNumber() != 0;
  }
  ScriptValue result = CoreObject::callMethod(nativeObject.get(), kScriptBool, "onTick", 1, &ms);
  return result.toBool();
}

void NativeContext::present() {
  CanvasRenderingContext* context = nullptr;
  // A main canvas without a rendering context has nothing to show yet: no
  // blit.
  if (io && !io->mainCanvasContext(*this, &context)) return;
  // The context may be null here, as when there is no main canvas; the frame is presented all the
  // same.
  if (render) render->presentFrame(*this, context);
  // A video the game presented plays over the game's picture.
  if (glContext && io) io->presentOverlays(*this);
}

Shared2dContext* NativeContext::getShared2dContext() {
  if (!shared2dContext) {
    CoreObject* owner = nullptr;
    shared2d_ = render ? render->createShared2dContext(*this, &owner) : nullptr;
    shared2dContext = ObjectRef<CoreObject>::adopt(owner);
    // Without an owner nothing keeps the object alive, so the typed pointer is dropped too. The
    // next call tries to create it again.
    if (!owner) shared2d_ = nullptr;
  }
  return shared2d_;
}

DiskCache* NativeContext::getDiskCache() {
  return io ? io->diskCache(*this) : nullptr;
}

std::shared_ptr<ResourceFiles> NativeContext::resourceFiles() {
  return io ? io->resourceFiles(*this) : nullptr;
}

void NativeContext::onTouch(int32_t type, int32_t count, const int64_t* ids, const float* xs,
                            const float* ys) {
  if (scriptEngine) scriptEngine->onTouch(type, count, ids, xs, ys);
}

void NativeContext::enableConsole(bool on) {
  if (scriptEngine) scriptEngine->enableConsole(on);
}

}  // namespace vorel
