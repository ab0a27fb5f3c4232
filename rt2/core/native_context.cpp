/*
 * Owns the runtime's systems and drives them through one life. The constructor makes the context
 * current, start() creates and starts the systems, launch() runs the builtin scripts and hands
 * over to the page or the game, and stop() or the destructor tears everything down. In between,
 * step() runs one frame: touches, queued tasks, the script's tick, media, timers, then present().
 * The flags running and reloadRequested cut a frame short, and state decides when the host is told
 * that the game runs. Most systems are raw owning pointers, set to null once deleted, so the
 * destructor can follow stop() without freeing them twice.
 */
#include "rt2/core/native_context.h"

#include <GLES2/gl2.h>

#include <utility>

#include "platform/foundation/paths.h"
#include "rt2/core/alerts.h"
#include "rt2/core/async_tasks.h"
#include "rt2/core/context_systems.h"
#include "rt2/core/host_bridge.h"
#include "rt2/core/util/log.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/timers.h"
#include "rt2/core/view_metrics.h"
#include "rt2/io/dom_parser.h"
#include "rt2/io/entry_page.h"
#include "rt2/io/file_manager.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/io/local_storage.h"
#include "rt2/io/media_system.h"
#include "rt2/io/network.h"
#include "rt2/io/sqlite_helper.h"
#include "rt2/io/video/video_view_holder.h"
#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/gl/rendering_context.h"
#include "rt2/render/image/image_cache.h"
#include "rt2/render/image/image_system.h"
#include "rt2/render/text/font_face.h"

