// The roads out of a session and back in, in vorel-app's windows as a
// player walks them (vorel-x-input: real pointer clicks and keys on the X
// display): the user centre's 退出登录 and the login window that comes back
// closed, the game's own logout and a top-up after it, and a sign-in whose
// operator backend is down, retried or dismissed. Each ends with the game
// signed in again through the real login window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_window_play.h"

namespace vorel::app_sign_in_roads_window {

using test::ShownWindow;

// The login-asking game with three buttons along its middle (y 200 to 280):
// Log in (x 0 to 240, "@login"), Top up (240 to 480, "@pay" of 6.00) and
// Log out (480 to 720, "@logout"); each click is said on the console
// ("motions: tap login" ...).
std::string buttonsGame() {
  std::string page = test::kLoginAskingGame;
  const std::string last = "requestAnimationFrame(frame);\nsend('@channel');";
  const size_t at = page.find(last);
  if (at == std::string::npos) return "";
  page.insert(at, R"js(
var PAY = '{"cpfid":7,"cprodid":"gold60","subject":"60 gold","money":6,"ram":"6.00","server":"s1","actorid":"r9"}';
stage.addEventListener('click', function (e) {
  if (e.clientY < 200 || e.clientY > 280) return;
  var tapped = e.clientX < 240 ? ['login', '@login', ''] : e.clientX < 480 ? ['pay', '@pay', PAY] : ['logout', '@logout', ''];
  console.log('motions: tap ' + tapped[0]);
  vorel_native.sendInfoToPlugin(JSON.stringify({ functionName: tapped[1], value: tapped[2] }));
});
)js");
  return page;
}

// The players' helpers besides the prologue's and the windows' (`shown`,
// `gone`): `signIn` fills the
// login window's password page (the page button at (170, 49), the fields at
// (170, 110) and (145, 165), the agreement box at (70, 232), the button at
// (170, 292)) and picks the first sub-account once the chooser shows (its
// orange 添加小号 at (240, 47)) and its rows have come from the publisher
// (the first one's name, dark, at (45, 104)): a press before would land on
// an empty list (its first row at (120, 118)); `signedIn N`
// waits until the game heard its Nth sign-in.
#define SIGN_IN_ROADS_HELPERS                                                         \
  VOREL_APP_SCRIPT_WINDOWS                                                            \
  "signIn() {\n"                                                                      \
  "  shown 登录 && loginAtRest 60 || return 1\n"                                      \
  "  \"$x\" click 登录 70 49\n"                                                        \
  "  \"$x\" click 登录 170 49 || return 1\n"                                           \
  "  \"$x\" seen 登录 220 190 80 24 999999 12 12 30 || return 1\n"                     \
  "  \"$x\" click 登录 170 110; \"$x\" type 登录 player1\n"                             \
  "  \"$x\" click 登录 145 165; \"$x\" type 登录 demo123\n"                             \
  "  \"$x\" click 登录 70 232\n"                                                       \
  "  \"$x\" click 登录 170 292 || return 1\n"                                          \
  "  chooser\n"                                                                       \
  "}\n"                                                                               \
  "chooser() {\n"                                                                     \
  "  \"$x\" seen 登录 245 52 60 20 ff8800 40 300 60 || return 1\n"                     \
  "  \"$x\" seen 登录 40 100 50 20 000000 60 20 60 || return 1\n"                       \
  "  \"$x\" click 登录 120 118\n"                                                      \
  "}\n"                                                                               \
  "signedIn() {\n"                                                                    \
  "  for i in $(seq 900); do\n"                                                       \
  "    [ $(grep -c 'motions: signed in' \"$out/app.out\") -ge $1 ] && return 0\n"     \
  "    kill -0 $pid 2>/dev/null || return 1\n"                                        \
  "    sleep 0.1\n"                                                                   \
  "  done\n"                                                                          \
  "  return 1\n"                                                                      \
  "}\n"                                                                               \
  "logLine() {\n"                                                                     \
  "  for i in $(seq 900); do\n"                                                       \
  "    grep -q \"$1\" \"$out/app.err\" && return 0\n"                                  \
  "    sleep 0.1\n"                                                                   \
  "  done\n"                                                                          \
  "  return 1\n"                                                                      \
  "}\n"

class SignInRoadsInAWindow : public test::AppInAWindow {
 protected:
  void SetUp() override {
    test::AppInAWindow::SetUp();
    if (IsSkipped()) return;
    const std::string page = buttonsGame();
    ASSERT_FALSE(page.empty()) << "the game's page changed: no place for the buttons";
    bundleGame(page.c_str());
  }
  // Sign-ins the game heard.
  size_t signIns() const {
    size_t count = 0;
    for (size_t at = appOut.find("motions: signed in"); at != std::string::npos;
         at = appOut.find("motions: signed in", at + 1)) {
      ++count;
    }
    return count;
  }
  // Whether the floating button shows in the picture of the game's window
  // (its reddish ring at the right edge above the buttons).
  static bool floatingButtonShows(const test::Picture& picture, const ShownWindow& game) {
    test::Ink ring = test::inkIn(picture, game.x + kViewWidth - 60, game.y, 60, 190,
                                 [](uint32_t colour) { return ((colour >> 24) & 255) >= 90; });
    return ring.count > 20;
  }
};

// The player logs out in the user centre (its 退出登录 at (297, 526)), then
// closes the login window that comes back: the game's Log in opens it
// again, and the sign-in reaches the game.
const char* const kUserCentreLogout = VOREL_APP_SCRIPT_PROLOGUE SIGN_IN_ROADS_HELPERS R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
signIn || { echo "the first sign-in did not go through"; stop; exit 4; }
signedIn 1 || { echo "the game heard no sign-in"; stop; exit 5; }
gone 登录 || { stop; exit 6; }
drawn 20 || { stop; exit 6; }
"$x" click vorel 705 75 || { stop; exit 7; }
"$x" seen 用户中心 100 2 150 10 6036e7 24 1200 30 || { echo "no user centre"; stop; exit 8; }
"$x" click 用户中心 297 526 || { stop; exit 9; }
logLine 注销成功 || { echo "the logout was heard nowhere"; stop; exit 10; }
shown 登录 || { echo "no login window after the logout"; stop; exit 11; }
gone 用户中心 || { echo "the user centre stays"; stop; exit 12; }
loginAtRest 60 || { stop; exit 13; }
"$x" close 登录 || { stop; exit 14; }
gone 登录 || { echo "the login window stays"; stop; exit 15; }
"$x" seen vorel 300 120 100 40 102030 6 3000 60 || { echo "the game stays dimmed"; stop; exit 16; }
"$x" shot "$out/closed.png"
"$x" windows > "$out/closed.txt"
"$x" click vorel 120 240 || { stop; exit 17; }
said "motions: tap login" || { echo "the tap did not reach the game"; stop; exit 18; }
signIn || { echo "the game's login opened no login window"; stop; exit 19; }
signedIn 2 || { echo "the second sign-in did not reach the game"; stop; exit 20; }
"$x" close vorel || { stop; exit 21; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SignInRoadsInAWindow, AfterTheUserCentresLogoutAndTheLoginWindowClosedTheGamesLoginSignsInAgain) {
  play(kUserCentreLogout, {});
  EXPECT_EQ(signIns(), 2u);
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u) << appErrEnd();
  EXPECT_EQ(standIns.requestsTo("/api/login").size(), 2u);
  // With the login window closed the game shows bright again, without the
  // floating button of the account that logged out.
  const std::vector<ShownWindow> closed = test::readShownWindows(dir.file("out/closed.txt"));
  const ShownWindow* game = test::findShownWindow(closed, "vorel");
  ASSERT_NE(game, nullptr) << test::readFile(dir.file("out/closed.txt"));
  const test::Picture picture = shot("closed");
  ASSERT_FALSE(picture.empty());
  EXPECT_FALSE(floatingButtonShows(picture, *game)) << "the floating button of a logged-out account";
  EXPECT_TRUE(test::colorNear(picture.at(game->x + 360, game->y + 150), 0x102030FF, 6))
      << std::hex << picture.at(game->x + 360, game->y + 150) << ": the game stays dimmed";
}

