// A WebGL main canvas drawn straight onto the screen framebuffer owns only
// its box on the view: a page served on 127.0.0.1, with its canvas sized
// in the markup and placed by its style, clears it, clears it through a
// scissor box larger than the canvas, and draws through a viewport twice
// the canvas's size. The screenshot must show the page's colour inside the
// box and none of it around, and the script must read back the scissor it
// set; a canvas stretched over the view still reaches every edge.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::PageServer;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kBlue = 0x0000FFFFu;

const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin:0">
CANVAS
<script src="js/game.js"></script>
</body></html>)";

const char* kGameScript = R"JS(
var canvas = document.querySelector('#GameCanvas');
var gl = canvas.getContext('webgl');
var mode = 'MODE';
function shader(type, text) {
  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }'));
gl.linkProgram(program);
var quad = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, quad);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
var reported = false;
window.addEventListener('resize', function () { console.log('resized'); });
canvas.addEventListener('touchstart', function () { console.log('touched'); });
function frame() {
  var w = canvas.width, h = canvas.height;
  gl.viewport(0, 0, w, h);
  gl.disable(gl.SCISSOR_TEST);
  gl.clearColor(1, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  if (mode === 'scissor') {
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(-50, -50, 1000, 1000);
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
  } else if (mode === 'viewport') {
    gl.viewport(-w / 2, -h / 2, w * 2, h * 2);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, quad);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }
  if (!reported) {
    reported = true;
    console.log('state ' + gl.getParameter(gl.SCISSOR_TEST) + ' [' +
                Array.prototype.join.call(gl.getParameter(gl.SCISSOR_BOX), ',') + '] ' + gl.getError());
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)JS";

struct BoxCase {
  const char* name;
  const char* mode;
  const char* canvas;
  int x, y, width, height;  // the canvas's box on the 240x160 view
  uint32_t inside;
  const char* state;  // the scissor the script reads back
};

const char* kPlaced =
    "<canvas id=\"GameCanvas\" width=\"120\" height=\"80\" "
    "style=\"position:absolute;left:40px;top:30px;width:120px;height:80px\"></canvas>";
const char* kScaledDown = "<canvas id=\"GameCanvas\" width=\"240\" height=\"160\" style=\"width:120px\"></canvas>";
// 205x133 stretched over 240x160: the scale, in float, puts the far edges a
// hair short of the view's.
const char* kStretched = "<canvas id=\"GameCanvas\" width=\"205\" height=\"133\"></canvas>";

const BoxCase kCases[] = {
    {"a clear of a placed canvas", "clear", kPlaced, 40, 30, 120, 80, kRed, "state false [0,0,120,80] 0"},
    {"a clear through a scissor larger than the canvas", "scissor", kPlaced, 40, 30, 120, 80, kBlue,
     "state true [-50,-50,1000,1000] 0"},
    {"a draw through a viewport twice the canvas", "viewport", kPlaced, 40, 30, 120, 80, kGreen,
     "state false [0,0,120,80] 0"},
    {"a clear of a canvas shown at half its size", "clear", kScaledDown, 0, 0, 120, 80, kRed,
     "state false [0,0,240,160] 0"},
    {"a clear of a canvas stretched over the view", "clear", kStretched, 0, 0, 240, 160, kRed,
     "state false [0,0,205,133] 0"},
};

TEST(WebGLCanvasBox, ClearsAndDrawsStayInsideTheCanvasBox) {
  for (const BoxCase& c : kCases) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (batched ? ", with --gl-batch" : ", direct"));
      std::string page = kPage;
      page.replace(page.find("CANVAS"), 6, c.canvas);
      std::string script = kGameScript;
      script.replace(script.find("MODE"), 4, c.mode);
      PageServer pages({{"index.html", page}, {"js/game.js", script}});
      test::TempDir dir;
      const std::string shot = dir.file("shot.png");
      std::vector<std::string> extra = {"--size", "240x160", "--screenshot", shot};
      if (batched) extra.push_back("--gl-batch");
      test::PlayerRun run = test::runPage(pages.entry(), dir, 8, extra);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(test::linesStartingWith(run.out, "state "), std::vector<std::string>{c.state}) << run.out;
      test::Picture picture = test::readPicture(shot);
      ASSERT_EQ(picture.width, 240);
      ASSERT_EQ(picture.height, 160);
      const int l = c.x, t = c.y, r = c.x + c.width - 1, b = c.y + c.height - 1;
      for (auto [x, y] : {std::pair{l, t}, {r, t}, {l, b}, {r, b}, {(l + r) / 2, (t + b) / 2}})
        EXPECT_EQ(picture.at(x, y), c.inside) << "inside at " << x << "," << y;
      // Just past each edge of the box the view shows none of the page's
      // colours.
      for (auto [x, y] : {std::pair{l - 1, t}, {r + 1, t}, {l, t - 1}, {l, b + 1}, {r + 1, b + 1}, {0, 0},
                          {239, 159}}) {
        if (x < 0 || y < 0 || x >= 240 || y >= 160 || (x >= l && x <= r && y >= t && y <= b)) continue;
        uint32_t outside = picture.at(x, y);
        EXPECT_TRUE(outside != kRed && outside != kGreen && outside != kBlue)
            << "outside at " << x << "," << y << ": " << std::hex << outside;
      }
    }
  }
}

}  // namespace
}  // namespace vorel