namespace vorel {

namespace {

// The context constructed last; a new context replaces the entry without touching the older one.
NativeContext* gCurrent = nullptr;
// Built on first use. An empty function means no tracing, which trace() checks before it calls.
NativeContext::TraceFunction& traceSlot() {
  static NativeContext::TraceFunction trace;
  return trace;
}

const char* processorName() {
#if defined(__aarch64__)
  return "arm64";
#else
  return "x86_64";
#endif
}

}  // namespace

NativeContext* currentContext() { return gCurrent; }

// The filter applies only to a running context with a rendering context attached: there a frame
// counts if drawing arrived or the tick returned false. With receivedDrawing false and tickResult
// true the frame is idle and the answer is false; in the starting state the same values give true.
bool frameCountsAsDrawn(bool renderingContextAttached, int32_t state, bool receivedDrawing,
                        bool tickResult) {
  if (renderingContextAttached && state == kRuntimeRunning) return receivedDrawing || !tickResult;
  return true;
}

void NativeContext::setTraceForTesting(TraceFunction trace) { traceSlot() = std::move(trace); }

void NativeContext::trace(const char* step) {
  if (traceSlot()) traceSlot()(step);
}

NativeContext::NativeContext() {
  performance.clear();
  state = kRuntimeInitial;
  gCurrent = this;
}

NativeContext::~NativeContext() {
  // Without a stop() first, the shared 2D context, canvases and textures
  // still hold GL objects: they are deleted with their GL context current,
  // and that context goes last.
  if (glContext) glContext->makeCurrent();
  shared2dContext.reset();
  // A plain pointer kept beside the owning reference, so it has to be cleared together with it.
  shared2d_ = nullptr;
  mainCanvas.reset();
  nativeObject.reset();
  delete network;
  network = nullptr;
  documentLoader.reset();
  textInput.reset();
  deleteTouchSystem(touch);
  touch = nullptr;
  delete media;
  media = nullptr;
  delete images;
  images = nullptr;
  delete asyncTasks;
  asyncTasks = nullptr;
  // Not named by the teardown lists, but owned all the same: a context
  // deleted without stop() must not leak them.
  delete timers;
  timers = nullptr;
  delete imageCache;
  imageCache = nullptr;
  // Here the engine goes after the canvases, the native object and the systems, whereas stop()
  // destroys it before them.
  if (scriptEngine) {
    scriptEngine->destroy();
    delete scriptEngine;
    scriptEngine = nullptr;
  }
  delete glContext;
  glContext = nullptr;
  // A newer context may have taken the entry since; only our own is cleared.
  if (gCurrent == this) gCurrent = nullptr;
}

void NativeContext::reportNativeMemory(size_t bytes) {
  if (scriptEngine) scriptEngine->reportNativeMemory(bytes);
}

void NativeContext::start() {
  trace("reset view metrics");
  ViewMetrics::reset(this);

  // Any other option value leaves mode and state as they were, reports nothing and sets up no file
  // system roots here.
  int32_t modeOption = getIntOption(kRuntimeModeOption, 0);
  if (modeOption == kRuntimeModeMiniGame || modeOption == kRuntimeModeLocalPackage) {
    mode = modeOption;
    state = kRuntimeStarting;  // not through setState: reported right here
    trace("report starting");
    ExternalInterface::sendState("starting");
    trace("init file system roots");
    initFileSystemRoots();
  }

  trace("create async tasks");
  // Creation and starting are two separate passes: when the first start() below runs, all the
  // systems created here can already be reached through the context.
  asyncTasks = new AsyncTaskSystem(this);
  trace("create timers");
  timers = new Timers();
  trace("create image system");
  images = new ImageSystem(this);
  trace("create media system");
  media = new MediaSystem(this);
  trace("create touch system");
  touch = createTouchSystem(this);
  trace("create document loader");
  documentLoader = ObjectRef<DomParser>::adopt(new DomParser(createDomDelegate(this)));
  trace("create network");
  network = new Network(this);

  trace("start async tasks");
  asyncTasks->start();
  trace("start timers");
  timers->start();
  trace("start image system");
  images->start();
  trace("start media system");
  media->init();
  trace("start touch system");
  startTouchSystem(touch);
  trace("start text input");
  startTextInput(textInput.get());
  trace("start network");
  network->start();

  trace("create image cache");
  imageCache = new ImageCache(this);
  // Until this is set, step() stops after draining the task queue and neither ticks nor presents.
  running = true;
  GLStateShadow::resetDrawCallCounters();
  trace("init script engine");
  initScriptEngine();
  trace("start performance clock");
  performance.start();
  trace("create splash");
  splash = createSplash();
}

// The engine is not created here; without one there is nothing to bind. It is initialised before
// ExternalInterface gets to see it, and stop() takes that binding back before it deletes the
// engine.
void NativeContext::initScriptEngine() {
  if (!scriptEngine) return;
  scriptEngine->init();
  ExternalInterface::setCurrentEngine(scriptEngine);
  ExternalInterface::setDebugMode(debugMode);
}

void NativeContext::fitViewToScreen(int32_t, int32_t) {}

// Expects start() to have run, since it uses the document loader and the mode chosen there. The
// log file is opened first, so that the version line and whatever the scripts log come after it.
void NativeContext::launch() {
  trace("open log file");
  LogFileChoice choice;
  choice.debugMode = debugMode;
  choice.documentsDir = documentsDir();
  choice.logToFileOption = getStringOption(kLogToFileOption);
  choice.workDir = FileManager::getWorkDirectory();
  openLogFile(choice);

  resetRequestIdCounter();
  if (mode == kRuntimeModeMiniGame) {
    trace("init web storage");
    LocalStorage::init("");
  } else {
    trace("load entry page");
    loadEntryPage(this);
  }

  logMessage(LOG_ALWAYS, "VorelRuntimeVersion:%s(%s%s) %s", "1.1.2", "24082931", "",
             processorName());

  std::vector<std::string> scripts = loadBuiltinScripts();
  // The index is a position in the list of builtin scripts. A script missing from the list, or a
  // missing engine, is skipped without an error, though the URL is traced all the same.
  auto run = [&](size_t index, const char* url) {
    trace(url);
    if (index < scripts.size() && scriptEngine) scriptEngine->runScript(scripts[index], url, 0);
  };
  // The mode picks one of three paths. A mini game runs script 1, loads the plugin and calls
  // "launch" on the native object. A web game runs scripts 0 and 2 and starts the document loader.
  // Any other mode runs 0, 2 and 1 in that order, loads the plugin and then starts the loader.
  if (mode != kRuntimeModeMiniGame) {
    run(0, "vorel://native/VXMLParser.js");
    run(2, "vorel://native/WebGame.js");
  }
  if (mode == kRuntimeModeWebGame) {
    trace("start document loader");
    if (documentLoader) documentLoader->start();
  } else {
    run(1, "vorel://native/WAGame.js");
    trace("load plugin");
    loadPlugin(this);
    if (mode == kRuntimeModeMiniGame) {
      trace("call launch");
      if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "launch");
    } else {
      trace("start document loader");
      if (documentLoader) documentLoader->start();
    }
  }
  // Both counters start over once the launch work is done, as they do in resume() after a pause.
  trace("reset frame counters");
  allFrames.reset();
  drawnFrames.reset();
}

