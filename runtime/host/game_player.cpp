#include "runtime/host/game_player.h"

#include <GLES2/gl2.h>

#include <filesystem>
#include <system_error>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/platform_gl_context.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/core_object.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/touch_replay.h"
#include "runtime/core/touch_system.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/fps_board.h"
#include "runtime/host/host_native_context.h"
#include "runtime/host/memory_usage_info.h"
#include "runtime/host/screen_hooks.h"
#include "runtime/host/game_view.h"
#include "runtime/host/render_ticker.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/net/reachability.h"
#include "runtime/media/media_system.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"

namespace vorel {

const char* const kJSConsoleNotification = "VorelJSConsoleEvent";

void GamePlayer::cleanGameCache() {
  if (!context_) return;
  std::error_code ec;
  std::filesystem::remove_all(context_->folders->library() + "/games", ec);
}

std::string GamePlayer::getRuntimeVersion(int32_t kind) {
  if (kind == 1) return std::string("24082931") + "";
  return "1.1.2";
}

RuntimeParts withOwnBusDeviceAndNetwork(RuntimeParts parts) {
  if (!parts.bus) parts.bus = std::make_shared<NotificationBus>();
  if (!parts.device) parts.device = std::make_shared<device::Device>();
  if (!parts.reachability) parts.reachability = std::make_shared<ReachabilityMonitor>();
  return parts;
}

GamePlayer::GamePlayer(const RuntimeParts& parts, SoftKeyboard& keyboard, GameOverlays& overlays, Screens& screens)
    : parts_(withOwnBusDeviceAndNetwork(parts)),
      bridge_(parts_.bus.get()),
      options_(parts.options ? parts.options : std::make_shared<RuntimeOptions>()),
      keyboard_(keyboard), overlays_(overlays), screens_(screens) {
  enterPlatformGLContext();
  createContext();
  exitPlatformGLContext();
  networkStateListener_ = std::make_shared<NetworkStateListener>(parts_.reachability);
  connectScreenLayer(overlays_, screens_, viewFonts_, bridge_, alerts_, [this](const std::string& cmd, const std::string& data) {
    if (context_) context_->sendGlobalEvent(cmd, data);
  });
}

GamePlayer::~GamePlayer() {
  if (context_) destroy();
}

void GamePlayer::createContext() {
  context_ = new HostNativeContext(parts_, overlays_, viewFonts_, motion_, fpsBoards_);
  context_->player = this;
  // A script's frame rate (vorel_native.setFrameRate) paces the ticker.
  context_->frameRateSink = [this](int32_t rate) { setFrameRate(static_cast<float>(rate)); };
  context_->bridge = &bridge_;
  context_->alerts = alerts_.get();
  context_->options = options_;
  // Console records of the script engine reach the host's console view
  // (its error lines reach the FPS board through the context's host views).
  context_->consoleSink = [this](const std::string& json) { addJSConsoleLog(json); };
}

// ------------------------------------------------------------ the GL view

void GamePlayer::setViewOptions(const GLViewOptions& options, bool headless) {
  viewOptions_ = options;
  headless_ = headless;
}

GLView* GamePlayer::createNativeView(bool /*useCutout*/) {
  if (view_) return view_.get();
  // The window tells its focus on this player's bus and reports its
  // screen into this player's device.
  GLViewOptions options = viewOptions_;
  options.bus = &bus();
  options.device = parts_.device;
  if (!headless_) {
    std::string error;
    view_ = GLView::createWindow(options, &error);
    if (!view_) logMessage(LOG_WARNING, "no window (%s); running headless", error.c_str());
  }
  if (!view_) view_ = GLView::createHeadless(options);
  if (!view_) return nullptr;
  screenWidth_ = view_->width();
  screenHeight_ = view_->height();
  gameView_ = std::make_unique<GameView>(view_.get(), overlays_);
  gameView_->setCtx(context_);
  if (renderTicker_) renderTicker_->setRefreshPeriod(view_->refreshInterval());
  layoutView();
  return view_.get();
}

void GamePlayer::layoutView() {
  if (!view_ || !gameView_ || !context_) return;
  enterPlatformGLContext();
  gameView_->setFrame(static_cast<float>(view_->width()), static_cast<float>(view_->height()));
  gameView_->layoutSubviews();
  exitPlatformGLContext();
}

void GamePlayer::fitViewToScreen() {
  if (!view_) return;
  // From the screen, not from the view: the view is already the result of
  // an earlier fit, and fitting that again would shrink it at every call.
  ViewRect rect = fitRectForScreen(static_cast<float>(screenWidth_), static_cast<float>(screenHeight_));
  int32_t w = static_cast<int32_t>(rect.width);
  int32_t h = static_cast<int32_t>(rect.height);
  if (w <= 0 || h <= 0) return;
  fitWidth_ = w;
  fitHeight_ = h;
  view_->setSize(w, h);
}

ViewRect fitRectForScreen(float w, float h) {
  if (w <= 0 || h <= 0) return {};
  if (w < h) return {0, (h - w * w / h) / 2, w, w * w / h};
  return {(w - h * h / w) / 2, 0, h * h / w, h};
}

float GamePlayer::getContentScaleFactor() const {
  return view_ ? view_->contentScaleFactor() : viewOptions_.scale;
}

bool GamePlayer::processViewEvents() {
  if (!view_) return true;
  view_->pollEvents();
  ViewEvent event;
  bool keepRunning = true;
  while (view_->nextEvent(&event)) {
    switch (event.type) {
      case ViewEventType::Quit:
        keepRunning = false;
        break;
      case ViewEventType::Resized:
        // A size the fit did not give comes from the user (or the host):
        // it is the screen a rotated canvas is fitted into from now on.
        if (event.width != fitWidth_ || event.height != fitHeight_) {
          screenWidth_ = event.width;
          screenHeight_ = event.height;
        }
        layoutView();
        break;
      case ViewEventType::WillResignActive:
        if (renderTicker_) renderTicker_->appDidBecomeInactive();
        setForeground(false);
        break;
      case ViewEventType::DidBecomeActive:
        if (renderTicker_) renderTicker_->appDidBecomeActive();
        setForeground(true);
        break;
      case ViewEventType::Back:
        // A video presented over the game is closed by the back gesture.
        enterPlatformGLContext();
        if (context_ && context_->media) context_->media->videos()->dismissPresented();
        exitPlatformGLContext();
        break;
      case ViewEventType::TouchesBegan:
      case ViewEventType::TouchesMoved:
      case ViewEventType::TouchesEnded:
      case ViewEventType::TouchesCancelled:
        enterPlatformGLContext();
        gameView_->handleTouchEvent(event);
        exitPlatformGLContext();
        break;
    }
  }
  return keepRunning;
}

void GamePlayer::setLifecycleHandler(std::function<void(bool)> handler) {
  lifecycleHandler_ = std::move(handler);
}

// A window is hidden and minimised (or shown and restored) in several
// events; only the change between background and foreground counts, so
// that the runtime's nested pause count stays balanced.
void GamePlayer::setForeground(bool foreground) {
  if (foreground == foreground_) return;
  foreground_ = foreground;
  if (!foreground) onDidEnterBackground();
  if (lifecycleHandler_) {
    lifecycleHandler_(foreground);
  } else if (foreground) {
    resume();
  } else {
    pause();
  }
}

bool GamePlayer::loadTouchReplay(const std::string& path, std::string* error) {
  auto replay = std::make_unique<TouchReplay>();
  if (!replay->loadFile(path, error)) return false;
  touchReplay_ = std::move(replay);
  replayFrame_ = 0;
  replayStarted_ = false;
  return true;
}

void GamePlayer::feedTouchReplay() {
  if (!touchReplay_ || !context_ || !context_->touch) return;
  // The replay's clock starts in the first frame after the game's page
  // has loaded (its scripts ran, its listeners are in place), however long
  // the load took; while a reloaded page loads, the replay waits.
  if (context_->state != kRuntimeStarting && context_->state != kRuntimeRunning) return;
  if (!replayStarted_) {
    replayStarted_ = true;
    replayStart_ = std::chrono::steady_clock::now();
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                        replayStart_)
                  .count();
  if (!gameView_) {
    touchReplay_->feed(*context_->touch, replayFrame_++, ms);
    return;
  }
  // The view's own road: the overlays over the game (the floating button,
  // a modal screen's cover) and edit boxes see a replayed touch first, as
  // they see a real one.
  touchReplay_->feed(
      context_->viewMetrics, [this](int32_t type, uint64_t finger, float x, float y, double seconds) {
        ViewEvent event;
        event.type = type == 0   ? ViewEventType::TouchesBegan
                     : type == 1 ? ViewEventType::TouchesMoved
                     : type == 2 ? ViewEventType::TouchesEnded
                                 : ViewEventType::TouchesCancelled;
        event.touches.push_back({finger, x, y, seconds});
        gameView_->handleTouchEvent(event);
      },
      replayFrame_++, ms);
}

// ---------------------------------------------------------- the GL scope

void GamePlayer::enterPlatformGLContext() {
  if (scopeDepth_++ == 0) {
    // The host's context, if any: the runtime's own (left current by the
    // last scope) is not one to give back, it may be deleted inside.
    outerContext_ = PlatformGLContext::currentContext();
    if (outerContext_ && context_ && context_->glContext) {
      // Nor is any context of the runtime's share group: an offscreen
      // canvas's context may be current and be deleted inside (a stop).
      PlatformGLContext* main = context_->glContext->getPlatformContext();
      if (outerContext_ == main || (main && outerContext_->sharegroup() == main->sharegroup())) {
        outerContext_ = nullptr;
      }
    }
  }
  if (context_ && context_->glContext) {
    context_->glContext->makeCurrent();
    // A window toolkit may have taken the thread's GL binding meanwhile.
    if (view_ && !view_->isHeadless()) PlatformGLContext::reassertCurrent();
  }
}

void GamePlayer::exitPlatformGLContext() {
  if (scopeDepth_ <= 0) return;
  if (--scopeDepth_ == 0) {
    // Only a host context of its own is given back; with none, the
    // runtime's stays current (the GL layer keeps track of it).
    if (outerContext_ && PlatformGLContext::currentContext() != outerContext_) {
      PlatformGLContext::setCurrentContext(outerContext_);
    }
    outerContext_ = nullptr;
  }
}

// -------------------------------------------------------------- options

void GamePlayer::setJSConsoleView(std::function<void(const std::string&)> view) {
  jsConsoleView_ = view ? std::make_shared<std::function<void(const std::string&)>>(std::move(view)) : nullptr;
}

void GamePlayer::addJSConsoleLog(const std::string& json) {
  if (!jsConsoleView_) return;
  // The view may be replaced by its own call; it lives until the call ends.
  auto view = jsConsoleView_;
  (*view)(json);
  Notification line;
  line.name = kJSConsoleNotification;
  line.object = view.get();
  line.userInfo["op"] = std::string("addLog");
  line.userInfo["value"] = json;
  bus().post(line);
}

void GamePlayer::addOptions(const std::map<std::string, std::string>& options) {
  options_->setAll(options);
}

void GamePlayer::setBundleOptions() {
  ByteBuffer bytes = readWholeFile(context_->folders->bundle() + "/Info.plist");
  if (bytes.empty()) return;  // a missing bundle key is not reported
  auto plist = parsePropertyList(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!plist) return;
  static const std::pair<const char*, const char*> kKeys[] = {
      {kAppNameOption, "CFBundleName"},
      {kAppIdOption, "CFBundleIdentifier"},
      {kAppVersionNameOption, "CFBundleShortVersionString"},
      {kAppVersionCodeOption, "CFBundleVersion"}};
  for (const auto& [option, key] : kKeys) {
    const PlistValue* value = plist->find(key);
    if (value && value->type == PlistValue::Type::String) options_->set(option, value->text);
  }
}

// The origin of the pages of a game run from a package ("index.html" its
// entry page).
constexpr char kLocalPackageOrigin[] = "http://local/";

void GamePlayer::setupWorkDirectory(const std::string& library) {
  GameFiles& files = *context_->files;
  files.closePackages();
  files.setBundleFolder(context_->folders->bundle());
  files.setPackageKey(options_->getString(kEncKeyOption, ""));
  files.setRules(GameFileRules::of(*options_));
  std::string base = options_->getString(kCachePathOption, library);
  if (base.empty() || base.back() != '/') base += '/';
  int32_t mode = options_->getInt(kRuntimeModeOption, 0);
  if (mode == 0) base += "games";
  if (!makeDirectories(base)) {
    logMessage(LOG_ERROR, "work directory %s could not be created", base.c_str());
  }
  files.setWorkDirectory(base);
  if (mode != 0) {
    const std::string entry = options_->getString(kEntryOption);
    const bool pageOfPackage = !entryPackage_.empty() && entry.rfind(kLocalPackageOrigin, 0) == 0;
    if (!pageOfPackage) entryPackage_ = entry;
    loadEntryPackage(files, entryPackage_, *options_, device());
    if (mode == 2 && !pageOfPackage) options_->set(kEntryOption, std::string(kLocalPackageOrigin) + "index.html");
  }
}

// ------------------------------------------------------------ life cycle

void GamePlayer::start() {
  if (!context_) return;
  trace("player start");
  observingBackground_ = true;
  memoryUsageInfo_ = std::make_unique<MemoryUsageInfo>(bus());
  startMemoryPressureWatcher();
  clearScreenBuffer_ = true;
  setBundleOptions();
  enterPlatformGLContext();
  trace("setup work directory");
  setupWorkDirectory(context_->folders->library());
  if (!view_) createNativeView(false);
  if (gameView_) gameView_->setCtx(context_);
  bridge_.setGameStarted(true);
  context_->start();
  float s = getContentScaleFactor();
  float w = view_ ? static_cast<float>(view_->width()) : static_cast<float>(viewOptions_.width);
  float h = view_ ? static_cast<float>(view_->height()) : static_cast<float>(viewOptions_.height);
  trace("view metrics");
  context_->viewMetrics.setViewSize(w, h, s);
  context_->viewMetrics.markDirty();
  context_->viewMetrics.update();
  // The entry the host configured (or a reload asked for) reaches the
  // launch here, once.
  context_->entryUrl = options_->getString(kEntryOption);
  context_->launch();
  if (options_->getBool(kJsConsoleOption, false) && jsConsoleView_) {
    logMessage(LOG_INFO, "script console forwarding is on");
  }
  // The view's background: fully transparent with the option, else opaque.
  if (view_) view_->setTransparent(options_->getInt(kTransparentOption, 0) == 1);
  exitPlatformGLContext();
}

// The system's memory warnings come from the memory figures, read once a
// second on the main run loop. Without a memory limit of its own the
// process is warned when the machine's available memory falls below the
// option "memory.warningMiB" (256 when absent).
void GamePlayer::startMemoryPressureWatcher() {
  device::MemoryPressureSources sources = memorySources_;
  int32_t threshold = options_->getInt("memory.warningMiB", 256);
  if (threshold > 0) sources.thresholdMiB = threshold;
  memoryPressure_ = std::make_unique<device::MemoryPressureWatcher>(bus(), sources);
  memoryPressure_->start(RunLoop::main(), 1.0);
}

void GamePlayer::update() {
  if (!context_) return;
  enterPlatformGLContext();
  if (!context_->running) {
    exitPlatformGLContext();
    return;
  }
  GLContext* gl = context_->glContext.get();
  if (gl) gl->makeCurrent();
  if (clearScreenBuffer_) {
    trace("clear screen");
    if (gl) clearScreen(gl);
    clearScreenBuffer_ = false;
  }
  trace("prepare frame");
  context_->prepareFrame();
  feedTouchReplay();
  context_->allFrames.tick();
  context_->frameTime = context_->allFrames.lastIntervalSeconds();
  bool drawn = context_->step(static_cast<float>(context_->frameTime));
  // A frame the game left empty is presented only to show what lies over
  // its kept picture.
  bool overlaid = !drawn && gl && gl->showsKeptPicture;
  if (drawn || overlaid) {
    clearScreenBuffer_ = true;
    if (drawn) context_->drawnFrames.tick();
    fpsBoards_.render(context_->glContext.get());
    trace("present frame");
    presentMainContext();
  }
  // Every tick of the loop, presented or not: a page that draws nothing for
  // a while (loading, or making canvases it never shows) must not keep
  // every object it was handed. Outside any script, with the GL context
  // current for what finalizers release.
  if (context_->scriptEngine) {
    context_->scriptEngine->wrappers().age();
    context_->scriptEngine->collectIfNativeMemoryGrew();
  }
  trace("check low memory");
  bool low = memoryUsageInfo_ && memoryUsageInfo_->lowMemory();
  if (low) logMessage(LOG_WARNING, "getMemoryWarning");
  // The game hears of each warning once, as the runtime event
  // "MemoryWarning" {"level"} (10: memory is running low).
  if (memoryUsageInfo_ && memoryUsageInfo_->takeWarningForScripts()) {
    context_->sendGlobalEvent("MemoryWarning", "{\"level\":10}");
  }
  if (context_->imageCache) {
    // Uploads go to the context GL has current here.
    GLContext* current = GLContext::current();
    context_->imageCache->setLowMemory(low, current ? current->calls() : GLCalls());
  }
  exitPlatformGLContext();
}

void GamePlayer::clearScreen(GLContext* gl) {
  // The previous frame was presented: start the next one from a cleared
  // screen framebuffer, bound directly, with the shadow kept in step.
  GLStateShadow* shadow = gl->getStateShadow();
  if (!shadow || shadow->framebuffer != gl->getDefaultFramebuffer()) {
    glBindFramebuffer(GL_FRAMEBUFFER, gl->getDefaultFramebuffer());
    if (shadow) shadow->framebuffer = gl->getDefaultFramebuffer();
  }
  bool scissor = shadow && shadow->isEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  // The whole colour, whatever mask the game left; a game whose context
  // has no alpha keeps alpha 1 on the screen.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, gl->opaqueScreen ? 1 : 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (shadow) {
    glClearColor(shadow->clearColor[0], shadow->clearColor[1], shadow->clearColor[2],
                 shadow->clearColor[3]);
    glColorMask(shadow->colorMask[0], shadow->colorMask[1], shadow->colorMask[2], shadow->colorMask[3]);
  }
}

