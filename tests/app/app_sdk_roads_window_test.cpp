// The SDK's roads in vorel-app's windows as a player walks them
// (vorel-x-input: real pointer clicks and keys on the X display, pictures
// from the X server): a payment refused before any order, one request per
// press on the login pages, the coupon picker's close button, the floating
// button after the window shrank and grew again, an open user centre over
// the game's window as it changes size, and the pay centre on a screen
// shorter than its window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/app_window_play.h"

namespace vorel::app_sdk_roads_window {

using test::ShownWindow;

class SdkRoadsInAWindow : public test::AppInAWindow {
 protected:
  // The login-asking game that, once signed in, sends these commands
  // (JavaScript array of [command, value]) and says "motions: sent".
  void bundleGameSending(const std::string& commands) {
    std::string page = test::kLoginAskingGame;
    const std::string signedIn = "console.log('motions: signed in');";
    const size_t at = page.find(signedIn);
    ASSERT_NE(at, std::string::npos);
    page.insert(at + signedIn.size(), " (" + commands +
                                          ").forEach(function (c) { vorel_native.sendInfoToPlugin("
                                          "JSON.stringify({ functionName: c[0], value: c[1] })); });"
                                          " console.log('motions: sent');");
    bundleGame(page.c_str());
  }
  // Orders of every kind at the backend and the publisher.
  size_t orders() {
    size_t count = standIns.requestsTo("/api/quick/order").size();
    for (const char* path : {"PayBillion/getPayWayios", "AlipayappBillion/apppay", "AlipayappotherBillion/apppay",
                             "Wxh5Billion/h5pay", "TtbpayBillion/ttbnew", "TtbpayBillion/djqpay",
                             "TtbpayBillion/starcoinpay"}) {
      count += standIns.requestsTo(path).size();
    }
    return count;
  }
  std::vector<std::string> standInLogin() {
    return {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1", "--set",
            "standIn.password=demo123", "--log-level", "INFO"};
  }
};

// The player's script while a window named by $TOLD is awaited: shown
// (a picture then), closed with its close button, gone.
std::string refusedPayScript(const std::string& told) {
  return std::string(VOREL_APP_SCRIPT_PROLOGUE VOREL_APP_SCRIPT_WINDOWS) + "told='" + told + "'\n" + R"sh(
said "motions: sent" || { echo "nothing sent"; stop; exit 3; }
shown "$told" || { echo "the player was not told"; stop; exit 4; }
"$x" shot "$out/told.png"
"$x" close "$told" || { stop; exit 5; }
gone "$told" || { echo "the alert stays"; stop; exit 6; }
drawn 30 || { echo "the game stopped drawing"; stop; exit 7; }
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";
}

// A payment the game asks at an amount that is no price, and one after the
// game's logout: the player is told in an alert over the game, the game
// draws on, the application hears of a failed recharge, and no order
// reaches the backend or the publisher.
class RefusedPayInAWindow : public SdkRoadsInAWindow {
 protected:
  void expectRefused(const std::string& commands, const std::string& told) {
    bundleGameSending(commands);
    play(refusedPayScript(told).c_str(), standInLogin());
    const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
    const ShownWindow* alert = test::findShownWindow(shown, told);
    ASSERT_NE(alert, nullptr) << test::readFile(dir.file("out/windows.txt"));
    // The alert's text: dark ink on its light face.
    const test::Picture picture = shot("told");
    ASSERT_FALSE(picture.empty());
    auto ink = [](uint32_t colour) { return ((colour >> 24) & 255) < 0x60 && ((colour >> 16) & 255) < 0x60; };
    EXPECT_GT(test::inkIn(picture, alert->x, alert->y, alert->width, alert->height, ink).count, 30)
        << "the alert shows no text";
    EXPECT_EQ(orders(), 0u) << appErrEnd();
    EXPECT_NE(appErr.find("充值失败"), std::string::npos) << "the failure was not heard: " << appErrEnd();
    EXPECT_EQ(appErr.find("充值成功"), std::string::npos) << appErrEnd();
  }
};

TEST_F(RefusedPayInAWindow, AnAmountThatIsNoPriceIsRefusedBeforeAnyOrder) {
  expectRefused(
      R"js([["@pay", '{"cpfid":7,"cprodid":"gold60","subject":"60 gold","money":6,"ram":"abc","server":"s1","actorid":"r9"}']])js",
      "金额格式异常");
}

TEST_F(RefusedPayInAWindow, APaymentAfterTheGamesLogoutIsRefusedBeforeAnyOrder) {
  expectRefused(
      R"js([["@logout", ""], ["@pay", '{"cpfid":7,"cprodid":"gold60","subject":"60 gold","money":6,"ram":"6.00","server":"s1","actorid":"r9"}']])js",
      "请先登录");
  // The game's logout was heard where the application hears logouts, and
  // reported to the publisher.
  EXPECT_NE(appErr.find("注销成功"), std::string::npos) << appErrEnd();
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u) << appErrEnd();
}

