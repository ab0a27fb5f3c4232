// Clicks in vorel-app's windows as a player makes them (vorel-x-input,
// real pointer events on the X display): what a click does shows in the
// window, whatever else is drawn over it at the time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_window_play.h"

namespace vorel::app_clicks_window {

using AppClicksInAWindow = test::AppInAWindow;

// The login window (340 x 400) holds its panel at (20, 30): the page
// buttons along its top (each 100 wide, 38 high), the page under them 40
// down. On the phone page the code button is at (180, 75), 100 x 40; on the
// password page "忘记密码?" is grey (#999999) at (200, 120), 80 x 24. The
// toast's box stands in the middle two thirds down the window, over the
// login button (orange).
//
// The player goes to the password page and back (a first click on a window
// just shown may go to the window itself), then asks for a code without a
// phone number: the toast "请检查手机号" shows (its dark box over the middle
// of the window; looked for from before the click, once the looker says it
// watches, and pictured as soon as seen, for it fades by the clock). While
// it shows, a click on the password page's button: the page comes.
const char* const kClickUnderAToast = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
loginAtRest 20 || { stop; exit 4; }
"$x" click 登录 70 49
"$x" click 登录 170 49 || { stop; exit 5; }
"$x" seen 登录 220 190 80 24 999999 12 12 20 || { echo "no password page"; stop; exit 6; }
"$x" click 登录 70 49 || { stop; exit 7; }
"$x" seen 登录 215 155 70 20 000000 80 30 20 || { echo "no phone page"; stop; exit 8; }
"$x" seen 登录 220 190 80 24 ffffff 8 1920 20 || { echo "the password page stays"; stop; exit 8; }
"$x" seen 登录 100 230 140 60 000000 100 800 20 "$out/toast.png" > "$out/looker.txt" &
looker=$!
watching "$out/looker.txt" || { echo "the looker never watched"; stop; exit 9; }
"$x" click 登录 250 165 || { stop; exit 9; }
wait $looker || { echo "no toast"; stop; exit 10; }
"$x" click 登录 170 49 || { stop; exit 11; }
"$x" windows > "$out/windows.txt"
"$x" seen 登录 220 190 80 24 999999 12 12 15 || echo "the password page did not come"
"$x" shot "$out/after.png"
"$x" close vorel || { stop; exit 12; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppClicksInAWindow, AClickWhileAToastShowsReachesWhatIsUnderIt) {
  bundleGame(test::kLoginAskingGame);
  play(kClickUnderAToast, {});
  const std::vector<test::ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  const test::ShownWindow* login = test::findShownWindow(shown, "登录");
  ASSERT_NE(login, nullptr) << test::readFile(dir.file("out/windows.txt"));
  // The toast's box, black fading to the page's white.
  auto dark = [](uint32_t c) { return (c >> 24) < 0xE0 && ((c >> 16) & 255) < 0xE0 && ((c >> 8) & 255) < 0xE0; };
  auto grey = [](uint32_t c) { return test::colorNear(c, 0x999999FF, 12); };
  // The toast showed as the player clicked.
  const test::Picture toast = shot("toast");
  ASSERT_FALSE(toast.empty());
  EXPECT_GT(test::inkIn(toast, login->x + 100, login->y + 230, 140, 60, dark).count, 1000);
  // The click reached the page button under it: the password page shows.
  const test::Picture after = shot("after");
  ASSERT_FALSE(after.empty());
  EXPECT_GT(test::inkIn(after, login->x + 220, login->y + 190, 80, 24, grey).count, 12)
      << "the click was lost under the toast";
}

// The user centre (375 x 667) opens on the Mine tab: its purple header
// (#6036E7) along the top, the 实名认证 row at (15, 411), 345 x 30, the
// balances' 代金券 button at (130, 188), 115 x 22. The real-name panel
// (300 x 310) lies at (37, 154) on a cover that dims the tab (the header
// then #4D2BB9); its 关闭 button at (52, 394), 127 x 44. A click where the
// 代金券 button lies under the cover (a blank spot of the panel) is the
// cover's: the bills screen does not come, and the panel's own 关闭 button
// then brings the Mine tab back, undimmed.
const char* const kClickUnderTheRealNameCover = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" seen 用户中心 100 2 150 10 6036e7 24 1200 30 || { echo "no Mine tab"; stop; exit 5; }
"$x" click 用户中心 37 642
"$x" click 用户中心 187 426 || { stop; exit 6; }
"$x" seen 用户中心 100 2 150 10 4d2bb9 16 1200 30 || { echo "no real-name panel"; stop; exit 7; }
"$x" click 用户中心 187 199 || { stop; exit 8; }
"$x" click 用户中心 116 416 || { stop; exit 9; }
"$x" seen 用户中心 100 2 150 10 6036e7 16 1200 30 && echo "the Mine tab came back" || echo "the Mine tab did not come back"
"$x" shot "$out/after.png"
"$x" close vorel || { stop; exit 10; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppClicksInAWindow, AClickOnTheRealNamePanelsCoverReachesNothingUnderIt) {
  bundleGame(test::kLoginAskingGame);
  const test::ProcessRun done =
      run(kClickUnderTheRealNameCover, {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1",
                                        "--set", "standIn.password=demo123"});
  ASSERT_EQ(done.exitCode, 0) << done.out << done.err << appErrEnd();
  EXPECT_NE(done.out.find("the application ended with 0"), std::string::npos) << done.out << appErrEnd();
  EXPECT_NE(done.out.find("the Mine tab came back"), std::string::npos) << done.out << appErrEnd();
  EXPECT_TRUE(standIns.requestsTo("Sdkhome/getdjqlog").empty()) << "the bills screen behind the cover loaded";
}

// The player signs in (the stand-in login), opens the user centre with
// the floating button (its Mine tab's purple header along the top; 我的
// first, for a first click on a window just shown may go to the window
// itself) and clicks 退出登录 (248, 513, 100 x 28 on the tab). The centre
// goes and the login comes back: the stand-in login signs in again, and
// the game hears of the new sign-in as of the first.
const char* const kLogoutAndBackIn = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" seen 用户中心 100 2 150 10 6036e7 24 1200 30 || { echo "no Mine tab"; stop; exit 5; }
"$x" click 用户中心 37 642
"$x" click 用户中心 298 527 || { stop; exit 6; }
signedIn=1
for i in $(seq 900); do
  signedIn=$(grep -c "motions: signed in" "$out/app.out")
  [ "$signedIn" -ge 2 ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
echo "signed in $signedIn times"
drawn 30 || echo "the game stopped drawing"
"$x" windows > "$out/windows.txt"
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppClicksInAWindow, LoggingOutInTheUserCentreBringsTheLoginBackAndTheGameHearsTheNextSignIn) {
  bundleGame(test::kLoginAskingGame);
  const test::ProcessRun done =
      run(kLogoutAndBackIn, {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1", "--set",
                             "standIn.password=demo123", "--log-level", "INFO"});
  ASSERT_EQ(done.exitCode, 0) << done.out << done.err << appErrEnd();
  EXPECT_NE(done.out.find("the application ended with 0"), std::string::npos) << done.out << appErrEnd();
  EXPECT_NE(done.out.find("signed in 2 times"), std::string::npos) << done.out << appErrEnd();
  // The account's logout was told to the publisher, and a second login
  // window opened.
  EXPECT_EQ(standIns.requestsTo("login/logout").size(), 1u) << appErrEnd();
  size_t windows = 0;
  for (size_t at = appErr.find("stand-in login window opened"); at != std::string::npos;
       at = appErr.find("stand-in login window opened", at + 1)) {
    ++windows;
  }
  EXPECT_EQ(windows, 2u) << appErrEnd();
  // The user centre went with the logout.
  const std::vector<test::ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  EXPECT_EQ(test::findShownWindow(shown, "用户中心"), nullptr) << test::readFile(dir.file("out/windows.txt"));
}

}  // namespace vorel::app_clicks_window