// The game logs out itself: the logout is heard, the floating button goes,
// a top-up then tells the player to sign in (请先登录) and orders nothing, and
// the game's Log in opens the login window, whose sign-in reaches the game.
const char* const kGamesLogout = VOREL_APP_SCRIPT_PROLOGUE SIGN_IN_ROADS_HELPERS R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
signIn || { echo "the first sign-in did not go through"; stop; exit 4; }
signedIn 1 || { echo "the game heard no sign-in"; stop; exit 5; }
gone 登录 || { stop; exit 6; }
drawn 20 || { stop; exit 6; }
"$x" shot "$out/in.png"
"$x" click vorel 600 240 || { stop; exit 7; }
said "motions: tap logout" || { echo "the tap did not reach the game"; stop; exit 8; }
logLine 注销 || { echo "the logout was heard nowhere"; stop; exit 9; }
drawn 20 || { stop; exit 10; }
"$x" shot "$out/out.png"
"$x" windows > "$out/out.txt"
"$x" click vorel 360 240 || { stop; exit 11; }
shown 请先登录 || { echo "the top-up told nothing"; stop; exit 12; }
"$x" close 请先登录 || { stop; exit 13; }
gone 请先登录 || { stop; exit 14; }
"$x" click vorel 120 240 || { stop; exit 15; }
signIn || { echo "the game's login opened no login window"; stop; exit 16; }
signedIn 2 || { echo "the second sign-in did not reach the game"; stop; exit 17; }
"$x" close vorel || { stop; exit 18; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SignInRoadsInAWindow, AfterTheGamesLogoutATopUpAsksForASignInAndTheGamesLoginSignsInAgain) {
  play(kGamesLogout, {});
  EXPECT_NE(appErr.find("注销成功"), std::string::npos) << appErrEnd();
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u) << appErrEnd();
  EXPECT_TRUE(standIns.requestsTo("/api/quick/order").empty()) << "an order for a logged-out account";
  EXPECT_EQ(signIns(), 2u);
  const std::vector<ShownWindow> out = test::readShownWindows(dir.file("out/out.txt"));
  const ShownWindow* game = test::findShownWindow(out, "vorel");
  ASSERT_NE(game, nullptr) << test::readFile(dir.file("out/out.txt"));
  const test::Picture signedIn = shot("in"), loggedOut = shot("out");
  ASSERT_FALSE(signedIn.empty());
  ASSERT_FALSE(loggedOut.empty());
  EXPECT_TRUE(floatingButtonShows(signedIn, *game)) << "no floating button after the sign-in";
  EXPECT_FALSE(floatingButtonShows(loggedOut, *game)) << "the floating button stays after the logout";
}

