#include "app/app_delegate.h"

#include "app/publisher_screens.h"
#include "app/stand_in_screens.h"
#include "platform/device/device.h"
#include "platform/payprovider/pay_provider.h"
#include "platform/channel/channel_sdk.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings_suite.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/foundation/paths.h"
#include "publisher/center/user_centre.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/pay/coin_top_up.h"
#include "publisher/sdk/channel_adapter.h"
#include "publisher/sdk/sdk_facade.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/net/reachability.h"
#include "shell/debug_log.h"
#include "shell/download_manager.h"
#include "shell/download_store.h"
#include "shell/shell_toolbox.h"
#include "shell/command_bridge.h"
#include "shell/backend_client.h"
#include "shell/launch_controller.h"

namespace vorel {

namespace {

constexpr const char* kProjectOnceKey = "DVProjectOnceKey";
constexpr int kLandscapeRightMask = 8;

channel::Outcome outcomeOf(const std::string& text) {
  channel::Outcome outcome = channel::Outcome::Succeed;
  channel::parseOutcome(text, &outcome);
  return outcome;
}

// The parts with options, which the settings fill, the application's
// folders, its notification bus, its device and its reachability monitor,
// which the runtime, the shell and the publisher SDK share.
RuntimeParts withOptions(RuntimeParts parts, const AppFolders& folders) {
  if (!parts.options) parts.options = std::make_shared<RuntimeOptions>();
  if (!parts.folders) parts.folders = std::make_shared<const AppFolders>(folders);
  return withOwnBusDeviceAndNetwork(std::move(parts));
}

}  // namespace

AppDelegate::AppDelegate(AppSettings settings, const AppFolders& folders, const RuntimeParts& runtime,
                         SoftKeyboard& keyboard, GameOverlays& overlays, Screens& screens)
    : settings_(std::move(settings)),
      runtime_(withOptions(runtime, folders)),
      folders_(folders),
      overlays_(overlays),
      screens_(screens),
      keyboard_(keyboard) {}

AppDelegate::~AppDelegate() {
  if (native_ && !terminated_) terminate();
  // The SDK's screens still shown go with the application, as its window
  // takes them: they show and hide the floating button, which goes with it.
  screens_.closeAll();
  *alive_ = false;
  if (initToken_) runtime_.bus->removeObserver(initToken_);
  native_.reset();
}

void AppDelegate::projectOnceCode(const AppFolders& folders) {
  auto defaults = SettingsSuite::standard(folders);
  if (defaults->getBool(kProjectOnceKey).value_or(false)) return;
  defaults->setInt(DownloadMaxConcurrentCountKey, 1);
  defaults->setBool(DownloadAllowsCellularAccessKey, true);
  defaults->setBool(kProjectOnceKey, true);
}

std::vector<std::string> AppDelegate::missingPublisherConfiguration(publisher::SessionStore& session) {
  std::vector<std::string> missing;
  if (session.appID().empty()) missing.push_back("MELBIX_APPID");
  if (session.gameID().empty()) missing.push_back("MELBIX_GAMEID");
  if (session.channelId().empty()) missing.push_back("MELBIX_AGENT");
  return missing;
}

// The services and the stand-ins as the settings name them.
void AppDelegate::applySettings() {
  std::vector<std::string> missing = missingPublisherConfiguration(publisherParts_.session);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    SHELL_LOG("warning: the publisher configuration (%s/PV.plist) has no %s: every publisher request goes without it",
           folders_.bundle().c_str(), names.c_str());
  }
  if (!settings_.backendUrl.empty()) runtime_.options->set(kShellBackendUrlOption, settings_.backendUrl);
  if (!settings_.signKey.empty()) runtime_.options->set(kShellSignKeyOption, settings_.signKey);
  if (settings_.allowPlainHttp) runtime_.options->set(kShellAllowPlainHttpOption, "true");
  if (!settings_.publisherHost.empty()) runtime_.options->set(kApiHostOption, settings_.publisherHost);
  if (!settings_.publisherScheme.empty()) runtime_.options->set(kApiSchemeOption, settings_.publisherScheme);
  if (!settings_.taskAppKey.empty()) runtime_.options->set(kTaskAppKeyOption, settings_.taskAppKey);
  if (!settings_.serviceChatUrl.empty()) runtime_.options->set(kServiceChatUrlOption, settings_.serviceChatUrl);
  // The floating button opens the user centre.
  publisher::installUserCentre(floatingButton_, publisherParts_);
  // Its online-time report goes out through the application's senders.
  floatingButton_.reportOnlineTime = [&parts = publisherParts_](
                                         std::function<void(const publisher::ReplyValue&)> callback) {
    publisher::LoginApi::reportOnlineTime(parts, std::move(callback));
  };
  // Its Mine tab opens the platform-coin top-up.
  payments_ = std::make_unique<publisher::PaymentProviderBridge>(publisherParts_.session);
  publisher::installCoinTopUp(*payments_, publisherParts_);

