// A page that drew its main canvas (2D or WebGL) and then leaves it alone
// costs no frames: the screen keeps its picture, and nothing is cleared and
// presented again until the canvas changes. Every presented frame is
// written to the frames folder, so the files count the presents.

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/pictures.h"

namespace vorel {
namespace {

using test::PageServer;

// Blue at load; green once, at the animation frame `changeAt` (0: never),
// on a 2D or a WebGL main canvas (the WebGL one does not keep its drawing
// buffer: a frame that draws nothing must still show the last picture).
std::string page(bool webgl, int changeAt) {
  const std::string paint =
      webgl ? "var gl = document.getElementById('screen').getContext('webgl');"
              "function paint(r, g, b) { gl.clearColor(r, g, b, 1); gl.clear(gl.COLOR_BUFFER_BIT); }"
            : "var g = document.getElementById('screen').getContext('2d');"
              "function paint(r, g2, b) {"
              "  g.fillStyle = 'rgb(' + [r * 255, g2 * 255, b * 255].join(',') + ')'; g.fillRect(0, 0, 64, 64);"
              "}";
  return R"(<!DOCTYPE html>
<html><body style="margin:0"><canvas id="screen" width="64" height="64"></canvas>
<script>)" + paint + R"(
paint(0x20 / 255, 0x40 / 255, 0xc0 / 255);
var frame = 0;
function step() {
  frame++;
  if (frame === )" + std::to_string(changeAt) + R"() {
    paint(0x20 / 255, 0xc0 / 255, 0x40 / 255);
    console.log('changed');
  }
  if (frame < 40) requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script></body></html>)";
}

size_t filesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

TEST(IdlePagePresents, AnUnchangedCanvasIsNotPresentedAgain) {
  struct Case {
    const char* name;
    bool webgl;
    int changeAt;
    uint32_t finalColour;
    size_t mostPresents;
    size_t fewestPresents;
  };
  // The first picture may take a frame or two to settle (the page's load,
  // its first animation frame); a change brings one more.
  const Case cases[] = {{"2D, idle", false, 0, 0x2040c0ff, 3, 1},
                        {"2D, one change", false, 20, 0x20c040ff, 4, 2},
                        {"WebGL, idle", true, 0, 0x2040c0ff, 3, 1},
                        {"WebGL, one change", true, 20, 0x20c040ff, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageServer pages(PageServer::Files{{"index.html", page(c.webgl, c.changeAt)}});
    test::TempDir dir;
    test::PlayerRun run = test::runPage(pages.entry(), dir, 60,
                                        {"--frames-dir", dir.file("frames"), "--screenshot", dir.file("last.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::linesStartingWith(run.out, "changed").size(), c.changeAt ? 1u : 0u) << run.out;
    const size_t presents = filesIn(dir.file("frames"));
    EXPECT_GE(presents, c.fewestPresents);
    EXPECT_LE(presents, c.mostPresents) << "an unchanged canvas was presented again";
    test::Picture last = test::readPicture(dir.file("last.png"));
    ASSERT_FALSE(last.empty());
    EXPECT_TRUE(test::colorNear(last.at(32, 32), c.finalColour)) << std::hex << last.at(32, 32);
  }
}

}  // namespace
}  // namespace vorel