// The login window (340 x 400) holds its panel at (20, 30); the page
// buttons along its top at y 49 (phone 70, password 170, register 270); a
// page's first field at (40, 90), its second at (40, 145), both 40 high;
// the agreement box at (24, 220); the page's button at (40, 270), 260 x 44.
// The player fills each page and double-clicks its button (the two clicks
// reach the window before it can answer the first): the password page and
// the phone page are refused (a toast, which shows only a while: it is
// looked for from before the click), the registration asks to save the
// account's picture (an alert).
const char* const kDoubleClicks = VOREL_APP_SCRIPT_PROLOGUE VOREL_APP_SCRIPT_WINDOWS R"sh(
toast() { rm -f "$out/toast.txt"; "$x" seen 登录 100 230 140 60 000000 100 800 "$1" > "$out/toast.txt" & looker=$!; watching "$out/toast.txt"; }
page() { "$x" seen 登录 "$1" 35 80 28 ff8800 40 20 20; }
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
loginAtRest 30 || { stop; exit 4; }
"$x" click 登录 70 49
"$x" click 登录 170 49 || { stop; exit 5; }
page 130 || { echo "no password page"; stop; exit 6; }
"$x" click 登录 170 110; "$x" type 登录 player1
"$x" click 登录 145 165; "$x" type 登录 wrongpass
"$x" click 登录 70 232
toast 30
"$x" click 登录 170 292 2 || { stop; exit 7; }
wait $looker || { echo "no answer on the password page"; stop; exit 8; }
"$x" click 登录 70 49
page 30 || { echo "no phone page"; stop; exit 9; }
"$x" click 登录 120 110; "$x" type 登录 13800138000
"$x" click 登录 100 165; "$x" type 登录 999999
"$x" click 登录 70 232
toast 30
"$x" click 登录 170 292 2 || { stop; exit 10; }
wait $looker || { echo "no answer on the phone page"; stop; exit 11; }
"$x" click 登录 270 49
page 230 || { echo "no register page"; stop; exit 12; }
"$x" click 登录 120 165; "$x" type 登录 secret12
"$x" click 登录 70 232
"$x" click 登录 170 292 2 || { stop; exit 13; }
shown 保存账号截图 || echo "no save question"
"$x" close vorel || { stop; exit 14; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SdkRoadsInAWindow, ADoubleClickOnALoginPagesButtonSendsOneRequest) {
  bundleGame(test::kLoginAskingGame);
  play(kDoubleClicks, {});
  EXPECT_NE(test::readFile(dir.file("out/windows.txt")).find(" 保存账号截图"), std::string::npos)
      << "the registration did not ask to save the picture: " << appErrEnd();
  EXPECT_EQ(standIns.requestsTo("login/dologin").size(), 1u);
  EXPECT_EQ(standIns.requestsTo("Login/telregister").size(), 1u);
  EXPECT_EQ(standIns.requestsTo("login/register").size(), 1u);
  ASSERT_FALSE(standIns.requestsTo("login/dologin").empty());
  EXPECT_EQ(standIns.requestsTo("login/dologin")[0].field("z"), "player1") << "the keys did not reach the page";
}

// The pay centre (window "支付", 375 x 711: its bar 44 over the 667 page) shows the coupon
// button across it at y 126 to 162 of the window, the pay button at 647 to
// 691. The player opens the coupon picker and closes its window with the
// close button: the pay centre is back under its own title at once, and
// its order waits on. The player clicks its pay button as soon as the
// title is back, while the picker still dissolves over the page: the
// click pays (the result panel dims the page).
const char* const kPickerClosed = VOREL_APP_SCRIPT_PROLOGUE VOREL_APP_SCRIPT_WINDOWS R"sh(
said "motions: sent" || { echo "nothing sent"; stop; exit 3; }
shown 支付 || { echo "no pay centre"; stop; exit 4; }
"$x" seen 支付 30 650 300 30 6137e7 24 3000 30 || { echo "no pay button"; stop; exit 5; }
"$x" click 支付 187 144
"$x" click 支付 187 144
shown 选择抵扣券 || { echo "no coupon picker"; stop; exit 6; }
"$x" close 选择抵扣券 || { stop; exit 7; }
shown 支付 || { echo "the pay centre went"; stop; exit 8; }
"$x" click 支付 187 669 || { stop; exit 10; }
"$x" windows > "$out/after.txt"
"$x" seen 支付 150 560 70 30 c8c8c8 16 1000 60 || echo "no result panel"
"$x" close vorel || { stop; exit 11; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SdkRoadsInAWindow, TheCouponPickersCloseButtonReturnsToThePayCentre) {
  bundleGameSending(
      R"js([["@pay", '{"cpfid":7,"cprodid":"gold60","subject":"60 gold","money":6,"ram":"6.00","server":"s1","actorid":"r9"}']])js");
  std::vector<std::string> extra = standInLogin();
  extra.insert(extra.end(), {"--set", "standIn.payCentre=false"});
  play(kPickerClosed, extra);
  const std::vector<ShownWindow> after = test::readShownWindows(dir.file("out/after.txt"));
  EXPECT_NE(test::findShownWindow(after, "支付"), nullptr) << test::readFile(dir.file("out/after.txt"));
  EXPECT_EQ(test::findShownWindow(after, "选择抵扣券"), nullptr) << test::readFile(dir.file("out/after.txt"));
  EXPECT_EQ(standIns.requestsTo("/api/quick/order").size(), 1u);
  // The order went on to its payment after the picker closed.
  EXPECT_EQ(standIns.requestsTo("AlipayappBillion/apppay").size(), 1u) << appErrEnd();
}

