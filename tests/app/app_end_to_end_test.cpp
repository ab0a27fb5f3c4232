// The application end to end, in this process and headless, against the
// local stand-ins of the operator backend and the publisher API: the
// shipped archive is installed, the game starts through the launch
// call-back, and the game's commands travel the whole road: "@channel"
// answered twice, "@login" through the channel SDK, the login window and
// the backend back to the game as "loginToJS", "@role" to the publisher
// API, "@pay" to an order at the backend and then the channel's payment,
// "@exit" through its alert to an orderly end. A required SDK update
// refuses the login with the update panel instead. Relaunches of the
// application install a good update package, and start the installed game
// after a refused package, a failed download and an empty update list.
// After the login the floating button opens the user centre over the
// game; a list in it pages from the publisher stand-in, and closing it
// hands the game back its touches.
//
// Each suite runs in a process of its own (one CTest test per suite), so
// the application's process-wide parts start fresh for each.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/publisher_screens.h"
#include "platform/channel/channel_sdk.h"
#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/payprovider/pay_provider.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "publisher/core/session_store.h"
#include "publisher/login/login_window.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/pay/pay_centre.h"
#include "publisher/sdk/sdk_start_up.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/net/reachability.h"
#include "shell/debug_log.h"
#include "shell/command_bridge.h"
#include "shell/user_record.h"
#include "shell/shell_reachability_monitor.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"
#include "tests/support/written_lines.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// The game: it says what the host sends it, and sends the host whatever
// command the test hands it as "do".
const char* const kPage =
    "<html><head><script src=\"main.js\"></script></head><body><canvas id=\"stage\"></canvas></body></html>";
const char* const kScript =
    "vorel_native.invokeCallback = function (text) {"
    "  var m = JSON.parse(text);"
    "  if (m.functionName === 'do') { vorel_native.sendInfoToPlugin(m.value); return; }"
    "  console.log('got ' + m.functionName + ' ' + m.value);"
    "};"
    "console.log('page ready');";

class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.file("bundle"));
    ASSERT_TRUE(test::writeZip(root.file("bundle/game.zip"), {{"game/index.html", kPage}, {"game/main.js", kScript}}));
    logToken = addLogObserver([this](int32_t level, std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.emplace_back(text);
    });
  }

  void TearDown() override {
    app.reset();
    shellLines.stop();
    removeLogObserver(logToken);
    screens.reset();
  }

  // The application ends as "@exit" would end it, and goes.
  void quit() {
    app->terminate();
    app.reset();
    shellLines.clear();
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
  }

  void launch(test::StandInsProcess& standIns, int width = 64, int height = 48,
              const std::function<void(AppSettings&)>& adjust = {}) {
    ASSERT_TRUE(standIns.running());
    AppSettings settings;
    settings.gameHost = "h5.test.example";
    settings.backendUrl = standIns.backendUrl();
    settings.allowPlainHttp = true;
    settings.publisherHost = standIns.publisherHost();
    settings.standInScreens = "succeed";
    settings.standInAccount = "player1";
    settings.standInPassword = "demo123";
    if (adjust) adjust(settings);
    app = std::make_unique<AppDelegate>(settings, AppFolders::atRoot(root.file("data"), root.file("bundle")),
                                        runtimeParts(), keyboard, overlays, screens);
    GLViewOptions view;
    view.width = width;
    view.height = height;
    ASSERT_TRUE(app->didFinishLaunching(view, true));
  }

  // Runs the application until the condition holds (false after a
  // generous deadline).
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      RunLoop::main().runOnce(std::chrono::milliseconds(4));
      if (app && !app->terminated()) app->native()->player()->processViewEvents();
    }
    return done();
  }

  // The log's lines and the shell's debug lines that hold `text`.
  size_t count(const std::string& text) {
    size_t n = shellLines.count(text);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  bool said(const std::string& text) { return count(text) > 0; }
  bool saidNowhere(const std::string& text) { return !said(text); }

  void send(const std::string& command, const std::string& value = "") {
    std::string escaped;
    for (char c : value) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    app->native()->callExternalInterface("do",
                                         "{\"functionName\":\"" + command + "\",\"value\":\"" + escaped + "\"}");
  }

  // The parts the application is made of: the test program's, with the
  // test's network, which the runtime's player and the shell's installer
  // share.
  RuntimeParts runtimeParts() {
    RuntimeParts parts = test::assembledRuntime();
    parts.reachability = network;
    return parts;
  }

  test::TempDir root;
  // The network the application sees: a WiFi route.
  std::shared_ptr<ReachabilityMonitor> network =
      std::make_shared<ReachabilityMonitor>(ReachabilitySource::flags(kReachReachable));
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  // What shows the alerts and the SDK's screens.
  Screens screens;
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<AppDelegate> app;
  std::mutex mutex;
  std::vector<std::string> lines;
  int logToken = 0;
  test::WrittenLineRecorder shellLines{kShellLogTag};
};