bool GamePlayer::presentOverlaysBeforeStart() {
  if (!context_ || !context_->glContext || !view_ || (renderTicker_ && renderTicker_->isRunning())) return false;
  // The view gets its colour storage and its measures as the start would
  // give them; the start lays it out again.
  if (context_->viewMetrics.getPixelWidth() <= 0) {
    layoutView();
    context_->viewMetrics.setViewSize(static_cast<float>(view_->width()), static_cast<float>(view_->height()),
                                      getContentScaleFactor());
  }
  enterPlatformGLContext();
  clearScreen(context_->glContext.get());
  presentMainContext();
  exitPlatformGLContext();
  return true;
}

void GamePlayer::presentMainContext() {
  if (context_ && context_->glContext) context_->glContext->swapBuffers();
}

void GamePlayer::pause() {
  if (!context_) return;
  if (context_->pauseCount++ > 0) return;
  enterPlatformGLContext();
  context_->pause();
  // The sensors would stop here; this build has none.
  exitPlatformGLContext();
}

void GamePlayer::resume() {
  if (!context_ || context_->pauseCount <= 0) return;
  if (context_->pauseCount-- != 1) return;
  enterPlatformGLContext();
  context_->resume();
  exitPlatformGLContext();
}

void GamePlayer::stop(bool clearOptions) {
  if (!context_) return;
  trace("player stop");
  enterPlatformGLContext();
  if (gameView_) gameView_->setCtx(nullptr);
  bridge_.setGameStarted(false);
  context_->stop(clearOptions);
  exitPlatformGLContext();
}