  channel::ChannelBehaviour behaviour;
  behaviour.init = outcomeOf(settings_.channelInit);
  behaviour.loginCheck = outcomeOf(settings_.channelLoginCheck);
  behaviour.order = outcomeOf(settings_.channelOrder);
  behaviour.channelType = settings_.channelType;
  channelSdk_.setBehaviour(behaviour);
  sdk_ = std::make_unique<publisher::SdkFacade>(floatingButton_, publisherParts_);
  channelAdapter_ = std::make_unique<publisher::ChannelAdapter>(*sdk_);
  channelAdapter_->setChannelSdk(&channelSdk_);
  channelAdapter_->setDeclaredOrientations(settings_.orientations);

  if (!settings_.standInScreens.empty()) {
    standIns_ = std::make_shared<StandInScreens>(outcomeOf(settings_.standInScreens), settings_.standInAccount,
                                                 settings_.standInPassword, floatingButton_, publisherParts_);
  }
  publisherScreens_ = std::make_shared<PublisherScreens>(standIns_, settings_.standInPayCentre, *payments_,
                                                         floatingButton_, publisherParts_);
  sdk_->setScreenOpener(publisherScreens_);

  // The payment provider's app comes back into the application through the
  // URL road, as the system would open it with the return scheme; its
  // result URLs go to the payment bridge.
  payprovider::ProviderBehaviour provider;
  provider.returns = settings_.payProviderResult != "none";
  if (provider.returns) provider.resultStatus = settings_.payProviderResult;
  payProvider_.setBehaviour(provider);
  std::weak_ptr<bool> alive = alive_;
  payProvider_.setUrlOpener([this, alive](const std::string& url) {
    if (auto live = alive.lock(); live && *live) openURL(url);
  });
  payments_->setProvider(&payProvider_);
  sdk_->setPaymentResultHandler([payments = payments_.get()](const std::string& url) {
    payments->handlePaymentResultUrl(url);
  });
}

bool AppDelegate::didFinishLaunching(const GLViewOptions& viewOptions, bool headless) {
  projectOnceCode(folders_);
  downloadStore_ = std::make_unique<DownloadStore>(*runtime_.bus, DownloadStore::fileInCachesFolder(folders_));
  DownloadManager::Options downloadOptions;
  downloadOptions.settings = runtime_.options.get();
  downloads_ = std::make_unique<DownloadManager>(*runtime_.bus, folders_, *downloadStore_, downloadReachability_,
                                                 downloadOptions);
  applySettings();
  std::string entryUrl = settings_.entryUrl();

  native_ = std::make_unique<RuntimeFacade>(runtime_, keyboard_, overlays_, screens_);
  RuntimeConfig& config = native_->config();
  config.showFPS = false;
  config.fpsLogTime = 30;
  config.disableNativeRender = false;
  config.clearCache = false;
  config.useCutout = false;

  // A window that may not be landscape stands upright.
  GLViewOptions shape = viewOptions;
  if ((supportedInterfaceOrientations() & channel::kOrientationMaskLandscape) == 0 && shape.width > shape.height) {
    std::swap(shape.width, shape.height);
  }
  native_->player()->setViewOptions(shape, headless);
  GLView* view = native_->createGameView();
  LaunchController::Options options;
  options.bundleIdentifier = settings_.bundleIdentifier;
  options.installer.gameHost = settings_.gameHost;
  options.installer.downloads = downloads_.get();
  options.installer.store = downloadStore_.get();
  options.services = services();
  controller_ = std::make_unique<LaunchController>(view, overlays_, options);
  // The window shows the controller's view: without a view there is no
  // application to run.
  if (!view) {
    SHELL_LOG("%s", "the runtime could not make its view");
    return false;
  }

  // The channel SDK hears of the application going away or coming back
  // before the runtime pauses or resumes.
  native_->player()->setLifecycleHandler([this](bool foreground) {
    if (foreground) {
      applicationWillEnterForeground();
      applicationDidBecomeActive();
    } else {
      applicationWillResignActive();
      applicationDidEnterBackground();
    }
  });

  // The exit alert sits on the screens, which outlive the application.
  CommandBridge::registerCommands(native_.get(), services(), screens_, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (auto flag = alive.lock(); flag && *flag) terminate();
  });
  initToken_ = runtime_.bus->addObserver(
      channel::kChannelSdkInitNotification, [this](const Notification& note) { channelInitResult(note); });
  controller_->launchBlock = [this] { launchCallback(); };
  controller_->installFailBlock = [this](const std::string& message) { installFailed(message); };
  return true;
}