class AppEndToEnd : public AppRun {};

TEST_F(AppEndToEnd, InstallsStartsAndCarriesTheGamesCommands) {
  test::StandInsProcess standIns;
  launch(standIns);

  // Installed from the shipped archive, then started by the launch call-back.
  ASSERT_TRUE(runUntil([&] { return said("page ready"); })) << "the game did not start";
  EXPECT_EQ(test::readFile(root.file("data/Library/Caches/game/main.js")), kScript);
  EXPECT_EQ(app->launchCallbacks(), 1);
  EXPECT_FALSE(overlays.progress().visible) << "the install overlay stays up";
  // One device for the application: the launch keeps its screen on, and
  // the game reads and reports into it.
  ASSERT_NE(app->services().device, nullptr);
  EXPECT_TRUE(app->services().device->idleTimer().disabled());
  EXPECT_EQ(app->native()->player()->getContext()->device.get(), app->services().device);
  ASSERT_TRUE(runUntil([&] { return said("初始化成功"); })) << "the channel SDK was not initialised";
  // The installer asked for updates over the network the application was
  // given, which its player reports too.
  EXPECT_EQ(standIns.requestsTo("/api/hot").size(), 1u);
  EXPECT_EQ(app->native()->player()->getNetworkStatus(), "ReachableViaWiFi");
  EXPECT_EQ(standIns.requestsTo("Service/getkefu").size(), 1u);

  // Every "@channel" is answered.
  send("@channel");
  send("@channel");
  ASSERT_TRUE(runUntil([&] { return count("got channelToJS 1") == 2; }));

  // Login: channel SDK, login window (signing in at the publisher API),
  // signed backend login, then the game hears it.
  send("@login");
  ASSERT_TRUE(runUntil([&] { return said("got loginToJS"); })) << "no loginToJS";
  EXPECT_TRUE(said("\"loginname\":\"player1\""));
  auto logins = standIns.requestsTo("/api/login");
  ASSERT_EQ(logins.size(), 1u) << "the stand-in refuses a bad signature, so one accepted login is one signed right";
  EXPECT_EQ(logins[0].field("openid"), "player1");
  EXPECT_EQ(logins[0].field("channel"), "quick");
  EXPECT_EQ(logins[0].field("os"), "ios");
  EXPECT_FALSE(logins[0].field("sign").empty());
  EXPECT_EQ(standIns.requestsTo("login/dologin").size(), 1u);

  // Role report to the publisher API.
  send("@role", "{\"serverId\":\"s1\",\"serverName\":\"One\",\"userRoleId\":\"r9\",\"userRoleName\":\"Hero\","
                "\"userRoleLevel\":\"12\",\"isCreateRole\":true}");
  ASSERT_TRUE(runUntil([&] { return said("渠道上传角色信息：提交成功"); }));
  auto roles = standIns.requestsTo("User/setRole");
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].field("c"), "r9");
  EXPECT_EQ(roles[0].field("x"), "One");

  // Pay: an order at the backend, then the channel's payment with it.
  const std::string pay =
      "{\"cpfid\":7,\"cprodid\":\"gold60\",\"subject\":\"60 gold\",\"money\":6,\"ram\":\"6.00\","
      "\"server\":\"s1\",\"userServer\":\"One\",\"actorid\":\"r9\",\"actorname\":\"Hero\"}";
  send("@pay", pay);
  ASSERT_TRUE(runUntil([&] { return said("充值成功数据：ch-1,OP000001"); })) << "the channel payment did not finish";
  auto orders = standIns.requestsTo("/api/quick/order");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].field("extras"), pay);
  EXPECT_EQ(orders[0].field("account"), "player1");
  EXPECT_EQ(orders[0].field("gameId"), "13");
  const auto& product = app->channelSdk().state().product;
  EXPECT_EQ(product.cpOrderId, "OP000001");
  EXPECT_DOUBLE_EQ(product.amount, 6.0);
  EXPECT_EQ(app->channelSdk().state().role.roleId, "r9");

  // No credential reached a log line.
  EXPECT_TRUE(saidNowhere("demo123"));

  // Exit: the alert, and only its button ends the application.
  send("@exit");
  ASSERT_TRUE(runUntil([&] { return screens.currentAlert() != nullptr; }));
  const UiAlert* alert = screens.currentAlert();
  EXPECT_EQ(alert->title, CommandBridge::kExitTitle);
  EXPECT_EQ(alert->message, CommandBridge::kExitMessage);
  ASSERT_EQ(alert->buttons.size(), 1u);
  EXPECT_EQ(alert->buttons[0].title, CommandBridge::kExitButton);
  EXPECT_FALSE(app->terminated());
  screens.pressAlertButton(0);
  EXPECT_TRUE(app->terminated());
  EXPECT_FALSE(app->native()->player()) << "the runtime was not destroyed";
  const auto& events = app->channelSdk().events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "willTerminate");
}