// The game's window, first 500 x 320, grows to 720 x 480 and shrinks back:
// the floating button, docked at the right edge as the player signed in,
// is at the right edge each time, not left mid-view where the smaller
// window had it.
const char* const kGrowAndShrink = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" windows > "$out/small.txt"
"$x" shot "$out/small.png"
"$x" resize vorel 720 480 || { stop; exit 4; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 5; }
"$x" windows > "$out/grown.txt"
"$x" shot "$out/grown.png"
"$x" resize vorel 500 320 || { stop; exit 6; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 7; }
"$x" shot "$out/shrunk.png"
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

// The right end of the floating button's red in the game's window, above
// its moving block (-1 when it is not there).
int buttonRight(const test::Picture& picture, const ShownWindow& game, int width, int height) {
  int right = -1;
  for (int y = game.y; y < game.y + std::min(height, 430); ++y) {
    for (int x = game.x; x < game.x + width; ++x) {
      if (((picture.at(x, y) >> 24) & 255) >= 90) right = std::max(right, x - game.x);
    }
  }
  return right;
}

TEST_F(SdkRoadsInAWindow, TheFloatingButtonKeepsToItsEdgeWhenTheWindowGrowsAndShrinks) {
  bundleGame(test::kLoginAskingGame);
  std::vector<std::string> extra = standInLogin();
  extra.insert(extra.end(), {"--width", "500", "--height", "320"});
  play(kGrowAndShrink, extra);
  const std::vector<ShownWindow> before = test::readShownWindows(dir.file("out/small.txt"));
  const ShownWindow* small = test::findShownWindow(before, "vorel");
  ASSERT_NE(small, nullptr) << test::readFile(dir.file("out/small.txt"));
  ASSERT_EQ(small->width, 500);
  const std::vector<ShownWindow> after = test::readShownWindows(dir.file("out/grown.txt"));
  const ShownWindow* large = test::findShownWindow(after, "vorel");
  ASSERT_NE(large, nullptr) << test::readFile(dir.file("out/grown.txt"));
  ASSERT_EQ(large->width, 720) << "the window did not grow";
  const int first = buttonRight(shot("small"), *small, 500, 320);
  const int grown = buttonRight(shot("grown"), *large, 720, 480);
  const int shrunk = buttonRight(shot("shrunk"), *small, 500, 320);
  ASSERT_GT(first, 500 - 40) << "no floating button at the right edge after the sign-in";
  EXPECT_GT(grown, 720 - 40) << "left mid-view when the window grew";
  EXPECT_LT(grown, 720);
  EXPECT_GT(shrunk, 500 - 40) << "not at the right edge when the window shrank again";
  EXPECT_LT(shrunk, 500);
}

