// `--frames N` runs N frames of the game itself: a page whose script comes
// late (on a busy machine, or a slow server) still gets its frames. The
// server holds game.js until the page's inline script has seen more frames
// go by than the run asks for; game.js then counts the animation frames
// it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::PageServer;

const char* kLatePage = R"(<!DOCTYPE html>
<html><body>
<script>
var framesBeforeGame = 0;
(function waitForGame() {
  if (window.gameFrames !== undefined) return;
  if (++framesBeforeGame === 12) {
    var release = new XMLHttpRequest();
    release.open('GET', 'release');
    release.send();
  }
  requestAnimationFrame(waitForGame);
})();
</script>
<script src="game.js"></script>
</body></html>)";

const char* kGameScript = R"JS(
window.gameFrames = 0;
console.log('game after ' + (framesBeforeGame >= 12 ? 'the release' : 'no release'));
(function frame() {
  console.log('game frame ' + (++window.gameFrames));
  requestAnimationFrame(frame);
})();
)JS";

TEST(PageFrames, AScriptThatComesLateStillGetsTheAskedFrames) {
  test::TempDir dir;
  PageServer pages({{"index.html", kLatePage}, {"game.js", kGameScript}});
  pages.holdUntilReleased("game.js");
  test::PlayerRun run = test::runPage(pages.entry(), dir, 8);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::linesStartingWith(run.out, "game after "), std::vector<std::string>{"game after the release"})
      << run.out;
  // The first call runs as the script does; the frame loop's 8 frames
  // bring at least 8 more.
  std::vector<std::string> frames = test::linesStartingWith(run.out, "game frame ");
  ASSERT_GE(frames.size(), 9u) << run.out;
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], "game frame " + std::to_string(i + 1));
}

}  // namespace
}  // namespace vorel
