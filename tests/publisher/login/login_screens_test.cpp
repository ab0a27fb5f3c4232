// The login window in real windows (vorel-login-probe under a display of
// its own) against the local stand-in: the three sign-in pages and the
// reset-password panel as the player sees them, compared with reference
// pictures and probed where the acts show; a quick registration whose
// picture the player keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/stand_ins_process.h"
#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class LoginScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(standIns.running());
  }
  test::ProcessRun probe(std::vector<std::string> args) {
    args.insert(args.begin(), {VOREL_LOGIN_PROBE_PATH, "--api-host", standIns.publisherHost()});
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  test::TempDir dir;
  test::StandInsProcess standIns;
};

TEST_F(LoginScreens, TheThreePagesAndTheResetPanel) {
  struct Case {
    const char* name;
    std::vector<std::string> acts;
    const char* expectInTree;
  } cases[] = {
      {"login_phone_page", {"--type", "phone.phoneF=13800138000"}, "\"13800138000\""},
      {"login_password_page", {"--tap", "pageBtn11", "--type", "pwd.nameF=player1", "--type", "pwd.pwdF=demo123",
                               "--tap", "pwd.protocolBtn"},
       "check-box pwd.protocolBtn"},
      {"login_register_page", {"--tap", "pageBtn12"}, "\"vo100003\""},
      {"login_reset_panel", {"--tap", "pageBtn11", "--tap", "pwd.forgetBtn", "--type", "forget.numF=13800138000"},
       "PasswordResetPanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.acts;
    args.insert(args.end(), {"--screenshot", shot(c.name)});
    auto run = probe(args);
    EXPECT_NE(run.out.find(c.expectInTree), std::string::npos) << run.out;
    // The password never shows in clear in the window's tree.
    EXPECT_EQ(run.out.find("demo123"), std::string::npos) << run.out;
    test::expectMatchesReference(shot(c.name), c.name, 32, 0.03);
  }
  // Each run opened a new window, which asked the server for a free name.
  EXPECT_EQ(standIns.requestsTo("login/oneRegister").size(), 4u);
}

// The reset-password panel opened from the password page covers the whole
// login panel: nothing of the companion-app strip (its orange button 310
// points down the panel, which lies at (20, 30), 300 x 340) shows under it.
TEST_F(LoginScreens, TheResetPanelCoversTheCompanionAppStrip) {
  probe({"--tap", "pageBtn11", "--tap", "pwd.forgetBtn", "--screenshot", shot("reset")});
  test::Picture reset = test::readPicture(shot("reset"));
  ASSERT_FALSE(reset.empty());
  auto orange = [](uint32_t c) { return test::colorNear(c, 0xFFA135FF, 40); };
  auto white = [](uint32_t c) { return test::colorNear(c, 0xFFFFFFFF, 8); };
  EXPECT_EQ(test::inkIn(reset, 20, 30 + 300, 300, 40, orange).count, 0) << "the strip shows under the panel";
  // The panel's own white there instead.
  EXPECT_GT(test::inkIn(reset, 20 + 20, 30 + 312, 260, 24, white).count, 260 * 24 * 9 / 10);
}

// The agreement row of a sign-in page: the check box's text and both links
// whole (no ellipsis, nothing of one under the other) inside the panel;
// once the chooser covers the panel nothing of the pages shows past it.
TEST_F(LoginScreens, AgreementLinksShowWholeAndNothingPeeksPastTheChooser) {
  probe({"--settle-ms", "300", "--screenshot", shot("phone")});
  probe({"--tap", "pageBtn11", "--type", "pwd.nameF=player1", "--type", "pwd.pwdF=demo123", "--tap",
         "pwd.protocolBtn", "--tap", "pwd.loginBtn", "--wait-for", "SubAccountChooser", "--settle-ms", "300", "--screenshot",
         shot("chooser")});
  // The panel lies at (20, 30), 300 x 340; the row 150 points into the
  // page under the 40-point bar of page buttons.
  const int panelX = 20, rowY = 30 + 40 + 150;
  auto linkBlue = [](uint32_t c) { return test::colorNear(c, 0x3377FFFF, 60); };
  auto dark = [](uint32_t c) { return ((c >> 24) & 0xFF) < 0x70 && ((c >> 16) & 0xFF) < 0x70; };
  struct Control {
    const char* name;
    int x, width;  // in the panel
    std::function<bool(uint32_t)> ink;
  } const controls[] = {{"check box", 4, 130, dark}, {"user agreement", 134, 82, linkBlue},
                        {"privacy agreement", 216, 82, linkBlue}};
  test::Picture phone = test::readPicture(shot("phone"));
  ASSERT_FALSE(phone.empty());
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    test::Ink ink = test::inkIn(phone, panelX + c.x, rowY, c.width, 24, c.ink);
    ASSERT_GT(ink.count, 40);
    EXPECT_GE(ink.lastGlyphHeight, 7) << "the title ends in an ellipsis";
  }
  // Nothing blue past the right edge of the panel.
  EXPECT_EQ(test::inkIn(phone, panelX + 300, 0, phone.width - panelX - 300, phone.height, linkBlue).count, 0);

  test::Picture chooser = test::readPicture(shot("chooser"));
  ASSERT_FALSE(chooser.empty());
  EXPECT_EQ(test::inkIn(chooser, 0, 0, chooser.width, chooser.height, linkBlue).count, 0) << "a link shows";
  // The quick-login button's orange, 310 points down the panel.
  auto orange = [](uint32_t c) { return test::colorNear(c, 0xFFA135FF, 40); };
  EXPECT_EQ(test::inkIn(chooser, 0, 30 + 300, chooser.width, chooser.height - 330, orange).count, 0)
      << "the quick-login button shows under the chooser";
}