void NativeContext::prepareFrame() {
  if (!glContext) return;
  if (running) {
    ViewportRestoreGuard restore(glContext);
  }
  // Has to be cleared before the frame's drawing: step() reads it after present(), and a value
  // left from the previous frame would make an idle frame look drawn.
  glContext->hasFrameContent = false;
}

// Runs one frame and returns whether it counts as drawn. The early exits, for a reload or a paused
// context, return true.
bool NativeContext::step(float dt) {
  ++frameCount;
  trace("dispatch touch moves");
  dispatchTouchMoves(touch);
  trace("fps board step");
  fpsBoardStep();
  if (scriptEngine) {
    trace("tick pending reject");
    scriptEngine->tickPendingReject(true);
  }
  // The frame ends before the queue and the tick, so the content about to be replaced gets no
  // further tick. Nothing in step() clears the flag, and a paused context passes this check by.
  if (running && reloadRequested) {
    trace("reload requested");
    return true;
  }
  // Drained before the running check, so work queued for the main thread is still delivered while
  // the context is paused.
  if (asyncTasks) {
    trace("drain main-thread queue");
    asyncTasks->update(dt);
  }
  if (!running) {
    trace("not running");
    return true;
  }
  trace("tick");
  bool tickResult = tick();
  if (media) {
    trace("media update");
    media->update(dt);
  }
  if (timers) {
    trace("timers update");
    timers->update(dt);
  }
  trace("present");
  present();
  trace("splash draw");
  drawSplash(dt);
  bool received = glContext && glContext->hasFrameContent;
  // The first frame with content ends the starting state. This happens once per start, because
  // setState() changes the state that the condition tests.
  if (state == kRuntimeStarting && received) {
    trace("report running");
    setState(kRuntimeRunning);
    splashGameRunning();
  }
  bool attached = glContext && glContext->attachedContext;
  return frameCountsAsDrawn(attached, state, received, tickResult);
}

void NativeContext::pause() {
  trace("context pause");
  // Cleared before the systems and the script are told, so a step() from here on neither ticks nor
  // presents.
  running = false;
  if (network) network->pause();
  if (media) media->pause();
  if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "onPause");
  pauseSplash();
}

void NativeContext::resume() {
  trace("context resume");
  // Set before "onResume" is called, so the script's handler already finds the context running.
  running = true;
  if (network) network->resume();
  if (media) media->resume();
  if (nativeObject) CoreObject::callMethod(nativeObject.get(), kScriptNone, "onResume");
  resumeSplash();
  allFrames.reset();
  drawnFrames.reset();
}

// Ends the run but leaves the GL context, the main canvas and the native object to the destructor.
// The script engine is destroyed ahead of the timers, network, media and images, so its script is
// gone before they are.
void NativeContext::stop(bool clearOptionsToo) {
  trace("state stopped");
  // Written directly rather than through setState().
  state = kRuntimeStopped;
  running = false;

  trace("delete splash");
  deleteSplash();
  splash = nullptr;
  trace("destroy script engine");
  if (scriptEngine) {
    // ExternalInterface would otherwise keep a pointer to a deleted engine. The comparison leaves
    // the engine of another context in place.
    if (ExternalInterface::currentEngine() == scriptEngine) ExternalInterface::setCurrentEngine(nullptr);
    scriptEngine->destroy();
    delete scriptEngine;
    scriptEngine = nullptr;
  }
  trace("delete timers");
  if (timers) {
    timers->clear();
    delete timers;
    timers = nullptr;
  }
  trace("stop network");
  if (network) {
    network->stop();
    delete network;
    network = nullptr;
  }
  trace("clear document loader");
  if (documentLoader) {
    documentLoader->clear();
    documentLoader.reset();
  }
  trace("delete touch system");
  deleteTouchSystem(touch);
  touch = nullptr;
  trace("delete media system");
  delete media;
  media = nullptr;
  trace("release text input");
  textInput.reset();
  trace("delete async tasks");
  delete asyncTasks;
  asyncTasks = nullptr;
  // The display list is torn down while the image cache and the image system still exist; both are
  // deleted further down.
  if (nativeRender) {
    trace("tear down display list");
    tearDownDisplayList(this);
  }
  trace("delete image cache");
  delete imageCache;
  imageCache = nullptr;
  trace("clear font caches");
  clearFontCaches();
  trace("release shared 2d context");
  // Every canvas holds its rendering context and the context its canvas;
  // break the pairs so neither outlives the run.
  HTMLCanvasElement::releaseAllRenderingContexts();
  shared2dContext.reset();
  shared2d_ = nullptr;
  trace("close log file");
  closeLogFile();
  trace("dismiss alerts");
  dismissAlerts();
  trace("close databases");
  SqliteHelper::closeAll();
  trace("release web storage");
  LocalStorage::destroy();
  trace("delete image system");
  delete images;
  images = nullptr;
  // Options outlive the run unless the caller asks otherwise: requestReload() stores the next
  // entry URL there, and clearing them would lose it.
  if (clearOptionsToo) {
    trace("clear options");
    clearOptions();
  }
}

