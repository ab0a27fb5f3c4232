// The publisher SDK's facade: returning URLs (the payment provider's result
// and the companion app's quick login), the orientation mask of the
// declared orientations, the role report's local refusal, and logins
// refused while an SDK update is required.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/core/quick_login_request.h"
#include "publisher/core/session_store.h"
#include "publisher/sdk/sdk_start_up.h"
#include "publisher/sdk/sdk_facade.h"
#include "tests/publisher/sdk/recording_screen_opener.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using ReturnKind = SdkFacade::ReturnKind;

// Members are built in the order declared and destroyed in reverse. Each object that takes a
// reference (screensOverGame, floatingButton, parts, sdk) must therefore stay below the ones it is
// given. GoogleTest makes a new fixture for each test, so no account, request or opened screen
// carries over from one test to the next.
class SdkFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The digit after MelbixAliPayScheme in the test URLs has to match this game ID, so schemes
    // ending in 8 or 77 are turned away.
    parts.session.setGameID("7");
    sdk.setScreenOpener(opener);
  }
  void TearDown() override {
    // This runs while all the members still exist. Left to the destructors, screens would be
    // cleared only after sdk, parts and overlays were gone.
    screens.reset();
  }
  vorel::test::TempDir home;
  Screens screens;  // what shows the screens, alerts and toasts
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  // The folders are rooted in home, which is declared first so that the directory outlives
  // whatever is stored in it.
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  SdkFacade sdk{floatingButton, parts};
  std::shared_ptr<test::RecordingScreenOpener> opener = std::make_shared<test::RecordingScreenOpener>();
};

// The scheme is matched without regard to case, but its game ID must match as a whole and a
// payment result must also name safepay. Near misses have to come back as Ignored without reaching
// the handler, the observers or the session.
TEST_F(SdkFacadeTest, ReturningUrls) {
  struct Case {
    const char* url;
    ReturnKind kind;
  } cases[] = {
      {"MelbixAliPayScheme7://safepay/?result=%7B%7D", ReturnKind::PaymentResult},
      {"melbixalipayscheme7://safepay?x=1", ReturnKind::PaymentResult},
      {"MelbixAliPayScheme8://safepay/?result=1", ReturnKind::Ignored},
      {"MelbixAliPayScheme77://safepay/", ReturnKind::Ignored},
      {"MelbixAliPayScheme7://elsewhere/", ReturnKind::Ignored},
      {"https://safepay/", ReturnKind::Ignored},
      {"safepay", ReturnKind::Ignored},
      {"", ReturnKind::Ignored},
      {"MelbixAliPayScheme7://MELBIX_QUICK", ReturnKind::Ignored},
      {"MelbixAliPayScheme7://MELBIX_QUICK&onlyname", ReturnKind::Ignored},
      {"MelbixAliPayScheme7://MELBIX_QUICK&&pw", ReturnKind::Ignored},
  };
  std::vector<std::string> results;
  // The handler gets the URL exactly as it came in: the escapes %7B%7D are not decoded and a
  // lower-case scheme stays lower-case.
  sdk.setPaymentResultHandler([&](const std::string& url) { results.push_back(url); });
  int quickLogins = 0;
  int token =
      parts.bus.addObserver(SdkFacade::kSendQuickLoginNotification, [&](const Notification&) { ++quickLogins; });
  size_t expectedResults = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(sdk.handleOpenURL(c.url), c.kind) << c.url;
    if (c.kind == ReturnKind::PaymentResult) {
      ++expectedResults;
      // An ASSERT, because back() on an empty vector is undefined if the handler was not called.
      ASSERT_EQ(results.size(), expectedResults) << c.url;
      EXPECT_EQ(results.back(), c.url);
    }
  }
  // Two of the eleven rows are payment results. The total also catches a handler call made for one
  // of the ignored rows after the last payment row.
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(quickLogins, 0);
  EXPECT_EQ(parts.session.userName(), "") << "an ignored return stores nothing";
  // The observer holds a reference to the local quickLogins, while the bus lives on in the fixture
  // after this function returns.
  parts.bus.removeObserver(token);
}