class AppUserCentre : public AppRun {};

TEST_F(AppUserCentre, FloatingButtonOpensTheCentreAListAndGoesBackToTheGame) {
  test::StandInsProcess standIns;
  launch(standIns, 375, 667);
  ASSERT_TRUE(runUntil([&] { return said("page ready") && said("初始化成功"); }));
  send("@login");
  ASSERT_TRUE(runUntil([&] { return said("got loginToJS"); }));
  const GameFloatingButton& button = overlays.floatingButton();
  ASSERT_TRUE(button.visible) << "the login brings the floating button";

  // A tap on the button: the user centre opens over the game, which keeps
  // no touches while it shows.
  double x = button.frame.centerX() - 10, y = button.frame.centerY();
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Began, x, y));
  EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Ended, x, y));
  UiScreen* centre = screens.find("UserCentre");
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(screens.modalShowing());
  EXPECT_FALSE(overlays.floatingButton().visible);
  ASSERT_TRUE(runUntil([&] {
    UiNode* name = centre->pages().front().root->find("nameL");
    return name && name->text == "账号：player1";
  })) << "the Mine tab's card was not filled";

  // Bookings, paged from the stand-in, then back to the Mine tab.
  ASSERT_TRUE(centre->pages().front().root->find("btn13")->userTap());
  ASSERT_EQ(centre->pages().size(), 2u);
  auto* list = centre->findAs<UiList>("tableView");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(runUntil([&] { return list->rows.size() == 2; }));
  EXPECT_EQ(list->rows[0].title, "游戏1");
  ASSERT_TRUE(list->userReachEnd());
  ASSERT_TRUE(runUntil([&] { return list->rows.size() == 4; }));
  EXPECT_EQ(standIns.requestsTo("Sdkhome/bookinglist").back().field("username"), "player1");
  centre->back();
  EXPECT_EQ(centre->pages().size(), 1u);

  // Closing the centre gives the game back its touches and the button.
  ASSERT_TRUE(centre->pages().front().root->find("closeBtn")->userTap());
  EXPECT_EQ(screens.find("UserCentre"), nullptr);
  EXPECT_FALSE(screens.modalShowing());
  EXPECT_TRUE(overlays.floatingButton().visible);
  send("@channel");
  ASSERT_TRUE(runUntil([&] { return said("got channelToJS 1"); })) << "the game runs on";
}