// The operator backend drops the first login (as a backend that is down):
// the sign-in completes in the login window, and the player reads
// 登录失败了 with 取消 and 重试 (the alert, 135 x 81, holds 重试 in its
// right half at the bottom).
class SignInWithTheBackendDown : public SignInRoadsInAWindow {
 protected:
  void SetUp() override {
    SignInRoadsInAWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(downFirst.running());
    // The app talks to these stand-ins instead.
    for (size_t i = 0; i + 1 < app.size(); ++i) {
      if (app[i] == "--backend-url") app[i + 1] = downFirst.backendUrl();
      if (app[i] == "--publisher-host") app[i + 1] = downFirst.publisherHost();
    }
  }
  test::StandInsProcess downFirst{{"--drop-logins", "1"}};
};

// The player presses 重试 once the backend is back: the game signs in.
const char* const kRetried = VOREL_APP_SCRIPT_PROLOGUE SIGN_IN_ROADS_HELPERS R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
signIn || { echo "the sign-in did not go through"; stop; exit 4; }
shown 登录失败了 || { echo "the player was not told"; stop; exit 5; }
"$x" shot "$out/told.png"
"$x" click 登录失败了 100 62 || { stop; exit 6; }
signedIn 1 || { echo "the retry did not sign in"; stop; exit 7; }
gone 登录失败了 || { stop; exit 8; }
"$x" close vorel || { stop; exit 9; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SignInWithTheBackendDown, RetryingSignsInOnceTheBackendIsBack) {
  play(kRetried, {});
  EXPECT_EQ(signIns(), 1u);
  const std::vector<test::StandInRequest> logins = downFirst.requestsTo("/api/login");
  ASSERT_EQ(logins.size(), 2u) << "the retry sent no second login";
  EXPECT_EQ(logins[1].field("openid"), logins[0].field("openid"));
  EXPECT_EQ(downFirst.requestsTo("login/dologin").size(), 1u) << "the player had to sign in again";
}

// The player dismisses the alert (the window's close, its cancel): the
// game is not left signing in for good; its next Log in opens the login
// window (which signs the stored account in at once and offers its
// sub-accounts), and that sign-in reaches the game.
const char* const kDismissed = VOREL_APP_SCRIPT_PROLOGUE SIGN_IN_ROADS_HELPERS R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
signIn || { echo "the sign-in did not go through"; stop; exit 4; }
shown 登录失败了 || { echo "the player was not told"; stop; exit 5; }
"$x" close 登录失败了 || { stop; exit 6; }
gone 登录失败了 || { stop; exit 7; }
"$x" click vorel 120 240 || { stop; exit 8; }
said "motions: tap login" || { echo "the tap did not reach the game"; stop; exit 9; }
shown 登录 || { echo "the game's login opened no login window"; stop; exit 10; }
chooser || { echo "no sub-account chooser"; stop; exit 11; }
signedIn 1 || { echo "the game's login did not sign in"; stop; exit 12; }
"$x" close vorel || { stop; exit 13; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(SignInWithTheBackendDown, AfterTheAlertIsDismissedTheGamesNextLoginSignsIn) {
  play(kDismissed, {});
  EXPECT_EQ(signIns(), 1u);
  EXPECT_EQ(downFirst.requestsTo("/api/login").size(), 2u);
}

}  // namespace vorel::app_sign_in_roads_window
