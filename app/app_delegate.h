#pragma once
// The application delegate: the root of the application. On launch it
// writes the first-run download settings, creates and configures the
// runtime facade, puts the root view controller on the runtime's view
// (which starts the installer), registers the game's host commands, and
// gives the controller the launch call-back: once the game files are
// installed, the runtime is pointed at them, the game starts on its entry
// page and the channel SDK is initialised. Afterwards it forwards the
// application's life cycle (the window hidden or shown: background or
// foreground) and opened URLs to the channel SDK, pauses and resumes the
// runtime, answers the window's orientations, and ends the application in
// order when asked ("@exit"): channel SDK told, runtime destroyed, files
// flushed, run loop left. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "publisher/ui/floating_button.h"
#include "platform/channel/channel_sdk.h"
#include "platform/payprovider/pay_provider.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/game_overlay_presenter.h"
#include "publisher/core/publisher_parts.h"
#include "runtime/core/layer_systems.h"
#include "shell/backend_client.h"
#include "shell/backend_request_sender.h"
#include "shell/download_reachability.h"
#include "shell/shell_reachability_monitor.h"
#include "shell/shell_services.h"
#include "shell/user_record.h"

namespace vorel {

namespace publisher {
class ChannelAdapter;
class PaymentProviderBridge;
class SdkFacade;
}  // namespace publisher

class DownloadManager;
class DownloadStore;
class PublisherScreens;
class StandInScreens;
class LaunchController;
class RuntimeFacade;
class SoftKeyboard;
class GameOverlays;
class Screens;
struct GLViewOptions;

class AppDelegate {
 public:
  // The runtime it starts makes its contexts of the parts (what main
  // assembled); the game's edit boxes bring up the keyboard; the install
  // progress and the floating button are drawn on the overlays over the
  // game, which the runtime draws; the alerts and the SDK's screens show on
  // the screens given (all outlive it); what it keeps lives in `folders`.
  AppDelegate(AppSettings settings, const AppFolders& folders, const RuntimeParts& runtime, SoftKeyboard& keyboard,
              GameOverlays& overlays, Screens& screens);
  ~AppDelegate();  // destroys the runtime when the application did not end first
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The first-run settings of the download manager, written once.
  static void projectOnceCode(const AppFolders& folders);
  // What the publisher configuration of the bundle (PV.plist, the channel
  // folder), as the session store reads it, leaves out of the app id, game
  // id and channel id, by name; every publisher request carries them. Empty
  // when all are there.
  static std::vector<std::string> missingPublisherConfiguration(publisher::SessionStore& session);

  // The launch sequence; false when the runtime could not make its view.
  bool didFinishLaunching(const GLViewOptions& view, bool headless);

  void applicationWillResignActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationDidBecomeActive();
  void applicationWillTerminate();
  // Forwarded to the channel SDK; always handled.
  bool openURL(const std::string& url);
  // The window's orientations: the channel SDK's for channel types 711 and
  // 39, otherwise landscape right.
  int supportedInterfaceOrientations();
  void channelInitResult(const Notification& note);

  // Until the game runs nothing else presents frames: presents one of the
  // install progress over the cleared view. False once the game runs.
  bool presentInstallProgress();

  // The install cannot go on (no game.zip in the bundle, nowhere to put
  // it): an alert with the message, whose button ends the application.
  static constexpr const char* kInstallFailedTitle = "无法安装游戏";
  void installFailed(const std::string& message);
  bool installFailed() const { return installFailed_; }

  // Headless nobody can press the only button of an alert that ends the
  // application ("@exit", a failed install): once the alert shows (and so
  // was recorded), this presses it, as the player would in a window, and
  // the application ends. False when none shows. Called by the program's
  // loop, never inside a script call.
  bool answerExitAlert();

  // The orderly end; the run loop leaves once terminated() is true.
  void terminate();
  bool terminated() const { return terminated_; }