class AppInstallProgress : public AppRun {};

TEST_F(AppInstallProgress, ShowsAlongTheBottomBeforeTheGameRuns) {
  test::StandInsProcess standIns;
  launch(standIns, 320, 240);
  GLView* view = app->native()->player()->view();
  ASSERT_NE(view, nullptr);
  view->setKeepPresentedFrames(true);
  ASSERT_TRUE(overlays.progress().visible);
  ASSERT_TRUE(app->presentInstallProgress());
  RgbaImage frame;
  ASSERT_TRUE(view->presentedFrame(&frame));
  // The bar lies across the bottom 40 points; above it the view is clear.
  const int32_t barRow = frame.height - frame.height * 40 / 240;
  EXPECT_EQ(frame.pixel(frame.width / 2, frame.height / 4) & 0xFF, 0u);
  bool barDrawn = false;
  for (int32_t y = frame.height - 1; y >= barRow && !barDrawn; --y) {
    barDrawn = (frame.pixel(frame.width / 2, y) & 0xFF) != 0;
  }
  EXPECT_TRUE(barDrawn) << "no install progress at the bottom of the view";

  ASSERT_TRUE(runUntil([&] { return said("page ready"); }));
  EXPECT_FALSE(app->presentInstallProgress()) << "the game presents its own frames";
}

class AppUpdateRequired : public AppRun {};

TEST_F(AppUpdateRequired, RefusesTheLoginAndShowsTheUpdatePanel) {
  test::StandInsProcess standIns({"--update-url", "https://update.vorel-game.example/sdk"});
  launch(standIns);
  ASSERT_TRUE(runUntil([&] { return screens.find(publisher::SdkStartUp::kUpdatePanelName); }))
      << "the start-up did not show the update panel";
  ASSERT_TRUE(runUntil([&] { return said("page ready"); }));
  EXPECT_EQ(screens.shownScreens().size(), 1u);

  // A login while the update is pending: refused before any window, one
  // more panel; a second login is not swallowed.
  send("@login");
  ASSERT_TRUE(runUntil([&] { return screens.shownScreens().size() == 2; }));
  send("@login");
  ASSERT_TRUE(runUntil([&] { return screens.shownScreens().size() == 3; }));
  EXPECT_TRUE(standIns.requestsTo("login/dologin").empty());
  EXPECT_TRUE(standIns.requestsTo("/api/login").empty());
  EXPECT_FALSE(said("got loginToJS"));
}

class AppUpdates : public AppRun {};