// Return as a player presses it: in a page's first field it moves the
// typing to the second, in the last it only ends the typing (nothing is
// sent); the reset-password panel goes phone, password, code.
TEST_F(LoginScreens, ReturnMovesToTheNextFieldAndNeverSubmits) {
  auto run = probe({"--type", "phone.phoneF=13800138000", "--return", "phone.phoneF", "--return", "phone.codeF",
                    "--tap", "pageBtn11", "--type", "pwd.nameF=player1", "--type", "pwd.pwdF=demo123", "--tap",
                    "pwd.protocolBtn", "--return", "pwd.nameF", "--return", "pwd.pwdF", "--tap", "pageBtn12",
                    "--return", "random.nameF", "--tap", "pageBtn11", "--tap", "pwd.forgetBtn", "--return",
                    "forget.numF", "--return", "forget.pwdF", "--return", "forget.codeF", "--settle-ms", "100"});
  const char* expected[] = {
      "return in phone.phoneF: typing in phone.codeF\n", "return in phone.codeF: typing in nowhere\n",
      "return in pwd.nameF: typing in pwd.pwdF\n",       "return in pwd.pwdF: typing in nowhere\n",
      "return in random.nameF: typing in random.pwdF\n", "return in forget.numF: typing in forget.pwdF\n",
      "return in forget.pwdF: typing in forget.codeF\n", "return in forget.codeF: typing in nowhere\n",
  };
  for (const char* line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(standIns.requestsTo("login/dologin").size() + standIns.requestsTo("Login/telregister").size() +
                standIns.requestsTo("Sdkhome/forgetpassword").size(),
            0u)
      << "Return submitted a page";
  EXPECT_EQ(run.out.find("signed in"), std::string::npos) << run.out;
}

// "保存" after a quick registration: the window's own pixels go to the
// player's pictures folder as a PNG, the password in it as typed, and the
// window says so with a toast.
// The toast fades by the clock: the window is pictured as soon as "保存" is
// pressed (the acts before it settle: the page has come to rest when the
// account's picture is taken).
TEST_F(LoginScreens, QuickRegisterKeepsThePictureOfTheWindowAndSaysSo) {
  std::string player = dir.file("player");
  std::filesystem::create_directories(player);
  test::ProcessRun run = test::runProcessInWindow(
      {"/usr/bin/env", "HOME=" + player, "XDG_CONFIG_HOME=" + player + "/.config", VOREL_LOGIN_PROBE_PATH,
       "--api-host", standIns.publisherHost(), "--settle-ms", "300", "--tap", "pageBtn12", "--type",
       "random.pwdF=secret1", "--tap", "random.protocolBtn", "--tap", "random.loginBtn", "--press-alert", "1",
       "--capture", shot("registered")},
      dir.file("home"), 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(standIns.requestsTo("login/register").size(), 1u) << run.err;

  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(player + "/Pictures", ec)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u) << run.err;
  EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".png");
  test::Picture saved = test::readPicture(files[0]);
  test::Picture shown = test::readPicture(shot("registered"));
  ASSERT_FALSE(saved.empty()) << "not a PNG: " << files[0];
  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(saved.width, shown.width);
  ASSERT_EQ(saved.height, shown.height);

  // The window's pixels, not a blank: many colours, and the page as shown.
  std::set<uint32_t> colours;
  for (int y = 0; y < saved.height; y += 2)
    for (int x = 0; x < saved.width; x += 2) colours.insert(saved.at(x, y));
  EXPECT_GT(colours.size(), 20u);
  test::PictureDiff diff = test::comparePictures(saved, shown, 40);
  EXPECT_LT(diff.differingShare, 0.2) << "the saved picture is not the window";

  // The password field (40, 145, 210 x 40 in the window): the picture
  // shows the password as typed, the window (and the picture's own copy
  // masked) as dots. Letters reach higher and lower than dots.
  constexpr int kFieldX = 40, kFieldY = 145, kFieldW = 210, kFieldH = 40;
  auto inkRows = [&](const test::Picture& picture) {
    int first = kFieldH, last = -1;
    for (int y = 0; y < kFieldH; ++y) {
      for (int x = 0; x < kFieldW; ++x) {
        uint32_t c = picture.at(kFieldX + x, kFieldY + y);
        if (((c >> 24) & 0xFF) + ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) < 3 * 0x70) {
          first = std::min(first, y);
          last = std::max(last, y);
        }
      }
    }
    return last - first + 1;
  };
  const int clearRows = inkRows(saved), maskedRows = inkRows(shown);
  EXPECT_GT(maskedRows, 0) << "no dots in the window's password field";
  EXPECT_GT(clearRows, maskedRows + 2) << "the saved picture shows the password masked";

  // What else changed since the picture was taken is the toast: a dark box
  // drawn over the light window, in one band of rows (the save question
  // was not in the picture, nor anything it left behind).
  long changed = 0, darker = 0;
  int top = saved.height, bottom = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (x >= kFieldX && x < kFieldX + kFieldW && y >= kFieldY && y < kFieldY + kFieldH) continue;
      uint32_t a = saved.at(x, y), b = shown.at(x, y);
      int la = ((a >> 24) & 0xFF) + ((a >> 16) & 0xFF) + ((a >> 8) & 0xFF);
      int lb = ((b >> 24) & 0xFF) + ((b >> 16) & 0xFF) + ((b >> 8) & 0xFF);
      if (std::abs(la - lb) < 90) continue;
      ++changed;
      if (lb < la) ++darker;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(changed, 1000) << "no toast over the window";
  EXPECT_GT(darker, changed * 2 / 3);
  EXPECT_LT(bottom - top, 60) << "more than the toast differs, rows " << top << " to " << bottom;
}

}  // namespace
}  // namespace vorel