void GamePlayer::reload() {
  if (!context_) return;
  trace("player reload");
  enterPlatformGLContext();
  stop(false);
  trace("stop main loop");
  stopMainLoop();
  trace("present");
  presentMainContext();
  trace("delete context");
  delete context_;
  trace("new context");
  createContext();
  if (gameView_) gameView_->setCtx(context_);
  layoutView();
  start();
  trace("start main loop");
  startMainLoop();
  exitPlatformGLContext();
}

void GamePlayer::destroy() {
  trace("player destroy");
  enterPlatformGLContext();
  trace("clear host interfaces");
  bridge_.reset();
  observingBackground_ = false;
  if (context_) {
    stop(true);
    trace("stop main loop");
    stopMainLoop();
    trace("present");
    presentMainContext();
    trace("delete context");
    delete context_;
    context_ = nullptr;
  }
  exitPlatformGLContext();
  // After the stop, which took the script's alerts back.
  disconnectScreenLayer(overlays_, screens_, *alerts_);
  // The view backed the deleted context's colour storage; it goes after it.
  trace("destroy view");
  if (gameView_) gameView_->destroy();
  gameView_.reset();
  view_.reset();
  memoryPressure_.reset();
  trace("drop network listener");
  networkStateListener_.reset();
  trace("destroy fps board");
  fpsBoards_.destroy();
  trace("drop ticker");
  if (renderTicker_) renderTicker_->stopMainLoop();
  renderTicker_.reset();
}

