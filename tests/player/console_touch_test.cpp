// vorel-player --console and --touches end to end: every console line of
// the page on standard output and nothing of the runtime's own log there;
// replayed touches reaching the page, which redraws.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Runs the player program on small pages written to a temporary directory and judges it by its
// exit code, its captured output and, for touches, one screenshot pixel. Each test writes its page
// first, passes the page's folder as the entry, and checks the exit code before reading anything
// else from a run that had to succeed. Splitting the output into lines lets a console line be
// compared whole, so extra text on the same line counts as a mismatch.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Lines the page writes, in order, through each console method; then an
// image that does not exist (a runtime warning, not a console line).
const char* kConsolePage =
    "<html><body><script>"
    "console.log('first line');"
    "console.info('info', 2, {a: 1}.a);"
    "console.warn('a warning from the page');"
    "console.error('an error from the page');"
    "console.debug('debug line');"
    "console.log('中文 line');"
    "var img = new Image(); img.onerror = function () { console.log('image error seen'); };"
    "img.src = 'missing.png';"
    "</script></body></html>";

TEST(PlayerConsole, EveryConsoleLineOfThePageReachesStandardOutput) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kConsolePage);
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "20", "--console", dir.file("page")},
      dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {"first line", "info 2 1", "a warning from the page",
                                             "an error from the page", "debug line", "中文 line"};
  std::vector<std::string> lines = linesOf(run.out);
  // Counts the expected lines matched so far, which makes this an in-order search that skips
  // unrelated lines. If "info 2 1" were missing, the count would stay at 1 and no later line could
  // match.
  size_t at = 0;
  for (const auto& line : lines) {
    // The bound is tested first because lines may follow the last match: once the count is 6,
    // expected[6] would lie past the end.
    if (at < expected.size() && line == expected[at]) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "standard output was:\n" << run.out;
  // Searched for anywhere in the output, since the image's error handler runs later than the
  // script and its place among the lines is not part of the check.
  EXPECT_NE(run.out.find("image error seen"), std::string::npos) << run.out;
  // The runtime's own lines stay on standard error.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("WARNING:"), std::string::npos) << line;
    EXPECT_EQ(line.find("VorelRuntimeVersion"), std::string::npos) << line;
  }
}

TEST(PlayerConsole, WithoutTheOptionStandardOutputStaysEmpty) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kConsolePage);
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "5", dir.file("page")}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The page is the same one that logs at once while loading, so empty output comes from the
  // absent --console and not from a silent page.
  EXPECT_EQ(run.out, "");
}

TEST(PlayerConsole, BadArgumentsAreRefusedWithAMessage) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first four cases lack an entry too, yet each expects its own option's message, so a bad
  // option has to be reported ahead of the missing entry.
  const Case cases[] = {
      {{"--size", "12x"}, "--size wants"},
      {{"--frames", "many"}, "--frames wants"},
      {{"--log-level", "LOUD"}, "unknown log level"},
      {{"--touches"}, "needs a value"},
      {{}, "no entry"},
  };
  for (const Case& c : cases) {
    test::PlayerRun run = test::runPlayer(c.args, dir.file("home"), 30);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A 2D page that is red until a touch begins, then green where it logs the
// touch's position.
const char* kTouchPage =
    "<html><body><script>"
    "var c = document.createElement('canvas'); c.width = 80; c.height = 60;"
    "document.body.appendChild(c);"
    "var g = c.getContext('2d'); var touched = false;"
    "c.addEventListener('touchstart', function (e) {"
    "  touched = true; var t = e.touches[0];"
    "  console.log('touch at ' + Math.round(t.clientX) + ',' + Math.round(t.clientY));"
    "});"
    "function frame() { g.fillStyle = touched ? '#00ff00' : '#ff0000'; g.fillRect(0, 0, 80, 60);"
    "  requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

TEST(PlayerTouches, ReplayedTouchesReachThePage) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kTouchPage);
  struct Case {
    // Must be an empty string and not null, because the loop reads its first character to decide
    // whether to pass --touches.
    const char* replay;  // empty: no touches
    bool touched;
  };
  const Case cases[] = {
      {"", false},
      {"f10 down 0 30 20\nf12 up 0 30 20\n", true},
  };
  // Both runs share the directory, so the second overwrites shot.png. The untouched run goes first
  // and shows that red and silence are the page's state without a touch.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--size", "80x60", "--frames", "40",
                                     "--console", "--screenshot", dir.file("shot.png")};
    if (*c.replay) {
      test::writeFile(dir.file("touches.txt"), c.replay);
      args.push_back("--touches");
      args.push_back(dir.file("touches.txt"));
    }
    args.push_back(dir.file("page"));
    test::PlayerRun run = test::runPlayer(args, dir.file("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    test::Picture shot = test::readPicture(dir.file("shot.png"));
    ASSERT_FALSE(shot.empty());
    // The page's rectangle covers the whole 80x60 canvas, so the middle pixel shows the current
    // fill. Pixels read as 0xRRGGBBAA, making opaque green 0x00ff00ff.
    const uint32_t centre = shot.at(40, 30);
    if (c.touched) {
      // The view and the canvas are both 80x60, so the replayed 30 20 arrives unscaled as clientX
      // 30 and clientY 20.
      EXPECT_NE(run.out.find("touch at 30,20"), std::string::npos) << run.out;
      EXPECT_EQ(centre, 0x00ff00ffu) << std::hex << centre;
    } else {
      EXPECT_EQ(run.out.find("touch at"), std::string::npos) << run.out;
      EXPECT_EQ(centre, 0xff0000ffu) << std::hex << centre;
    }
  }
}

}  // namespace
}  // namespace vorel