void AppDelegate::launchCallback() {
  std::weak_ptr<bool> alive = alive_;
  std::string entryUrl = settings_.entryUrl();
  RunLoop::main().post([this, alive, entryUrl] {
    auto flag = alive.lock();
    if (!flag || !*flag || !native_ || terminated_) return;
    native_->config().preloadPath = ShellToolbox::CachesDirectory(folders_) + "/game/";
    if (native_->startGame(entryUrl)) ++launchCallbacks_;
    int result = channelSdk_.init(settings_.productKey, settings_.productCode);
    if (result != 0) SHELL_LOG("不能启动初始化：%d", result);
  });
  if (native_ && native_->getNetworkState() == "NotReachable") {
    native_->setNetworkStatusChangeCallback([this, alive, entryUrl](const std::string& state) {
      if (state == "NotReachable") return;
      RunLoop::main().post([this, alive, entryUrl] {
        auto flag = alive.lock();
        // The facade starts a game once; this only matters when the first
        // start has not happened yet.
        if (flag && *flag && native_ && !terminated_) native_->startGame(entryUrl);
      });
    });
  }
}

bool AppDelegate::presentInstallProgress() {
  if (!native_ || terminated_ || native_->gameStarted() || !native_->player()) return false;
  return native_->player()->presentOverlaysBeforeStart();
}

void AppDelegate::applicationWillResignActive() {
  channelSdk_.applicationEvent("willResignActive");
  runtime_.device->audioSession().setApplicationActive(*runtime_.bus, false);
}

void AppDelegate::applicationDidEnterBackground() {
  channelSdk_.applicationEvent("didEnterBackground");
  if (native_) native_->pause();
}

void AppDelegate::applicationWillEnterForeground() {
  channelSdk_.applicationEvent("willEnterForeground");
  if (native_) native_->resume();
}

void AppDelegate::applicationDidBecomeActive() {
  channelSdk_.applicationEvent("didBecomeActive");
  // Screens that wait for the player's return (the web pay page) hear it.
  runtime_.device->audioSession().setApplicationActive(*runtime_.bus, true);
}

void AppDelegate::applicationWillTerminate() { channelSdk_.applicationEvent("willTerminate"); }

bool AppDelegate::openURL(const std::string& url) {
  channelSdk_.openURL(url);
  return true;
}

int AppDelegate::supportedInterfaceOrientations() {
  channel::ChannelSdk& sdk = channelSdk_;
  if (sdk.channelType() == 711 || sdk.channelType() == 39) return sdk.orientationMask();
  sdk.orientationMask();  // asked as the channel SDK expects; its answer is not used here
  return kLandscapeRightMask;
}

void AppDelegate::channelInitResult(const Notification& note) {
  int64_t error = note.integer("error").value_or(0);
  SHELL_LOG("init result:%s error=%lld", note.name.c_str(), static_cast<long long>(error));
  SHELL_LOG("%s", error != 0 ? "渠道初始化失败" : "初始化成功");
}

void AppDelegate::installFailed(const std::string& message) {
  if (terminated_) return;
  installFailed_ = true;
  SHELL_LOG("the game cannot be installed: %s", message.c_str());
  // No game can start: the player reads why, and the application ends.
  UiAlert alert;
  alert.title = kInstallFailedTitle;
  alert.message = message;
  alert.owner = CommandBridge::kEndingAlertOwner;
  alert.buttons.push_back({CommandBridge::kExitButton, UiAlertButton::Style::Default});
  std::weak_ptr<bool> alive = alive_;
  alert.onPress = [this, alive](size_t, const std::string&) {
    if (auto flag = alive.lock(); flag && *flag) terminate();
  };
  screens_.alert(std::move(alert));
}

bool AppDelegate::answerExitAlert() {
  const UiAlert* alert = screens_.currentAlert();
  if (!alert || alert->owner != CommandBridge::kEndingAlertOwner) return false;
  SHELL_LOG("headless: alert %s: %s [%s] answered with %s", alert->title.c_str(), alert->message.c_str(),
         alert->buttons.empty() ? "" : alert->buttons[0].title.c_str(),
         alert->buttons.empty() ? "nothing" : alert->buttons[0].title.c_str());
  screens_.pressAlertButton(0);
  return true;
}

void AppDelegate::terminate() {
  if (terminated_) return;
  terminated_ = true;
  applicationWillTerminate();
  // Alerts and screens go with the application; the runtime is destroyed
  // (its storage written out) before the run loop is left.
  screens_.dismissAlerts();
  // A backend login still under way finds no runtime to hand its result to.
  backend_.setNative(nullptr);
  controller_.reset();
  if (native_) native_->destroy();
}

}  // namespace vorel