TEST_F(AppUpdates, GoodPackagesInstallOthersLeaveTheInstalledGameRunning) {
  const std::string v2 = std::string(kScript) + "console.log('running v2');";
  std::filesystem::create_directories(root.file("updates"));
  ASSERT_TRUE(test::writeZip(root.file("updates/2.zip"), {{"main.js", v2}}));
  {
    test::StandInsProcess standIns({"--updates", root.file("updates")});
    launch(standIns);
    ASSERT_TRUE(runUntil([&] { return said("running v2"); })) << "the update did not install";
    EXPECT_EQ(app->services().user->hotVersion, "2");
    quit();
  }

  // A later version whose package fails its check, one whose download
  // fails, and an empty list: each time the installed game starts, and
  // the stored version stays.
  ASSERT_TRUE(test::writeZip(root.file("updates/3.zip"), {{"main.js", "console.log('tampered');"}}));
  const std::vector<std::vector<std::string>> roads = {
      {"--updates", root.file("updates"), "--bad-md5"},
      {"--missing-update", "4"},
      {"--empty-list"},
  };
  for (const auto& road : roads) {
    test::StandInsProcess standIns(road);
    launch(standIns);
    ASSERT_TRUE(runUntil([&] { return said("running v2"); })) << ::testing::PrintToString(road);
    EXPECT_FALSE(said("tampered"));
    EXPECT_EQ(app->services().user->hotVersion, "2") << ::testing::PrintToString(road);
    EXPECT_EQ(standIns.requestsTo("/api/hot").size(), 1u);
    quit();
  }
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// "@pay" through the real pay centre: the backend order, the channel, the
// pay centre's provider order, the payment provider's return through the
// application's URL road, the server's confirmation of that order, and the
// game told once.
class AppPayEndToEnd : public AppRun {};

TEST_F(AppPayEndToEnd, APaymentReachesTheGameOnceAfterTheServerConfirmsIt) {
  test::StandInsProcess standIns({"--pay-ways", "5,1", "--pay-discount", "0.9"});
  launch(standIns, 64, 48, [](AppSettings& s) { s.standInPayCentre = false; });
  ASSERT_TRUE(runUntil([&] { return said("page ready"); })) << "the game did not start";
  ASSERT_TRUE(runUntil([&] { return said("初始化成功"); })) << "the channel SDK was not initialised";
  send("@login");
  ASSERT_TRUE(runUntil([&] { return said("got loginToJS"); })) << "no loginToJS";

  const std::string pay =
      "{\"cpfid\":7,\"cprodid\":\"gold60\",\"subject\":\"60 gold\",\"money\":6,\"ram\":\"6.00\","
      "\"server\":\"s1\",\"userServer\":\"One\",\"actorid\":\"r9\",\"actorname\":\"Hero\"}";
  send("@pay", pay);
  std::shared_ptr<publisher::PayCentre> centre;
  ASSERT_TRUE(runUntil([&] {
    centre = app->publisherScreens()->payCentre();
    return centre && centre->payStyle == publisher::PayCentre::kStyleAlipay;
  })) << "the pay centre did not show its pay ways";
  EXPECT_EQ(centre->node("realMoneyL")->text, "5.4元");
  EXPECT_EQ(app->publisherScreens()->payCentresOpened(), 1);

  ASSERT_TRUE(centre->node("payBtn")->userTap());
  // The provider's app says paid; the panel waits for the server, which
  // confirms this order at its first ask.
  ASSERT_TRUE(runUntil([&] { return centre->noticeView().statusLabel()->text == "支付成功"; }))
      << "shown: " << centre->noticeView().statusLabel()->text;
  EXPECT_TRUE(saidNowhere("充值成功数据")) << "told before the player left the panel";
  auto orders = standIns.requestsTo("AlipayappBillion/apppay");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].field("n"), app->channelSdk().state().orderId);
  EXPECT_EQ(orders[0].field("b"), "5.4");
  EXPECT_EQ(orders[0].field("d"), "r9");
  auto polls = standIns.requestsTo("Pay/getUserSuccess");
  ASSERT_FALSE(polls.empty());
  EXPECT_EQ(polls[0].field("x"), orders[0].field("x"));
  EXPECT_EQ(polls[0].field("z"), orders[0].field("c")) << "the poll asks for the account that ordered";

  centre->noticeView().panel()->find("doCancel")->userTap();
  ASSERT_TRUE(runUntil([&] { return said("充值成功数据"); })) << "the game was not told";
  EXPECT_FALSE(centre->screen()->showing());
  // The same provider return again, and the panel's other button, tell
  // nobody anything more.
  std::string again =
      payprovider::PayProvider::resultUrl(app->payments()->returnScheme(), {{"resultStatus", "9000"}, {"result", "x"}});
  app->openURL(again);
  centre->noticeView().doGo();
  // Nothing is awaited here: a few turns let a wrong second report show.
  const auto settle = std::chrono::steady_clock::now() + 300ms;
  runUntil([&] { return std::chrono::steady_clock::now() > settle; });
  EXPECT_EQ(count("充值成功数据"), 1u);
  EXPECT_EQ(count("充值失败数据"), 0u);
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// "@login" through the SDK's own login window, driven as the player would:
// the password page, the sub-account chooser, then the signed backend login
// with the chosen sub-account and the game told.
class AppLoginEndToEnd : public AppRun {};

