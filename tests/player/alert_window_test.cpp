// A game page's alerts in real windows (xvfb-run): each shows as a GTK
// dialog with its message and its Cancel button, one at a time, the next
// when one is pressed; the first dialog's screenshot is compared with its
// reference.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

TEST(AlertWindow, APagesAlertsShowAsDialogsOneAtATime) {
  if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  test::TempDir dir;
  test::writeFile(dir.file("game/index.html"),
                  "<html><body><canvas id=\"stage\"></canvas><script>"
                  "alert('Hello from the game'); alert('Second');"
                  "</script></body></html>");
  test::ProcessRun run =
      test::runProcessInWindow({VOREL_ALERT_PROBE_PATH, dir.file("game"), dir.file("alert")}, dir.file("home"), 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "alert 1: Hello from the game\nalert 2: Second\n");
  test::Picture picture = test::readPicture(dir.file("alert1.png"));
  ASSERT_FALSE(picture.empty());
  // A light dialog with dark text on it.
  int dark = 0, light = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t p = picture.at(x, y);
      int sum = int(p >> 24) + int((p >> 16) & 255) + int((p >> 8) & 255);
      dark += sum < 330;
      light += sum > 600;
    }
  EXPECT_GT(light, picture.width * picture.height / 2);
  EXPECT_GT(dark, 20);
  test::expectMatchesReference(dir.file("alert1.png"), "script_alert_dialog", 32, 0.03);
}

}  // namespace
}  // namespace vorel