TEST_F(SdkFacadeTest, AQuickLoginReturnStoresTheAccount) {
  int quickLogins = 0;
  int token =
      parts.bus.addObserver(SdkFacade::kSendQuickLoginNotification, [&](const Notification&) { ++quickLogins; });
  // Without a begun request the same kind of URL is ignored, as the next test shows.
  parts.quickLogin.begin();
  // The name and the password follow MELBIX_QUICK, separated by &, and are percent-decoded:
  // player%40one is stored as player@one.
  EXPECT_EQ(sdk.handleOpenURL("MelbixAliPayScheme7://MELBIX_QUICK&player%40one&s3cret"),
            ReturnKind::QuickLogin);
  // The notification is delivered before handleOpenURL returns; no run loop is turned here.
  EXPECT_EQ(quickLogins, 1);
  // One return per request: a second one finds nothing pending.
  EXPECT_EQ(sdk.handleOpenURL("MelbixAliPayScheme7://MELBIX_QUICK&intruder&pw2"), ReturnKind::Ignored);
  EXPECT_EQ(quickLogins, 1);
  EXPECT_EQ(parts.session.userName(), "player@one");
  EXPECT_EQ(parts.session.password(), "s3cret");
  // Stored for the next start as well.
  SessionStore restarted{parts.folders};
  // A second store on the same folders, made while the first is still in use, so the account must
  // already be saved by now and not just held in memory.
  EXPECT_EQ(restarted.userName(), "player@one");
  EXPECT_EQ(restarted.password(), "s3cret");
  parts.bus.removeObserver(token);
}

TEST_F(SdkFacadeTest, AQuickLoginReturnNobodyAskedForChangesNothing) {
  // An account is put in first so that a wrongly accepted return would show as an overwrite.
  parts.session.setUserName("owner");
  parts.session.setPassword("mine");
  using Clock = QuickLoginRequest::Clock;
  const Clock::time_point start = Clock::now();
  struct Case {
    const char* why;
    bool begun;
    // Subtracted from start: how long before start the request was begun.
    Clock::duration later;
  } cases[] = {
      {"no request was made", false, {}},
      {"the request is too old", true, QuickLoginRequest::kLifetime + std::chrono::seconds(1)},
  };
  for (const Case& c : cases) {
    // Drops any request left pending, so each row begins from none.
    parts.quickLogin.reset();
    // The expired row begins one second more than kLifetime before start. Time spent running the
    // test only makes it older, so the result does not depend on speed.
    if (c.begun) parts.quickLogin.begin(start - c.later);
    EXPECT_EQ(sdk.handleOpenURL("MelbixAliPayScheme7://MELBIX_QUICK&intruder&pw"), ReturnKind::Ignored)
        << c.why;
    EXPECT_EQ(parts.session.userName(), "owner") << c.why;
    EXPECT_EQ(parts.session.password(), "mine") << c.why;
  }
  // A request just inside its lifetime is still pending.
  parts.quickLogin.begin(start - QuickLoginRequest::kLifetime + std::chrono::seconds(5));
  // Asked about start rather than the present moment, the request's age is exactly kLifetime less
  // five seconds, however slow the machine is.
  EXPECT_TRUE(parts.quickLogin.pending(start));
}

// Portrait, either way up, gives 2 and landscape gives 24, even if only one side is declared. Both
// together give 2 + 24 = 26. An empty or unknown list falls back to landscape, 24.
TEST(SdkFacadeOrientations, MaskOfTheDeclaredOrientations) {
  struct Case {
    std::vector<std::string> declared;
    int mask;
  } cases[] = {
      {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}, 26},
      {{"UIInterfaceOrientationPortrait"}, 2},
      {{"UIInterfaceOrientationPortraitUpsideDown"}, 2},
      {{"UIInterfaceOrientationPortraitUpsideDown", "UIInterfaceOrientationLandscapeRight"}, 26},
      {{"UIInterfaceOrientationLandscapeRight"}, 24},
      {{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, 24},
      {{}, 24},
      {{"something else"}, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdkFacade::supportedInterfaceOrientations(c.declared), c.mask) << ::testing::PrintToString(c.declared);
  }
}

TEST_F(SdkFacadeTest, ARoleWithAMissingValueIsRefusedLocally) {
  struct Case {
    const char *id, *name, *level, *zone, *zoneName;
  } cases[] = {
      {"", "Hero", "12", "s1", "One"},  {"r9", "", "12", "s1", "One"}, {"r9", "Hero", "", "s1", "One"},
      {"r9", "Hero", "12", "", "One"},  {"r9", "Hero", "12", "s1", ""},
  };
  for (const Case& c : cases) {
    // A value the refusal does not use, so a callback that never ran is told apart from status 2.
    int status = -1;
    // Each row blanks one of the first five values. The status is read straight after the call, so
    // the refusal has to reach the callback before reportRole returns.
    sdk.reportRole(c.id, c.name, c.level, c.zone, c.zoneName, "", [&](int s) { status = s; });
    EXPECT_EQ(status, 2);
  }
}

