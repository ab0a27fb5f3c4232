// The login window in real windows (vorel-login-probe under a display of
// its own) against the local stand-in: the three sign-in pages and the
// reset-password panel as the player sees them, compared with reference
// pictures and probed where the acts show.

#include <gtest/gtest.h>

#include <cstdlib>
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
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 120);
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
       "PVSuForgetView"},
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

}  // namespace
}  // namespace vorel
