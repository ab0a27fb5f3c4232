// A page that drew once and then leaves its canvas alone is not presented
// again, yet its window keeps showing the picture: windows that cover part
// of it and go (vorel-x-passing-windows) leave the page's picture there
// again, as the screen shows it (vorel-x-input).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/player/player_process.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/support/x_input_program.h"

namespace vorel {
namespace {

// The window fills the tests' 1280 x 1024 screen, so the passing program's
// windows (one at the corner, others coming and going beside it) lie over
// it.
const char* const kCoverAndUncover = R"sh(
player="$1"; x="$2"; passing="$3"; out="$4"; shift 4
SDL_VIDEODRIVER=x11 "$player" "$@" > "$out/player.out" 2> "$out/player.err" &
pid=$!
stop() { kill -TERM $pid; wait $pid; }
"$x" seen vorel 10 10 20 20 2040c0 8 300 60 || { echo "the page's picture never showed"; stop; exit 3; }
"$passing" > "$out/passing.out" &
cover=$!
for i in $(seq 900); do
  grep -q going "$out/passing.out" && break
  sleep 0.1
done
grep -q going "$out/passing.out" || { echo "no windows passed"; kill $cover; stop; exit 4; }
kill $cover
wait $cover
"$x" seen vorel 10 10 20 20 2040c0 8 300 30 || { echo "the corner stayed as the window left it"; stop; exit 5; }
"$x" seen vorel 210 10 30 30 2040c0 8 700 30 || { echo "where windows passed stayed as they left it"; stop; exit 6; }
stop
echo "the player ended with $?"
)sh";

TEST(ExposedWindow, AnIdlePagesPictureShowsAgainWhereWindowsCoveredIt) {
  if (const std::string why = test::whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("out"));
  test::writeFile(dir.file("page/index.html"),
                  "<!DOCTYPE html><html><body style=\"margin:0\"><canvas id=\"c\" width=\"1280\" height=\"1024\">"
                  "</canvas><script>var g = document.getElementById('c').getContext('2d');"
                  "g.fillStyle = '#2040c0'; g.fillRect(0, 0, 1280, 1024);</script></body></html>");
  const test::ProcessRun run = test::runProcessInWindow(
      {"/bin/sh", "-c", kCoverAndUncover, "sh", test::playerPath(), test::xInputProgram(),
       test::passingWindowsProgram(), dir.file("out"), "--size", "1280x1024", dir.file("page/index.html")},
      dir.file("home"), 300);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err << test::readFile(dir.file("out/player.err"));
  EXPECT_NE(run.out.find("the player ended with 0"), std::string::npos)
      << run.out << test::readFile(dir.file("out/player.err"));
}

}  // namespace
}  // namespace vorel