// The player opens the user centre (its own window, 375 x 667, over the
// middle of the game's), then the game's window grows to 1000 x 700 and
// shrinks back to 720 x 480: each time the centre is placed over the
// game's middle again, whole on the screen.
const char* const kCentreOverAResizedGame = VOREL_APP_SCRIPT_PROLOGUE VOREL_APP_SCRIPT_WINDOWS R"sh(
placed() {
  for i in $(seq 300); do
    "$x" windows > "$out/$1.txt"
    set -- "$1" $(grep " vorel\$" "$out/$1.txt") $(grep " 用户中心\$" "$out/$1.txt")
    [ $# -eq 11 ] && [ $(($2 + $4 / 2 - $7 - $9 / 2)) -ge -2 ] && [ $(($2 + $4 / 2 - $7 - $9 / 2)) -le 2 ] &&
      [ $4 -eq $WIDTH ] && return 0
    sleep 0.1
  done
  return 1
}
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 30 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" seen 用户中心 100 2 150 10 6036e7 24 1200 30 || { echo "no Mine tab"; stop; exit 5; }
"$x" windows > "$out/opened.txt"
"$x" resize vorel 1000 700 || { stop; exit 6; }
WIDTH=1000 placed grown || echo "not over the grown game"
"$x" resize vorel 720 480 || { stop; exit 7; }
WIDTH=720 placed shrunk || echo "not over the shrunk game"
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SdkRoadsInAWindow, AnOpenUserCentreStaysOverTheGameWhenItsWindowChangesSize) {
  bundleGame(test::kLoginAskingGame);
  play(kCentreOverAResizedGame, standInLogin());
  for (const char* when : {"opened", "grown", "shrunk"}) {
    SCOPED_TRACE(when);
    const std::string listed = test::readFile(dir.file(std::string("out/") + when + ".txt"));
    const std::vector<ShownWindow> shown = test::readShownWindows(dir.file(std::string("out/") + when + ".txt"));
    const ShownWindow* game = test::findShownWindow(shown, "vorel");
    const ShownWindow* centre = test::findShownWindow(shown, "用户中心");
    ASSERT_NE(game, nullptr) << listed;
    ASSERT_NE(centre, nullptr) << listed;
    EXPECT_NEAR(centre->x + centre->width / 2, game->x + game->width / 2, 2) << listed;
    EXPECT_GE(centre->y, 0) << listed;
    EXPECT_LE(centre->y + centre->height, screenHeight) << "past the screen's bottom: " << listed;
  }
}

// On a screen 640 high the pay centre (711 high) fits the screen and its
// content scrolls: the pay button, below the screen's bottom at first, is
// brought up with the wheel and takes a click that pays.
const char* const kShortScreen = VOREL_APP_SCRIPT_PROLOGUE VOREL_APP_SCRIPT_WINDOWS R"sh(
said "motions: sent" || { echo "nothing sent"; stop; exit 3; }
shown 支付 || { echo "no pay centre"; stop; exit 4; }
"$x" seen 支付 100 2 170 40 000000 80 20 30 || { echo "the pay centre did not draw"; stop; exit 5; }
"$x" windows > "$out/windows.txt"
"$x" shot "$out/first.png"
reached=0
for i in $(seq 30); do
  "$x" scroll 支付 187 80 3 || break
  if "$x" seen 支付 30 550 300 80 6137e7 24 2000 1; then reached=1; break; fi
done
[ $reached = 1 ] || { echo "the pay button never came into the window"; stop; exit 6; }
"$x" shot "$out/scrolled.png"
y=$("$x" windows | grep " 支付\$" | cut -d' ' -f4)
"$x" click 支付 187 $((y - 40)) || { stop; exit 7; }
"$x" seen 支付 150 470 70 30 c8c8c8 16 1000 60 || echo "no result panel"
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SdkRoadsInAWindow, OnAShortScreenThePayCentreScrollsToItsPayButton) {
  screenHeight = 640;
  bundleGameSending(
      R"js([["@pay", '{"cpfid":7,"cprodid":"gold60","subject":"60 gold","money":6,"ram":"6.00","server":"s1","actorid":"r9"}']])js");
  std::vector<std::string> extra = standInLogin();
  extra.insert(extra.end(), {"--set", "standIn.payCentre=false", "--height", "400"});
  play(kShortScreen, extra);
  const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  const ShownWindow* centre = test::findShownWindow(shown, "支付");
  ASSERT_NE(centre, nullptr) << test::readFile(dir.file("out/windows.txt"));
  EXPECT_GE(centre->y, 0);
  EXPECT_LE(centre->y + centre->height, 640) << "the pay centre runs past the screen's bottom";
  // Scrolled, the pay button shows at the window's bottom, inside the screen.
  const test::Picture scrolled = shot("scrolled");
  ASSERT_FALSE(scrolled.empty());
  test::Ink button = test::inkIn(scrolled, centre->x + 30, centre->y + centre->height - 60, 300, 50,
                                 [](uint32_t c) { return test::colorNear(c, 0x6137E7FF, 24); });
  EXPECT_GT(button.count, 2000) << "no pay button at the bottom";
  // The click on it paid: one provider order for the game's one order.
  EXPECT_EQ(standIns.requestsTo("/api/quick/order").size(), 1u);
  EXPECT_EQ(standIns.requestsTo("AlipayappBillion/apppay").size(), 1u) << appErrEnd();
}

}  // namespace vorel::app_sdk_roads_window