NativeContext* GamePlayer::getContext() { return context_; }

// ------------------------------------------------------ host interfaces

void GamePlayer::setRuntimeInterface(const std::string& name,
                                                std::function<void(const std::string&)> block) {
  bridge_.setRuntimeInterface(name, std::move(block));
}

bool GamePlayer::callVorelInterface(const std::string& name, const std::string& value) {
  return bridge_.callVorelInterface(name, value, context_ ? context_->scriptEngine.get() : nullptr,
                                    mainQueueOf(context_));
}

void GamePlayer::setFPSBoardEnable(bool enable) {
  fpsBoardEnabled_ = enable;
  float w = view_ ? static_cast<float>(view_->width()) : static_cast<float>(viewOptions_.width);
  float h = view_ ? static_cast<float>(view_->height()) : static_cast<float>(viewOptions_.height);
  fpsBoards_.initWithEnabled(enable, w, h, *options_);
}

void GamePlayer::setLogLevel(int32_t level) { ::vorel::setLogLevel(level); }

void GamePlayer::onDidEnterBackground() {
  if (!observingBackground_ || !context_ || !context_->touch) return;
  enterPlatformGLContext();
  context_->touch->cancelAll();
  exitPlatformGLContext();
}

RenderTicker* GamePlayer::getDirectorCaller() {
  if (!renderTicker_) {
    renderTicker_ = std::make_unique<RenderTicker>();
    if (view_) renderTicker_->setRefreshPeriod(view_->refreshInterval());
  }
  return renderTicker_.get();
}

void GamePlayer::startMainLoop() { getDirectorCaller()->startMainLoop(this); }

void GamePlayer::stopMainLoop() {
  if (renderTicker_) renderTicker_->stopMainLoop();
}

void GamePlayer::setAnimationInterval(double seconds) {
  getDirectorCaller()->setAnimationInterval(seconds);
}

void GamePlayer::setFrameRate(float rate) {
  double seconds = 0;
  if (RenderTicker::animationIntervalForRate(rate, &seconds)) setAnimationInterval(seconds);
}

std::string GamePlayer::getNetworkStatus() const {
  if (!networkStateListener_) return "";
  return networkStatusName(networkStateListener_->getNetworkStatus());
}

void GamePlayer::setNetworkStatusChangeCallback(std::function<void(int32_t)> callback) {
  if (!networkStateListener_) return;
  // The monitor calls from its own thread; the host hears it on the main
  // run loop, and not at all once this listener is gone.
  std::weak_ptr<NetworkStateListener> alive = networkStateListener_;
  networkStateListener_->setNetworkStatusChangeCallback(
      [callback, alive](NetworkStatus status) {
        RunLoop::main().post([callback, alive, status] {
          if (alive.lock() && callback) callback(status);
        });
      });
}

}  // namespace vorel