TEST_F(AppLoginEndToEnd, ThePlayerSignsInThroughTheLoginWindowAndTheGameHearsTheSubAccount) {
  test::StandInsProcess standIns;
  launch(standIns, 64, 48, [](AppSettings& s) { s.standInScreens.clear(); });
  ASSERT_TRUE(runUntil([&] { return said("page ready"); })) << "the game did not start";
  ASSERT_TRUE(runUntil([&] { return said("初始化成功"); })) << "the channel SDK was not initialised";
  send("@login");
  ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() != nullptr; })) << "no login window";
  auto window = app->publisherScreens()->loginWindow();
  EXPECT_TRUE(screens.modalShowing());

  // A wrong password first: the game hears nothing, the window stays.
  window->showSignInPage(publisher::LoginWindow::kPasswordTag);
  auto page = window->passwordPage();
  ASSERT_TRUE(page->nameField->userEditText("player1"));
  ASSERT_TRUE(page->passwordField->userEditText("wrong-one"));
  ASSERT_TRUE(page->agreementCheckBox->userTap());
  const auto firstPress = std::chrono::steady_clock::now();
  ASSERT_TRUE(page->find("pwd.loginBtn")->userTap());
  ASSERT_TRUE(runUntil([&] { return !window->hudShowing(); }));
  ASSERT_TRUE(runUntil([&] { return standIns.requestsTo("login/dologin").size() == 1; }));
  EXPECT_TRUE(saidNowhere("got loginToJS"));

  // The player types the password again, which takes longer than a double
  // click (a second press within one sends nothing).
  const std::chrono::duration<double> doubleClick(publisher::SignInPage::kDoubleClickSeconds);
  ASSERT_TRUE(runUntil([&] { return std::chrono::steady_clock::now() - firstPress > doubleClick; }));
  ASSERT_TRUE(page->passwordField->userEditText("demo123"));
  ASSERT_TRUE(page->find("pwd.loginBtn")->userTap());
  ASSERT_TRUE(runUntil([&] {
    return window->subAccountChooser() && !window->subAccountChooser()->tableView->rows.empty();
  })) << "no sub-account chooser";
  ASSERT_TRUE(window->subAccountChooser()->tableView->userSelectRow(0));
  window.reset();
  ASSERT_TRUE(runUntil([&] { return said("got loginToJS"); })) << "no loginToJS";
  EXPECT_TRUE(said("\"loginname\":\"player1_1\""));
  ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() == nullptr; })) << "the window stays";
  EXPECT_FALSE(screens.modalShowing());
  auto logins = standIns.requestsTo("/api/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].field("openid"), "player1_1");
  EXPECT_EQ(app->publisherParts().session.userName(), "player1");
  EXPECT_TRUE(saidNowhere("demo123"));
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// The roads out of a session: the game's "@logout", and the logout in the
// user centre, after which the player can sign in again.
class AppLogoutRoads : public AppRun {
 protected:
  // The game asks for the login, the player signs in through the login
  // window (the password page, the first sub-account) and the game hears
  // it: `times` sign-ins so far.
  void signInThroughTheWindow(test::StandInsProcess& standIns, size_t times) {
    ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() != nullptr; })) << "no login window";
    auto window = app->publisherScreens()->loginWindow();
    window->showSignInPage(publisher::LoginWindow::kPasswordTag);
    auto page = window->passwordPage();
    ASSERT_TRUE(page->nameField->userEditText("player1"));
    ASSERT_TRUE(page->passwordField->userEditText("demo123"));
    if (!page->agreementCheckBox->checked) ASSERT_TRUE(page->agreementCheckBox->userTap());
    ASSERT_TRUE(page->find("pwd.loginBtn")->userTap());
    ASSERT_TRUE(runUntil([&] {
      return window->subAccountChooser() && !window->subAccountChooser()->tableView->rows.empty();
    })) << "no sub-account chooser";
    ASSERT_TRUE(window->subAccountChooser()->tableView->userSelectRow(0));
    window.reset();
    ASSERT_TRUE(runUntil([&] { return count("got loginToJS") == times; })) << "no loginToJS";
    ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() == nullptr; })) << "the window stays";
    EXPECT_EQ(standIns.requestsTo("/api/login").size(), times);
  }
  // The application starts, and the game's login signs in through the window.
  void startSignedIn(test::StandInsProcess& standIns) {
    launch(standIns, 375, 667, [](AppSettings& s) { s.standInScreens.clear(); });
    ASSERT_TRUE(runUntil([&] { return said("page ready") && said("初始化成功"); }));
    send("@login");
    signInThroughTheWindow(standIns, 1);
  }
  // The floating button opens the user centre, whose 退出登录 is tapped.
  void logOutInTheUserCentre() {
    const GameFloatingButton& button = overlays.floatingButton();
    ASSERT_TRUE(button.visible) << "the login brings the floating button";
    double x = button.frame.centerX() - 10, y = button.frame.centerY();
    EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Began, x, y));
    EXPECT_TRUE(overlays.offerTouch(GameTouchPhase::Ended, x, y));
    UiScreen* centre = screens.find("UserCentre");
    ASSERT_NE(centre, nullptr);
    UiNode* logout = centre->pages().front().root->find("logoutBtn");
    ASSERT_NE(logout, nullptr);
    ASSERT_TRUE(logout->userTap());
  }
};