TEST_F(SdkFacadeTest, ALoginWhileAnUpdateIsRequiredShowsThePanelInstead) {
  // A usable address is what makes the update required; the text that is no URL, set further down,
  // lifts it again.
  sdk.startUp().setUpdateUrl("https://update.vorel-game.example/sdk");
  std::vector<int> codes;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    // The success callback may be null here because a refused login runs only the failure one.
    sdk.openLoginWindow(nullptr, [&](int code, const std::string& message) {
      codes.push_back(code);
      EXPECT_EQ(message, "SDK需要更新");
    });
    // Each refused attempt shows one more screen: one after the first, two after the second.
    EXPECT_EQ(screens.shownScreens().size(), static_cast<size_t>(attempt));
  }
  EXPECT_EQ(codes, (std::vector<int>{-10, -10}));
  EXPECT_EQ(opener->loginWindows, 0);
  EXPECT_NE(screens.find(SdkStartUp::kUpdatePanelName), nullptr);

  // Without an address the login window opens and its answers pass through.
  sdk.startUp().setUpdateUrl("not a url");
  std::string name;
  sdk.openLoginWindow(
      [&](const std::string&, const std::string& account, const std::string&, const std::string&) { name = account; },
      [&](int code, const std::string&) { codes.push_back(code); });
  // The recorder's callbacks are filled in only when the login window opens, so the test stops
  // here rather than call unset ones.
  ASSERT_EQ(opener->loginWindows, 1);
  // The window answers with the text first and the code as a string; the caller gets the code
  // first, as a number, so "-3" arrives as -3.
  opener->loginFailure("账号或密码错误", "-3");
  opener->loginSuccess({"1700000000", "player1", "sig", "1"});
  EXPECT_EQ(codes.back(), -3);
  EXPECT_EQ(name, "player1");
}

TEST_F(SdkFacadeTest, WithoutScreensLoginAndPayFailInsteadOfHanging) {
  // With no opener nobody could ever answer, so both calls must run their failure callback with
  // 501 before they return.
  sdk.setScreenOpener(nullptr);
  int loginCode = 0;
  sdk.openLoginWindow(nullptr, [&](int code, const std::string&) { loginCode = code; });
  EXPECT_EQ(loginCode, 501);
  int payCode = 0;
  sdk.openPayCentre({"r9", "6.00", "s1", "gold", "gold", "ch-1", "OP1"}, nullptr,
                    [&](const std::string&, int code, const std::string&) { payCode = code; });
  EXPECT_EQ(payCode, 501);
}

// An amount that is not a price opens no pay centre: the player is told
// and the payment fails at once; a price opens it with its money.
TEST_F(SdkFacadeTest, AnAmountThatIsNoPriceIsRefusedBeforeThePayCentre) {
  struct Case {
    const char* money;
    bool opens;
  } cases[] = {{"6.00", true}, {"0.01", true}, {"0.00", false}, {"0", false}, {"-1.00", false},
               {"nan", false},  {"inf", false}, {"abc", false}, {"", false},  {"0.001", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    // Emptied for each row, so the count below is 0 or 1 for that row alone.
    opener->payRequests.clear();
    int code = 0;
    std::string message;
    sdk.openPayCentre({"r9", c.money, "s1", "gold", "gold", "ch-1", "OP1"}, nullptr,
                      [&](const std::string& text, int failure, const std::string&) {
                        message = text;
                        code = failure;
                      });
    EXPECT_EQ(opener->payRequests.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      // The amount is handed on as the text it was given, not reformatted.
      EXPECT_EQ(opener->payRequests[0].money, c.money);
      // The recorder leaves the request unanswered, so no failure has been reported.
      EXPECT_EQ(code, 0);
      continue;
    }
    EXPECT_EQ(code, SdkFacade::kBadAmount);
    EXPECT_EQ(message, "金额格式异常");
    bool told = false;
    // No screen is shown in this test, so the message appears among the toasts over the game.
    for (const GameToast& toast : overlays.toasts()) told = told || toast.text == "金额格式异常";
    EXPECT_TRUE(told) << "the player was not told";
  }
}

}  // namespace
}  // namespace vorel::publisher
