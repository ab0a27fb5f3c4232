// Pages pushed in vorel-app's windows, as a player meets them (vorel-x-input,
// real pointer clicks on the X display): a page with a navigation bar takes
// its room inside the window, which keeps its size, so what stays in the
// window (the user centre's tab bar) stays where the player clicks it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_window_play.h"

namespace vorel::app_pages_window {

using test::ShownWindow;

class AppPagesInAWindow : public test::AppInAWindow {
 protected:
  void SetUp() override {
    AppInAWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bundleGame(test::kLoginAskingGame);
  }
  // The window of that name as `vorel-x-input windows` listed it into
  // out/FILE.txt.
  ShownWindow listed(const std::string& file, const std::string& name) {
    const std::string text = test::readFile(dir.file("out/" + file + ".txt"));
    const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/" + file + ".txt"));
    const ShownWindow* window = test::findShownWindow(shown, name);
    EXPECT_NE(window, nullptr) << file << ": " << text;
    return window ? *window : ShownWindow{};
  }
  // Plays the script as play() does; what the script said.
  std::string said(const char* script, std::vector<std::string> extra) {
    const test::ProcessRun done = run(script, std::move(extra));
    EXPECT_EQ(done.exitCode, 0) << done.out << done.err << appErrEnd();
    EXPECT_NE(done.out.find("the application ended with 0"), std::string::npos) << done.out << appErrEnd();
    return done.out;
  }
};

// The user centre (375 x 667) opens on the Mine tab, its purple header at
// the top and the tab bar along the bottom (49 high, five items 75 wide:
// 福利 the second, 任务 the third). The player clicks 我的 (a first click
// on a window just shown may go to the window itself), then 福利: its page comes
// under the navigation bar (white where the header was); then 任务, at the
// same place of the bar: the task tab shows, its item chosen in the bar
// (its title blue, #4988FD).
const char* const kTabClicker = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" seen 用户中心 100 2 150 10 6036e7 24 1200 30 || { echo "no Mine tab"; stop; exit 5; }
"$x" windows > "$out/mine.txt"
"$x" click 用户中心 37 642
"$x" click 用户中心 112 642 || { stop; exit 6; }
"$x" seen 用户中心 250 2 100 10 ffffff 8 900 20 || echo "no welfare tab"
"$x" windows > "$out/welfare.txt"
"$x" click 用户中心 187 642 || { stop; exit 7; }
"$x" seen 用户中心 160 636 55 30 4988fd 60 15 20 "$out/task.png" && echo "the task tab shows" || echo "no task tab"
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppPagesInAWindow, TheUserCentreKeepsItsSizeAndItsTabBarTakesClicksAfterAnotherTab) {
  const std::string done = said(kTabClicker, {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1", "--set",
                                              "standIn.password=demo123"});
  const ShownWindow mine = listed("mine", "用户中心"), welfare = listed("welfare", "用户中心");
  EXPECT_EQ(mine.width, 375);
  EXPECT_EQ(mine.height, 667);
  EXPECT_EQ(welfare.width, mine.width);
  EXPECT_EQ(welfare.height, mine.height) << "the window grew with the navigation bar";
  EXPECT_EQ(welfare.y, mine.y);
  // What the application said around the clicks tells a lost click from a
  // slow page.
  EXPECT_EQ(done.find("no welfare tab"), std::string::npos)
      << done << appOut << appErrEnd();
  EXPECT_NE(done.find("the task tab shows"), std::string::npos) << "the click on 任务 was lost: " << done;
}

// The login window (340 x 400) holds its panel at (20, 30), the phone page
// under the page buttons 40 down: its agreement links, blue (#3377FF),
// at (154, 220) and (236, 220), each 82 x 24. A click on one pushes the
// agreement's page with its title in the navigation bar (dark in the
// middle of the bar); the bar's back button (6, 7, 36 x 30) brings the
// login page back, its links blue again.
const char* const kAgreementReader = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
loginAtRest 20 || { stop; exit 4; }
"$x" windows > "$out/login.txt"
"$x" click 登录 70 49
for link in user:195 privacy:277; do
  name=${link%%:*}
  "$x" seen 登录 154 224 164 16 3377ff 40 30 20 || { echo "no links before the $name agreement"; stop; exit 5; }
  "$x" click 登录 ${link##*:} 232 || { stop; exit 6; }
  "$x" seen 登录 120 8 100 28 000000 80 40 20 "$out/$name.png" || echo "no $name agreement"
  "$x" windows > "$out/$name.txt"
  "$x" click 登录 24 22 || { stop; exit 7; }
  "$x" seen 登录 154 224 164 16 3377ff 40 30 20 && echo "back from the $name agreement" || echo "no way back from the $name agreement"
  "$x" windows > "$out/$name-back.txt"
done
"$x" close vorel || { stop; exit 8; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppPagesInAWindow, TheLoginWindowKeepsItsSizeOnTheAgreementPagesAndTheirBackButtonWorks) {
  const std::string done = said(kAgreementReader, {});
  const ShownWindow login = listed("login", "登录");
  EXPECT_EQ(login.width, 340);
  EXPECT_EQ(login.height, 400);
  for (const std::string name : {"user", "privacy"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(done.find("no " + name + " agreement"), std::string::npos) << done;
    const ShownWindow page = listed(name, "登录"), back = listed(name + "-back", "登录");
    EXPECT_EQ(page.width, login.width);
    EXPECT_EQ(page.height, login.height) << "the window grew with the navigation bar";
    EXPECT_EQ(page.y, login.y);
    EXPECT_EQ(back.height, login.height);
    EXPECT_NE(done.find("back from the " + name + " agreement"), std::string::npos) << done;
  }
}

}  // namespace vorel::app_pages_window
