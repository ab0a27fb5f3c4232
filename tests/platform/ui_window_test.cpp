// Screens in real GTK windows: vorel-ui-gallery under a display of its own
// (xvfb-run), driven through its acts, its screenshots compared with
// reference images and probed where the acts show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class UiWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // WebKit's sandbox cannot start as root in a container; this process's
    // children only, never the application's default.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void SetUp() override {
    if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  }
  test::ProcessRun gallery(std::vector<std::string> args) {
    args.insert(args.begin(), VOREL_UI_GALLERY_PATH);
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  test::TempDir dir;
};

using test::colorNear;

TEST_F(UiWindowTest, ControlsShowTypedTextMaskedPasswordAndATappedCheckBox) {
  auto run = gallery({"--type", "name=alice", "--type", "password=secret", "--tap", "remember", "--tap", "tabs#1",
                      "--settle-ms", "300", "--screenshot", shot("controls")});
  EXPECT_NE(run.out.find("text-field name (20,50 335x36) \"alice\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("check-box remember (20,138 200x28) [x]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[Events]"), std::string::npos) << run.out;
  // The broken picture address left the placeholder, with a log line.
  EXPECT_NE(run.err.find("placeholder stays"), std::string::npos) << run.err;
  test::expectMatchesReference(shot("controls"), "ui_gallery_controls", 32, 0.02);
  test::Picture picture = test::readPicture(shot("controls"));
  const int bar = 44;
  EXPECT_TRUE(colorNear(picture.at(40, bar + 194), 0xFF8800FF)) << std::hex << picture.at(40, bar + 194);
  // The chosen tab is filled, the others white.
  EXPECT_TRUE(colorNear(picture.at(130, bar + 326), 0xFF8800FF)) << std::hex << picture.at(130, bar + 326);
  EXPECT_TRUE(colorNear(picture.at(30, bar + 326), 0xFFFFFFFF)) << std::hex << picture.at(30, bar + 326);
  // The placeholder's light fill, not an empty hole.
  EXPECT_TRUE(colorNear(picture.at(110, bar + 240), 0xE1E1E1FF)) << std::hex << picture.at(110, bar + 240);
}

TEST_F(UiWindowTest, SignInShowsAToastAtTwoThirdsOfTheScreen) {
  // A long toast: its fade is stretched alike, so a slow machine still
  // catches it whole.
  auto run = gallery({"--type", "name=alice", "--tap", "sign-in", "--toast-seconds", "60", "--settle-ms", "150",
                      "--screenshot", shot("toast")});
  test::Picture picture = test::readPicture(shot("toast"));
  ASSERT_FALSE(picture.empty());
  // The box is centred across, its top at two thirds of the free height
  // (a label line of about 19 points); inside its top padding it is black
  // before the fade.
  const int paddingY = (picture.height - 19 - 20) * 2 / 3 + 4;
  EXPECT_TRUE(colorNear(picture.at(picture.width / 2, paddingY), 0x000000FF, 100))
      << std::hex << picture.at(picture.width / 2, paddingY);
  const int middleY = paddingY + 16;
  EXPECT_TRUE(colorNear(picture.at(8, middleY), 0xFFFFFFFF)) << "the box is only as wide as its text";
}

TEST_F(UiWindowTest, AnAlertTakesItsEntryAndReportsThePressedButton) {
  gallery({"--page", "alert", "--settle-ms", "300", "--screenshot", shot("alert")});
  test::expectMatchesReference(shot("alert"), "ui_gallery_alert", 32, 0.02);
  auto run = gallery({"--page", "alert", "--press", "1=GIFT-42", "--settle-ms", "300", "--screenshot", shot("after")});
  EXPECT_NE(run.out.find("\"Redeemed GIFT-42\""), std::string::npos) << run.out;
  auto cancelled = gallery({"--page", "alert", "--press", "0", "--screenshot", shot("cancelled")});
  EXPECT_NE(cancelled.out.find("\"Cancelled\""), std::string::npos) << cancelled.out;
}

TEST_F(UiWindowTest, ListLoadsPagesUntilAllAreThere) {
  auto run = gallery({"--page", "list", "--tap", "list", "--tap", "list", "--settle-ms", "300",
                      "--screenshot", shot("list")});
  EXPECT_NE(run.out.find("rows=30 \"All loaded\""), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(UiWindowTest, WebPageLoadsWithHeadersTalksToTheAppAndCannotLeaveTheWeb) {
  std::string header;
  test::HttpTestServer server([&](const test::HttpTestRequest& request) {
    test::HttpTestReply reply;
    if (request.target == "/page.html") header = request.header("X-Vorel-Gallery");
    reply.header("Content-Type", "text/html");
    reply.body =
        "<html><body style='background:#e0f0ff'><h1>Hello page</h1><script>"
        "window.webkit.messageHandlers.gallery.postMessage({ready: true});"
        "setTimeout(function(){ location.href = 'weixin://pay?order=1'; }, 50);"
        "</script></body></html>";
    return reply;
  });
  auto run = gallery({"--page", "web", "--url", "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html",
                      "--settle-ms", "4000", "--screenshot", shot("web")});
  EXPECT_EQ(header, "1") << "the load carries the screen's headers";
  EXPECT_NE(run.out.find("page says {\"ready\":true}"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.err.find("refused to load weixin://pay?order=1"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("/page.html"), std::string::npos) << "the page stays: " << run.out;
  test::Picture picture = test::readPicture(shot("web"));
  EXPECT_TRUE(colorNear(picture.at(300, 400), 0xE0F0FFFF)) << std::hex << picture.at(300, 400);
}

}  // namespace
}  // namespace vorel
