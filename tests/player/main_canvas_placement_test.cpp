// Where the main canvas lands on the view: pages whose canvas size, markup
// style or script style differ from the view run in vorel-player, 2D and
// WebGL, direct and through the GL batch. The picture, the canvas's
// getBoundingClientRect and a replayed tap must agree: the page draws its
// top-left quarter red and the rest green, maps the tap through its
// bounding rectangle into canvas pixels and draws a blue square there; the
// test reads the corners of the expected box, a point outside it and the
// tapped point back from the screenshot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

constexpr int kViewWidth = 240, kViewHeight = 160;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kBlue = 0x0000FFFFu;

// The page's drawing for either kind of context: `paint(x, y, w, h, rgb)`
// fills a rectangle given in canvas pixels from the top-left corner.
const char* kPageScript = R"JS(
var canvas = document.getElementById('c');
SCRIPT_STYLE
var kind = 'KIND';
var paint;
if (kind === '2d') {
  var ctx = canvas.getContext('2d');
  paint = function (x, y, w, h, rgb) { ctx.fillStyle = rgb; ctx.fillRect(x, y, w, h); };
} else {
  var gl = canvas.getContext('webgl');
  gl.enable(gl.SCISSOR_TEST);
  paint = function (x, y, w, h, rgb) {
    gl.scissor(x, canvas.height - y - h, w, h);
    var c = rgb === 'red' ? [1, 0, 0] : rgb === 'lime' ? [0, 1, 0] : [0, 0, 1];
    gl.clearColor(c[0], c[1], c[2], 1); gl.clear(gl.COLOR_BUFFER_BIT);
  };
}
var r = canvas.getBoundingClientRect();
console.log('rect ' + [r.left, r.top, r.width, r.height].map(Math.round).join(','));
console.log('style [' + canvas.style.width + '] [' + canvas.style.height + ']');
var tap = null;
canvas.addEventListener('touchstart', function (e) {
  var t = e.touches[0], b = canvas.getBoundingClientRect();
  tap = { x: (t.clientX - b.left) * canvas.width / b.width, y: (t.clientY - b.top) * canvas.height / b.height };
  console.log('tap at ' + Math.round(tap.x) + ',' + Math.round(tap.y));
});
function frame() {
  var w = canvas.width, h = canvas.height;
  paint(0, 0, w, h, 'lime');
  paint(0, 0, Math.floor(w / 2), Math.floor(h / 2), 'red');
  if (tap) {
    var s = Math.max(2, Math.floor(w / 8));
    paint(Math.round(tap.x - s / 2), Math.round(tap.y - s / 2), s, s, 'blue');
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)JS";

struct Placement {
  const char* name;
  const char* canvas;       // the markup's canvas element
  const char* scriptStyle;  // style the script sets before drawing
  int x, y, width, height;  // where the canvas must land, in view points
  const char* style;        // what style.width and style.height read
};

const Placement kPlacements[] = {
    {"the default 300x150 canvas, no style", "<canvas id=\"c\"></canvas>", "", 0, 0, 240, 160, "[] []"},
    {"a smaller canvas sized in the markup, no style", "<canvas id=\"c\" width=\"120\" height=\"80\"></canvas>", "",
     0, 0, 240, 160, "[] []"},
    {"a markup style width only: the height keeps the aspect",
     "<canvas id=\"c\" width=\"120\" height=\"60\" style=\"width:160px\"></canvas>", "", 0, 0, 160, 80,
     "[160px] []"},
    {"a markup style box placed off the top-left corner",
     "<canvas id=\"c\" width=\"60\" height=\"50\" "
     "style=\"position: absolute; left: 40px; top: 20px; width: 120px; height: 100px\"></canvas>",
     "", 40, 20, 120, 100, "[120px] [100px]"},
    {"a markup style in percentages", "<canvas id=\"c\" width=\"120\" height=\"80\" style=\"width:100%;height:100%\">",
     "", 0, 0, 240, 160, "[100%] [100%]"},
    {"a style the script sets",
     "<canvas id=\"c\" width=\"100\" height=\"50\"></canvas>",
     "canvas.style.left = '30px'; canvas.style.top = '50px'; canvas.style.width = '200px';"
     " canvas.style.height = '100px';",
     30, 50, 200, 100, "[200px] [100px]"},
};

std::string pageFor(const Placement& p, const std::string& kind) {
  std::string script = kPageScript;
  script.replace(script.find("SCRIPT_STYLE"), 12, p.scriptStyle);
  script.replace(script.find("KIND"), 4, kind);
  return std::string("<html><body>") + p.canvas + "<script>" + script + "</script></body></html>";
}

TEST(MainCanvasPlacement, PictureBoundingRectAndTapsAgreeOnBothRoads) {
  for (const Placement& p : kPlacements) {
    for (const char* kind : {"2d", "webgl"}) {
      for (bool batched : {false, true}) {
        SCOPED_TRACE(std::string(p.name) + ", " + kind + (batched ? ", with --gl-batch" : ", direct"));
        test::TempDir dir;
        test::writeFile(dir.file("page/index.html"), pageFor(p, kind));
        // A tap three quarters of the way into the box lands three quarters
        // of the way into the canvas.
        int tapX = p.x + p.width * 3 / 4, tapY = p.y + p.height * 3 / 4;
        test::writeFile(dir.file("touches.txt"), "f4 down 0 " + std::to_string(tapX) + " " +
                                                     std::to_string(tapY) + "\nf5 up 0 " + std::to_string(tapX) +
                                                     " " + std::to_string(tapY) + "\n");
        const std::string shot = dir.file("shot.png");
        std::vector<std::string> args = {"--headless", "--size",
                                         std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight),
                                         "--frames", "12", "--console", "--screenshot", shot,
                                         "--touches", dir.file("touches.txt")};
        if (batched) args.push_back("--gl-batch");
        args.push_back(dir.file("page"));
        test::PlayerRun run = test::runPlayer(args, dir.file("home"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string rect = "rect " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                                 std::to_string(p.width) + "," + std::to_string(p.height);
        EXPECT_NE(run.out.find(rect), std::string::npos) << rect << "\n" << run.out;
        EXPECT_NE(run.out.find(std::string("style ") + p.style), std::string::npos) << p.style << "\n" << run.out;
        test::Picture picture = test::readPicture(shot);
        ASSERT_FALSE(picture.empty());
        const int l = p.x + 2, t = p.y + 2, r = p.x + p.width - 3, b = p.y + p.height - 3;
        EXPECT_EQ(picture.at(l, t), kRed) << "top-left";
        EXPECT_EQ(picture.at(r, t), kGreen) << "top-right";
        EXPECT_EQ(picture.at(l, b), kGreen) << "bottom-left";
        EXPECT_EQ(picture.at(r, b), kGreen) << "bottom-right";
        EXPECT_EQ(picture.at(tapX, tapY), kBlue) << "the tapped point";
        // Beyond the box's right and lower edges the canvas does not draw.
        for (auto [x, y] : {std::pair{p.x + p.width + 2, p.y + 2}, {p.x + 2, p.y + p.height + 2}}) {
          if (x >= kViewWidth || y >= kViewHeight) continue;
          uint32_t outside = picture.at(x, y);
          EXPECT_TRUE(outside != kRed && outside != kGreen && outside != kBlue)
              << "outside at " << x << "," << y << ": " << std::hex << outside;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorel
