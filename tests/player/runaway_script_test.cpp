// A page whose script never returns: the engine stops the run after the
// script time limit and the game goes on; SIGTERM and SIGINT end the
// player also while a script holds the main thread.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

TEST(PlayerRunawayScript, TheTimeLimitStopsTheRunAndTheGameGoesOn) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"),
                  "<html><body><canvas id='c' width='32' height='32'></canvas><script>"
                  "var frames = 0;"
                  "function spin() { console.log('spinning'); while (true) {} }"
                  "setTimeout(spin, 50);"
                  "setTimeout(function () { console.log('alive after the runaway'); }, 100);"
                  "</script></body></html>");
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "32x32", "--frames", "30", "--console", dir.file("page")}, dir.file("home"), 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("spinning"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("alive after the runaway"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("script stopped: it ran longer than 10 s (option scriptTimeLimit) in #0 spin()"),
            std::string::npos)
      << run.err;
}

// Endless chains of promise reactions (each step runs after the one before
// returned, as an entry of its own): the limit stops the reactions a run
// queued as it stops any other run, two chains at once together, and the
// game's timers and frames go on.
TEST(PlayerRunawayScript, TheTimeLimitStopsEndlessChainsOfReactions) {
  test::TempDir dir;
  test::writeFile(
      dir.file("page/index.html"),
      "<html><body><script>"
      "function awaitForEver() { (async function () { for (;;) { await null; } })(); }"
      // The engine's own promise (an async function's), not the page's.
      "function thenForEver() {"
      "  var P = (async function () {})().constructor;"
      "  P.resolve().then(function step() { return P.resolve().then(step); });"
      "}"
      "setTimeout(function () { console.log('before the loops'); awaitForEver(); thenForEver(); }, 50);"
      "setTimeout(function () {"
      "  console.log('timer after the loops');"
      "  requestAnimationFrame(function () { console.log('frame after the loops'); });"
      "}, 100);"
      "</script></body></html>");
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "32x32", "--frames", "40", "--console", dir.file("page")}, dir.file("home"), 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t before = run.out.find("before the loops");
  const size_t timer = run.out.find("timer after the loops");
  const size_t frame = run.out.find("frame after the loops");
  ASSERT_NE(before, std::string::npos) << run.out;
  ASSERT_NE(timer, std::string::npos) << run.out;
  ASSERT_NE(frame, std::string::npos) << run.out;
  EXPECT_LT(before, timer);
  EXPECT_LT(timer, frame);
  EXPECT_NE(run.err.find("script stopped: it ran longer than 10 s (option scriptTimeLimit)"), std::string::npos)
      << run.err;
}

// The signal comes once the page's script is busy: the player ends with the
// signal's status after its grace period instead of running on; an idle
// player closes down and exits normally.
TEST(PlayerRunawayScript, TerminationSignalsEndABusyPlayer) {
  struct Case {
    const char* page;
    const char* signal;
    int status;
  };
  const Case cases[] = {
      {"setInterval(function () { console.log('ready'); while (true) {} }, 50);", "TERM", 128 + SIGTERM},
      {"setInterval(function () { console.log('ready'); while (true) {} }, 50);", "INT", 128 + SIGINT},
      {"setTimeout(function () { console.log('ready'); }, 50);", "TERM", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.signal);
    test::TempDir dir;
    test::writeFile(dir.file("page/index.html"),
                    std::string("<html><body><script>") + c.page + "</script></body></html>");
    // The shell starts the player, waits for the page's line and signals it.
    std::string script = "\"$0\" --headless --size 32x32 --console \"$1\" > \"$2\" 2>&1 & pid=$!\n"
                         "until grep -q ready \"$2\"; do sleep 0.1; done\n"
                         "kill -" + std::string(c.signal) + " $pid\n"
                         "wait $pid\n";
    test::ProcessRun run = test::runProcess(
        {"/bin/sh", "-c", script, test::playerPath(), dir.file("page"), dir.file("player.out")}, dir.file("home"), 60);
    EXPECT_EQ(run.exitCode, c.status) << test::readFile(dir.file("player.out"));
  }
}

}  // namespace
}  // namespace vorel