  RuntimeFacade* native() const { return native_.get(); }
  LaunchController* controller() const { return controller_.get(); }
  const AppSettings& settings() const { return settings_; }
  PublisherScreens* publisherScreens() const { return publisherScreens_.get(); }
  // The publisher SDK's senders and session store, and its payment bridge
  // (tests look into them).
  publisher::PublisherParts& publisherParts() { return publisherParts_; }
  publisher::PaymentProviderBridge* payments() const { return payments_.get(); }
  // The shell's services this application made (tests look into them).
  ShellServices services() {
    return ShellServices{
        .bus = runtime_.bus.get(), .backend = &backend_, .requests = &requests_, .user = &user_,
        .reachability = &reachability_,
        .channel = &channelSdk_, .settings = runtime_.options.get(), .folders = &folders_,
        .device = runtime_.device.get()};
  }
  channel::ChannelSdk& channelSdk() { return channelSdk_; }
  payprovider::PayProvider& payProvider() { return payProvider_; }
  // How often the launch call-back started the game (tests).
  int launchCallbacks() const { return launchCallbacks_; }

 private:
  void applySettings();
  void launchCallback();

  AppSettings settings_;
  // The runtime's parts. Their options are the application's settings as
  // well: the shell and the publisher read theirs there, as the game does;
  // their bus is the application's, which the shell and publisher share, as
  // they share its reachability monitor.
  const RuntimeParts runtime_;
  // Where the application keeps its files: made before everything that
  // reads them.
  const AppFolders folders_;
  // The shell's services: made before, and gone after, the runtime and
  // the controller that use them.
  channel::ChannelSdk channelSdk_{*runtime_.bus};
  payprovider::PayProvider payProvider_;
  UserRecord user_ = UserRecord::load(folders_);
  BackendRequestSender requests_;
  // The overlays and screens are the program's; the shell's HUD panel is
  // drawn on the overlays and its alerts show on the screens.
  GameOverlays& overlays_;
  Screens& screens_;
  GameOverlayPresenter overlayPresenter_{overlays_, screens_};
  BackendClient backend_{folders_, user_, requests_, *runtime_.options, overlayPresenter_};
  // The shell's view of the runtime's reachability monitor, which the
  // player listens to as well.
  ShellReachabilityMonitor reachability_{*runtime_.reachability};
  // The network status the download manager consults.
  DownloadReachability downloadReachability_{*runtime_.bus};
  // What fetches the installer's packages and keeps their records: made at
  // launch, once the download settings are written, and gone after the
  // controller.
  std::unique_ptr<DownloadStore> downloadStore_;
  std::unique_ptr<DownloadManager> downloads_;
  SoftKeyboard& keyboard_;
  // The senders every publisher API request goes through and the session
  // store: made before, and gone after, the SDK's objects and screens that
  // hold them. A request still out when they go is cancelled and its
  // callbacks never run.
  publisher::PublisherParts publisherParts_{screens_, folders_, *runtime_.options, runtime_.bus.get()};
  std::unique_ptr<RuntimeFacade> native_;
  std::unique_ptr<LaunchController> controller_;
  // The floating button over the game: the SDK facade, the screens and the
  // user centre it opens hold it, so it is made before and goes after them.
  publisher::FloatingButton floatingButton_{overlays_};
  // The bridge to the payment provider; the screens and the top-up hold it.
  std::unique_ptr<publisher::PaymentProviderBridge> payments_;
  std::shared_ptr<StandInScreens> standIns_;
  std::shared_ptr<PublisherScreens> publisherScreens_;
  // The publisher SDK and the channel class that drives it, made when the
  // settings are applied; the adapter goes first.
  std::unique_ptr<publisher::SdkFacade> sdk_;
  std::unique_ptr<publisher::ChannelAdapter> channelAdapter_;
  int initToken_ = 0;
  int launchCallbacks_ = 0;
  bool terminated_ = false;
  bool installFailed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel
