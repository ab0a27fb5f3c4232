/*
 * Wraps the one GamePlayer pointer for the host. Configuration and extra options are only
 * collected at first; startGame merges them into one map of texts and hands it to the player, so
 * option changes after that do not reach the running game. Calls into the game need both
 * gameStarted_ and a player, while registrations need only the player. After destroy the pointer
 * is null, and the methods that would use it do nothing or return an empty result.
 */
#include "runtime/host/runtime_facade.h"

#include <cinttypes>
#include <cstdio>

#include "platform/foundation/log.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/host/game_player.h"

namespace vorel {

RuntimeConfig RuntimeConfig::defaults() {
  RuntimeConfig c;
  c.showFPS = true;
  c.fpsLogTime = 30;
  c.disableNativeRender = false;
  c.enableGLBatch = false;
  c.clearCache = false;
  c.loadingTimeout = 0;
  c.transparentGameView = false;
  c.preloadPath = "";
  c.useCutout = false;
  return c;
}

RuntimeFacade::RuntimeFacade(const RuntimeParts& parts, SoftKeyboard& keyboard, GameOverlays& overlays,
                             Screens& screens)
    : config_(RuntimeConfig::defaults()), player_(new GamePlayer(parts, keyboard, overlays, screens)) {
  // The window hidden or minimised is the application going to the
  // background: the runtime pauses as the host's pause would, and resumes
  // when the window is shown again.
  player_->setLifecycleHandler([this](bool foreground) {
    // Before startGame both calls are dropped by their own checks, so hiding the window early does
    // not touch the player.
    if (foreground) {
      resume();
    } else {
      pause();
    }
  });
}

RuntimeFacade::~RuntimeFacade() {
  if (player_) destroy();
}

GLView* RuntimeFacade::createGameView() {
  if (!player_) return nullptr;
  // A transparent game needs a window with an alpha channel from the start.
  player_->setTransparentViewRequested(config_.transparentGameView);
  // Transparency and cutout are read from the configuration at this moment, so the host must set
  // them before asking for the view.
  return player_->createNativeView(config_.useCutout);
}

std::string RuntimeFacade::getRuntimeVersion() const {
  return GamePlayer::getRuntimeVersion(0);
}

void RuntimeFacade::setOption(const std::string& key, const std::string& value) {
  // These two keys name views, not options; a text cannot be one.
  if (key == "jsConsole.view" || key == "view.childView") {
    logMessage(LOG_WARNING, "setOption: %s takes a view (setConsoleView), not a text",
               key.c_str());
    return;
  }
  options_[key] = value;
}

void RuntimeFacade::setConsoleView(std::function<void(const std::string&)> view) {
  if (player_) player_->setJSConsoleView(std::move(view));
}

std::map<std::string, std::string> RuntimeFacade::buildStartOptions(
    const std::string& entryUrl) const {
  // Works on a copy that starts with the extra options, so the assignments below replace any extra
  // option of the same key and options_ itself stays as the host set it.
  std::map<std::string, std::string> options = options_;
  options[kEntryOption] = entryUrl;
  options[kFpsLogTimeOption] = std::to_string(config_.fpsLogTime);
  // The setting disables while the option enables, hence the reversed order: false gives "YES".
  options[kNativeRenderOption] = config_.disableNativeRender ? "NO" : "YES";
  options[kNativeGLBatchOption] = config_.enableGLBatch ? "YES" : "NO";
  // Seconds to milliseconds; a value too large to multiply is held at the
  // largest count of milliseconds.
  uint64_t ms = config_.loadingTimeout > UINT64_MAX / 1000 ? UINT64_MAX
                                                           : config_.loadingTimeout * 1000;
  // The largest uint64_t has 20 digits, so 32 bytes hold any value and its end mark. A time-out of
  // 30 seconds becomes "30000".
  char text[32];
  snprintf(text, sizeof text, "%" PRIu64, ms);
  options[kLoadingTimeoutOption] = text;
  options[kPreloadPathOption] = config_.preloadPath;
  options[kTransparentOption] = config_.transparentGameView ? "1" : "0";
  return options;
}

bool RuntimeFacade::startGame(const std::string& entryUrl) {
  // A refusal for an empty URL leaves gameStarted_ false, so the host can try again with a proper
  // one.
  if (gameStarted_ || !player_) return false;
  if (entryUrl.empty()) {
    logMessage(LOG_ERROR, "startGame: no entry URL; the game is not started");
    return false;
  }
  // The options and the cache cleaning come before start, so the game begins with both in effect.
  player_->addOptions(buildStartOptions(entryUrl));
  if (config_.clearCache) player_->cleanGameCache();
  player_->start();
  player_->setFPSBoardEnable(config_.showFPS);
  player_->startMainLoop();
  // Set last: a pause, resume or script call that arrives through this facade while the steps
  // above run is still dropped.
  gameStarted_ = true;
  return true;
}

void RuntimeFacade::pause() {
  if (gameStarted_ && player_) player_->pause();
}

void RuntimeFacade::resume() {
  if (gameStarted_ && player_) player_->resume();
}

void RuntimeFacade::setExternalInterface(const std::string& name,
                                          std::function<void(const std::string&)> block) {
  if (player_) player_->setRuntimeInterface(name, std::move(block));
}

void RuntimeFacade::callExternalInterface(const std::string& name, const std::string& value) {
  if (gameStarted_ && player_) player_->callVorelInterface(name, value);
}

void RuntimeFacade::setFPSBoardEnable(bool enable) {
  if (player_) player_->setFPSBoardEnable(enable);
}

std::string RuntimeFacade::getNetworkState() const {
  return player_ ? player_->getNetworkStatus() : "";
}

void RuntimeFacade::setNetworkStatusChangeCallback(std::function<void(const std::string&)> block) {
  if (!player_) return;
  // The number passed in is ignored; the block gets the state read afresh as text. The callback
  // holds this facade's address and its own copy of the block.
  player_->setNetworkStatusChangeCallback([this, block](int32_t) {
    if (block) block(getNetworkState());
  });
}

void RuntimeFacade::destroy() {
  if (!player_) return;
  // The handler holds this facade's address, so it is removed first and tearing down the player
  // cannot call back into pause or resume.
  player_->setLifecycleHandler(nullptr);
  player_->destroy();
  delete player_;
  // gameStarted_ stays true, so this null is what stops later calls, makes a second destroy
  // harmless and keeps startGame from running again.
  player_ = nullptr;
}

}  // namespace vorel
