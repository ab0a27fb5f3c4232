// A game that makes hundreds of WebGL buffers and canvases a frame, each
// given a property named for it alone, and is ended while they (and the
// wrappers of those it dropped, not yet collected) are still there: at the
// run's last frame, or by SIGTERM. The player tears its script engine down
// with all of them bound and exits 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::PageServer;

const char* kPage = R"(<!DOCTYPE html>
<html><body><canvas id="screen" width="64" height="64"></canvas>
<script>
var gl = document.getElementById('screen').getContext('webgl');
var kept = [];
var frame = 0;
function step() {
  frame++;
  var made = [];
  for (var i = 0; i < 300; i++) {
    var buffer = gl.createBuffer();
    buffer['buffer_' + frame + '_' + i] = i;
    var canvas = document.createElement('canvas');
    canvas['canvas_' + frame + '_' + i] = i;
    made.push(buffer, canvas);
  }
  // Every other frame's objects are dropped, the rest kept to the end.
  if (frame % 2) kept.push(made);
  gl.clearColor(frame % 2, 0, 1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  console.log('frame ' + frame);
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script></body></html>)";

TEST(QuitWithLiveObjects, EndsAtItsLastFrameAndBySignalExitingZero) {
  PageServer pages(PageServer::Files{{"index.html", kPage}});
  struct Case {
    const char* name;
    bool bySignal;
  };
  const Case cases[] = {{"last frame", false}, {"SIGTERM", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::PlayerRun run;
    if (c.bySignal) {
      test::PlayerRunToLine ended = test::runPlayerUntilLine(
          {"--headless", "--size", "64x64", "--console", "--ticks-file", dir.file("ticks"), pages.entry()},
          dir.file("home"), "frame 40", dir.file("ticks"));
      ASSERT_TRUE(ended.sawLine) << ended.run.out << ended.run.err;
      run = ended.run;
    } else {
      run = test::runPage(pages.entry(), dir, 40);
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // It ran its frames, with the objects of each.
    EXPECT_FALSE(test::linesStartingWith(run.out, "frame 30").empty()) << run.out;
  }
}

}  // namespace
}  // namespace vorel