TEST_F(AppLogoutRoads, TheGamesLogoutIsHeardAndItsNextLoginOpensTheWindow) {
  test::StandInsProcess standIns;
  startSignedIn(standIns);
  send("@logout");
  ASSERT_TRUE(runUntil([&] { return said("注销成功") || said("注销失败"); })) << "the logout was heard nowhere";
  EXPECT_TRUE(said("注销成功"));
  // The logout report goes out after the logout is logged.
  EXPECT_TRUE(runUntil([&] { return !standIns.requestsTo("login/logout").empty(); }));
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u);
  EXPECT_FALSE(overlays.floatingButton().visible);
  send("@login");
  signInThroughTheWindow(standIns, 2);
}

TEST_F(AppLogoutRoads, TheUserCentresLogoutOpensTheLoginWindowAgain) {
  test::StandInsProcess standIns;
  startSignedIn(standIns);
  logOutInTheUserCentre();
  ASSERT_TRUE(runUntil([&] { return said("注销成功") || said("注销失败"); })) << "the logout was heard nowhere";
  EXPECT_EQ(screens.find("UserCentre"), nullptr);
  EXPECT_TRUE(runUntil([&] { return !standIns.requestsTo("login/logout").empty(); }));
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u);
  signInThroughTheWindow(standIns, 2);
}

// After the logout in the user centre the player closes the login window
// that came back: the game's next login opens it again and signs in.
TEST_F(AppLogoutRoads, AfterTheLoginWindowThatCameBackIsClosedTheGamesNextLoginOpensIt) {
  test::StandInsProcess standIns;
  startSignedIn(standIns);
  logOutInTheUserCentre();
  ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() != nullptr; })) << "no login window";
  screens.close(app->publisherScreens()->loginWindow()->screen());
  ASSERT_TRUE(runUntil([&] { return app->publisherScreens()->loginWindow() == nullptr; }));
  EXPECT_TRUE(said("the login window was closed before a sign-in"));
  send("@login");
  signInThroughTheWindow(standIns, 2);
}

}  // namespace
}  // namespace vorel
