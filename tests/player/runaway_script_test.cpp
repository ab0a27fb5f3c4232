// A page whose script never returns: the engine stops the run after the
// script time limit and the game goes on; SIGTERM and SIGINT end the
// player also while a script holds the main thread.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// A page stuck in a loop: a plain one in one run, or endless chains of
// promise reactions (each step runs after the one before returned, as an
// entry of its own; two at once). The limit stops it as it stops any run,
// the reactions a run queued taken together, and the game's timers and
// frames go on: the lines come in their order and the player ends well.
TEST(PlayerRunawayScript, TheTimeLimitStopsTheLoopAndTheGameGoesOn) {
  struct Case {
    const char* script;
    std::vector<const char*> lines;  // in this order on the console
    const char* stop;                // the log line's start
  };
  const Case cases[] = {
      {"function spin() { console.log('spinning'); while (true) {} }"
       "setTimeout(spin, 50);"
       "setTimeout(function () { console.log('alive after the runaway'); }, 100);",
       {"spinning", "alive after the runaway"},
       "script stopped: it ran longer than 10 s (option scriptTimeLimit) in #0 spin()"},
      {"function awaitForEver() { (async function () { for (;;) { await null; } })(); }"
       // The engine's own promise (an async function's), not the page's.
       "function thenForEver() {"
       "  var P = (async function () {})().constructor;"
       "  P.resolve().then(function step() { return P.resolve().then(step); });"
       "}"
       "setTimeout(function () { console.log('before the loops'); awaitForEver(); thenForEver(); }, 50);"
       "setTimeout(function () {"
       "  console.log('timer after the loops');"
       "  requestAnimationFrame(function () { console.log('frame after the loops'); });"
       "}, 100);",
       {"before the loops", "timer after the loops", "frame after the loops"},
       "script stopped: it ran longer than 10 s (option scriptTimeLimit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    test::TempDir dir;
    test::writeFile(dir.file("page/index.html"), std::string("<html><body><canvas id='c' width='32' height='32'>"
                                                             "</canvas><script>") +
                                                     c.script + "</script></body></html>");
    test::PlayerRun run = test::runPlayer(
        {"--headless", "--size", "32x32", "--frames", "40", "--console", dir.file("page")}, dir.file("home"), 300);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t from = 0;
    for (const char* line : c.lines) {
      const size_t at = run.out.find(line, from);
      ASSERT_NE(at, std::string::npos) << line << " (in this order):\n" << run.out;
      from = at;
    }
    EXPECT_NE(run.err.find(c.stop), std::string::npos) << run.err;
  }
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