// Stores the state before reporting it, so a host that reacts to the report sees the new value. An
// error is reported only when its JSON is given; states without a case are stored silently.
void NativeContext::setState(int32_t newState, const char* json) {
  state = newState;
  switch (newState) {
    case kRuntimeError:
      if (json) ExternalInterface::sendLoadError(json);
      break;
    case kRuntimeStarting:
      ExternalInterface::sendState("starting");
      break;
    case kRuntimeRunning:
      ExternalInterface::sendState("running");
      break;
    default:
      break;
  }
}

// Only leaves a request, which the next step() of a running context notices. An empty URL keeps
// the entry option, so the same entry stays selected.
void NativeContext::requestReload(const std::string& url) {
  reloadRequested = true;
  if (!url.empty()) setOption(kEntryOption, url);
}

// Passes the elapsed milliseconds to the script's "onTick" and returns its answer as a boolean.
// Without a native object the answer is true, which frameCountsAsDrawn() takes as nothing drawn.
bool NativeContext::tick() {
  if (!nativeObject) return true;
  ScriptValue ms = ScriptValue::number(performance.elapsedMilliseconds());
  ScriptValue result = CoreObject::callMethod(nativeObject.get(), kScriptBool, "onTick", 1, &ms);
  return result.toBool();
}

void NativeContext::present() {
  if (HTMLCanvasElement* canvas = mainCanvas.get()) {
    if (!canvas->attached) canvas->addToDocument();
    // addToDocument may have replaced the main canvas.
    canvas = mainCanvas.get();
    CanvasRenderingContext* context = canvas ? canvas->renderingContext() : nullptr;
    if (!context) return;  // nothing to show yet: no blit
    // A 2D canvas needs this extra step before the blit below; other context types go straight to
    // it. With no main canvas at all the blit still happens.
    if (context->getContextType() == kCanvasContext2D) present2dContext(context, glContext);
  }
  if (glContext) {
    glContext->blitDrawingBuffer();
    // A video the game presented plays over the game's picture.
    if (VideoViewHolder::presentedHolder()) {
      VideoViewHolder::drawPresented(ViewMetrics::getPixelWidth(), ViewMetrics::getPixelHeight());
    }
  }
}

// Created on first request. If creation yields no owner, the plain pointer is dropped too, since
// nothing would keep its target alive, and the next call tries again.
Shared2dContext* NativeContext::getShared2dContext() {
  if (!shared2dContext) {
    CoreObject* owner = nullptr;
    shared2d_ = createShared2dContext(this, &owner);
    shared2dContext = ObjectRef<CoreObject>::adopt(owner);
    if (!owner) shared2d_ = nullptr;
  }
  return shared2d_;
}

// Null before start() has created the network and again after stop() has deleted it.
DiskCache* NativeContext::getDiskCache() { return network ? network->getDiskCache() : nullptr; }

void NativeContext::onTouch(int32_t type, int32_t count, const int64_t* ids, const float* xs,
                            const float* ys) {
  // Touches that arrive while there is no engine, for instance after stop(), are dropped.
  if (scriptEngine) scriptEngine->onTouch(type, count, ids, xs, ys);
}

void NativeContext::enableConsole(bool on) {
  if (scriptEngine) scriptEngine->enableConsole(on);
}

}  // namespace vorel
