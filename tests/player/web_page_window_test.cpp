// A web page in a window over a game running in its own window (xvfb-run):
// the web engine's own GL use in the process must leave the game's GL
// display alone, so the game keeps drawing before, while and after the
// page shows, nothing logs an EGL failure, and the page itself is drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Each frame paints the whole canvas in a colour of its own, so two
// frames of different moments differ.
const char* const kGame =
    "<html><body><canvas id=\"stage\" width=\"160\" height=\"120\"></canvas><script>"
    "var ctx = document.getElementById('stage').getContext('2d'); var n = 0;"
    "function draw() { n++;"
    "  ctx.fillStyle = 'rgb(' + (n * 7 % 256) + ',' + (Math.floor(n / 37) * 53 % 256) + ',90)';"
    "  ctx.fillRect(0, 0, 160, 120); requestAnimationFrame(draw); }"
    "requestAnimationFrame(draw);"
    "</script></body></html>";

const char* const kWebPage =
    "<html><body style=\"margin:0;background:#1565C0;color:white\"><h1>Service</h1></body></html>";

int countNear(const test::Picture& picture, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) n += test::colorNear(picture.at(x, y), colour, 24);
  return n;
}

TEST(WebPageWindow, TheGameKeepsDrawingWhileAndAfterAWebPageShowsAndThePageIsDrawn) {
  if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  // The container refuses the web engine's sandbox; the tests' own process
  // only (the child inherits it).
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  test::TempDir dir;
  test::writeFile(dir.file("game/index.html"), kGame);
  test::HttpTestServer server([](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.body = kWebPage;
    return reply;
  });
  test::ProcessRun run = test::runProcessInWindow(
      {VOREL_WEB_PAGE_PROBE_PATH, dir.file("game"), server.url("/service"), dir.file("shot")}, dir.file("home"), 180);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("EGL_BAD"), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("eglMakeCurrent failed"), std::string::npos) << run.err.substr(0, 2000);

  EXPECT_NE(run.out.find("page: loaded " + server.url("/service")), std::string::npos) << run.out;
  // Frames in every phase: "before: N frames" ...
  for (const char* phase : {"before", "open", "after"}) {
    size_t at = run.out.find(std::string(phase) + ": ");
    ASSERT_NE(at, std::string::npos) << run.out;
    int frames = atoi(run.out.c_str() + at + strlen(phase) + 2);
    EXPECT_GE(frames, 20) << phase << "\n" << run.out;
  }
  test::Picture before = test::readPicture(dir.file("shot-before.png"));
  test::Picture open = test::readPicture(dir.file("shot-open.png"));
  test::Picture after = test::readPicture(dir.file("shot-after.png"));
  ASSERT_FALSE(before.empty() || open.empty() || after.empty());
  EXPECT_NE(before.at(80, 60), open.at(80, 60));
  EXPECT_NE(open.at(80, 60), after.at(80, 60));

  // The page's blue fills most of its window.
  test::Picture page = test::readPicture(dir.file("shot-page.png"));
  ASSERT_FALSE(page.empty());
  EXPECT_GT(countNear(page, 0x1565C0FF), page.width * page.height / 2);
}

}  // namespace
}  // namespace vorel
