// Pages that hand WebGL and the 2D context what an attacker would: regions
// whose offset and size add up past 2^31, shaders whose constants the
// driver's compiler cannot fold, sizes and counts that would take
// gigabytes or crash the GL driver, names of megabytes. Each call answers
// an error (or a compile that failed, with its log) or a bounded result
// that works, and the page goes on drawing to the end of its run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using HostilePageRun = test::PageRun;

// `script` runs in a page with a 64x64 WebGL canvas `gl`; a frame loop
// after it draws green and logs "still drawing" on its third frame.
HostilePageRun runGreenPage(const std::string& script, bool batched) {
  return test::runPageBody(
      "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
      "var gl = document.getElementById('c').getContext('webgl');" +
          script +
          "var frames = 0;"
          "function frame() {"
          "  gl.bindFramebuffer(gl.FRAMEBUFFER, null); gl.viewport(0, 0, 64, 64);"
          "  gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
          "  if (++frames == 3) console.log('still drawing');"
          "  requestAnimationFrame(frame);"
          "}"
          "requestAnimationFrame(frame);"
          "</script>",
      batched);
}

void expectDrawingToTheEnd(const HostilePageRun& page) {
  ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
  EXPECT_NE(page.run.out.find("still drawing"), std::string::npos) << page.run.out;
  ASSERT_FALSE(page.picture.empty());
  EXPECT_EQ(page.picture.at(32, 32), 0x00FF00FFu);
}

void expectLine(const HostilePageRun& page, const std::string& line) {
  EXPECT_NE(page.run.out.find(line + "\n"), std::string::npos) << line << "\n" << page.run.out;
}

// INVALID_VALUE is 1281, INVALID_OPERATION 1282 (what Chromium answers to
// each); in-range calls answer 0 (NO_ERROR).
const char* kRegionCalls =
    "var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
    "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 64, 64, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
    "var px = new Uint8Array(64 * 64 * 4);"
    "var source = document.createElement('canvas'); source.width = 64; source.height = 64;"
    "var ctx = source.getContext('2d'); ctx.fillStyle = '#00f'; ctx.fillRect(0, 0, 64, 64);"
    "function report(name) { console.log(name + ' answers ' + gl.getError()); }"
    "gl.texSubImage2D(gl.TEXTURE_2D, 0, 2147483600, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, px);"
    "report('texSubImage2D at x 2147483600');"
    "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 2147483647, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, px);"
    "report('texSubImage2D at y 2147483647');"
    "gl.texSubImage2D(gl.TEXTURE_2D, 0, 2147483600, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);"
    "report('texSubImage2D of a canvas at x 2147483600');"
    "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 2147483647, gl.RGBA, gl.UNSIGNED_BYTE, source);"
    "report('texSubImage2D of a canvas at y 2147483647');"
    "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 2147483600, 0, 0, 0, 64, 64);"
    "report('copyTexSubImage2D at x 2147483600');"
    "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 2147483647, 64, 64);"
    "report('copyTexSubImage2D from y 2147483647');"
    "gl.readPixels(2147483600, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, px);"
    "report('readPixels from x 2147483600');"
    "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, px);"
    "report('texSubImage2D in range');"
    "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, -32, -32, 64, 64);"
    "report('copyTexSubImage2D partly outside the framebuffer');"
    // The 2D context's image data at the far ends of the int range.
    "var far = ctx.getImageData(2147483600, 2147483600, 64, 64);"
    "console.log('getImageData far away reads ' + Array.prototype.slice.call(far.data, 0, 4));"
    "var low = ctx.getImageData(-2147483648, -2147483648, 64, 64);"
    "console.log('getImageData at the lowest ints reads ' + Array.prototype.slice.call(low.data, 0, 4));"
    "ctx.putImageData(far, 2147483600, 2147483647);"
    "ctx.putImageData(ctx.createImageData(64, 64), -2147483648, 0, 0, 0, 2147483647, 2147483647);"
    "console.log('putImageData far away leaves ' +"
    "            Array.prototype.slice.call(ctx.getImageData(10, 10, 1, 1).data));";

TEST(WebGLHostileInput, RegionsPastTwoToTheThirtyFirstAnswerInvalidValue) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    HostilePageRun page = runGreenPage(kRegionCalls, batched);
    expectDrawingToTheEnd(page);
    for (const char* call : {"texSubImage2D at x 2147483600", "texSubImage2D at y 2147483647",
                             "texSubImage2D of a canvas at x 2147483600",
                             "texSubImage2D of a canvas at y 2147483647", "copyTexSubImage2D at x 2147483600",
                             "copyTexSubImage2D from y 2147483647"}) {
      expectLine(page, std::string(call) + " answers 1281");
    }
    expectLine(page, "readPixels from x 2147483600 answers 1282");
    expectLine(page, "texSubImage2D in range answers 0");
    expectLine(page, "copyTexSubImage2D partly outside the framebuffer answers 0");
    expectLine(page, "getImageData far away reads 0,0,0,0");
    expectLine(page, "getImageData at the lowest ints reads 0,0,0,0");
    expectLine(page, "putImageData far away leaves 0,0,255,255");
  }
}

// Each shader is compiled and linked with a sound partner; the page logs
// the status and the first line of each log.
const char* kShaderCalls =
    "var vs = 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }';"
    "var fs = 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }';"
    "function compile(type, text) {"
    "  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;"
    "}"
    "function tryShader(name, type, text) {"
    "  var s = compile(type, text);"
    "  var p = gl.createProgram();"
    "  gl.attachShader(p, type == gl.VERTEX_SHADER ? s : compile(gl.VERTEX_SHADER, vs));"
    "  gl.attachShader(p, type == gl.FRAGMENT_SHADER ? s : compile(gl.FRAGMENT_SHADER, fs));"
    "  gl.linkProgram(p);"
    "  console.log(name + ' compiled ' + !!gl.getShaderParameter(s, gl.COMPILE_STATUS) + ' linked ' +"
    "              !!gl.getProgramParameter(p, gl.LINK_STATUS));"
    "  console.log(name + ' says ' + gl.getShaderInfoLog(s).split('\\n')[0]);"
    "}"
    "tryShader('division', gl.FRAGMENT_SHADER, 'precision mediump float;"
    "  void main() { const int m = -2147483647-1; const int n = m / -1; gl_FragColor = vec4(float(n)); }');"
    "tryShader('variable', gl.FRAGMENT_SHADER, 'precision mediump float;"
    "  void main() { int m = -2147483647-1; int n = m - (m / -1) * 2; gl_FragColor = vec4(float(n)); }');"
    "tryShader('array', gl.VERTEX_SHADER, 'attribute vec2 p; uniform int i;"
    "  void main() { float a[2147483647]; a[i] = p.x; gl_Position = vec4(a[i + 1], p.y, 0.0, 1.0); }');"
    "tryShader('sound', gl.FRAGMENT_SHADER, 'precision mediump float; const int n = -2147483647 / -1;"
    "  void main() { gl_FragColor = vec4(float(n / 2147483647)); }');";

TEST(WebGLHostileInput, ShaderConstantsTheDriverCannotFoldFailTheCompile) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    HostilePageRun page = runGreenPage(kShaderCalls, batched);
    expectDrawingToTheEnd(page);
    expectLine(page, "division compiled false linked false");
    expectLine(page, "division says ERROR: constant folding: the smallest int / -1 overflows the int range");
    expectLine(page, "variable compiled false linked false");
    expectLine(page, "variable says ERROR: constant folding: the smallest int / -1 overflows the int range");
    expectLine(page, "array compiled false linked false");
    expectLine(page,
               "array says ERROR: an array of 2147483647 elements, over the limit of 65536");
    expectLine(page, "sound compiled true linked true");
  }
}

// A page of the table below: its markup and script, and what it must log.
// Its player may take kPlayerMegabytes: a page asking for gigabytes ends
// the player instead of making the machine swap.
struct HostilePage {
  const char* name;
  std::string body;
  std::vector<std::string> lines;
};

// The script after each page's own: the host keeps its frames and timers.
const char* kHostKeepsGoing =
    "<script>"
    "var frames = 0;"
    "function frame() { if (++frames == 3) console.log('still drawing'); requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "setTimeout(function () { console.log('timer ran'); }, 1);"
    "</script>";

constexpr int kPlayerMegabytes = 1536;

std::string errorReport() {
  return "function report(name) { console.log(name + ' answers ' + gl.getError()); }";
}

// GL errors: INVALID_VALUE 1281, INVALID_OPERATION 1282, OUT_OF_MEMORY 1285.
std::vector<HostilePage> hostilePages() {
  std::vector<HostilePage> pages;
  // A WebGL canvas that never joins the document, drawn into a 2D canvas
  // and into a texture of its own context, as Chromium draws it.
  pages.push_back(
      {"a WebGL canvas off the document as an image",
       "<script>" + errorReport() +
           "var glc = document.createElement('canvas'); glc.width = 1024; glc.height = 1024;"
           "var gl = glc.getContext('webgl');"
           "gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
           "var c2 = document.createElement('canvas'); c2.width = 16; c2.height = 16;"
           "var ctx = c2.getContext('2d'); ctx.drawImage(glc, 0, 0, 16, 16);"
           "console.log('drawImage gives ' + Array.prototype.slice.call(ctx.getImageData(8, 8, 1, 1).data));"
           "var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
           "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, glc);"
           "report('texImage2D of its own canvas');"
           "var f = gl.createFramebuffer(); gl.bindFramebuffer(gl.FRAMEBUFFER, f);"
           "gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);"
           "var px = new Uint8Array(4); gl.readPixels(512, 512, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);"
           "console.log('the texture holds ' + Array.prototype.slice.call(px));"
           "gl.bindFramebuffer(gl.FRAMEBUFFER, null);"
           "console.log('toDataURL begins ' + glc.toDataURL().slice(0, 22));"
           "</script>",
       {"drawImage gives 0,255,0,255", "texImage2D of its own canvas answers 0", "the texture holds 0,255,0,255",
        "toDataURL begins data:image/png;base64,"}});
  // Texture storage without data past the device's size limit.
  pages.push_back(
      {"texture sizes past the limit",
       "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
       "var gl = document.getElementById('c').getContext('webgl');" +
           errorReport() +
           "var max = gl.getParameter(gl.MAX_TEXTURE_SIZE);"
           "var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
           "[[1, 100000000], [1, 1000000000], [2147483647, 2147483647], [100000000, 1]].forEach(function (s) {"
           "  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, s[0], s[1], 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
           "  report('texImage2D of ' + s[0] + ' x ' + s[1]);"
           "});"
           "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, max + 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
           "report('texImage2D one past the limit');"
           "gl.texImage2D(gl.TEXTURE_2D, 1, gl.RGBA, max, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
           "report('texImage2D of level 1 at the level 0 limit');"
           "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 100000000, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));"
           "report('texImage2D with too few bytes past the limit');"
           "var cube = gl.createTexture(); gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube);"
           "gl.texImage2D(gl.TEXTURE_CUBE_MAP_POSITIVE_X, 0, gl.RGBA, 1, 100000000, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
           "report('texImage2D of a cube face past the limit');"
           "gl.bindTexture(gl.TEXTURE_2D, t);"
           "gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, 0, 1, 100000000, 0);"
           "report('copyTexImage2D past the limit');"
           "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 64, 64, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
           "report('texImage2D in range');"
           "</script>",
       {}});
  for (const char* line :
       {"texImage2D of 1 x 100000000 answers 1281", "texImage2D of 1 x 1000000000 answers 1281",
        "texImage2D of 2147483647 x 2147483647 answers 1281", "texImage2D of 100000000 x 1 answers 1281",
        "texImage2D one past the limit answers 1281", "texImage2D of level 1 at the level 0 limit answers 1281",
        "texImage2D with too few bytes past the limit answers 1281", "texImage2D of a cube face past the limit answers 1281",
        "copyTexImage2D past the limit answers 1281", "texImage2D in range answers 0"}) {
    pages.back().lines.push_back(line);
  }
  // Buffers of 2 GB, and index checks over a large index buffer made
  // without data.
  pages.push_back(
      {"buffers of gigabytes",
       "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
       "var gl = document.getElementById('c').getContext('webgl');" +
           errorReport() +
           "var e = gl.createBuffer(); gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, e);"
           "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, 2147483647, gl.STATIC_DRAW); report('an index buffer of 2 GB');"
           "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, 2147483647, gl.STATIC_DRAW); report('a second one');"
           "var v = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, v);"
           "gl.bufferData(gl.ARRAY_BUFFER, 2147483647, gl.STATIC_DRAW); report('a vertex buffer of 2 GB');"
           "var vs = gl.createShader(gl.VERTEX_SHADER);"
           "gl.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');"
           "gl.compileShader(vs);"
           "var fs = gl.createShader(gl.FRAGMENT_SHADER);"
           "gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');"
           "gl.compileShader(fs);"
           "var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, fs);"
           "gl.bindAttribLocation(p, 0, 'p'); gl.linkProgram(p); gl.useProgram(p);"
           "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);"
           "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
           "var half = 8 << 20;"
           "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, 16 << 20, gl.STATIC_DRAW); report('an index buffer of 16 MB');"
           "gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, half, new Uint16Array([1, 2, 3, 4]));"
           "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0); report('a draw of indices never written');"
           "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, half); report('a draw of indices in range');"
           "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, half + 2); report('a draw reaching index 4');"
           "gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, half, new Uint16Array([40000]));"
           "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, half); report('a draw after new indices');"
           "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, (16 << 20) - 4); report('a draw past the end');"
           "</script>",
       {"an index buffer of 2 GB answers 1285", "a second one answers 1285", "a vertex buffer of 2 GB answers 1285",
        "an index buffer of 16 MB answers 0", "a draw of indices never written answers 0",
        "a draw of indices in range answers 0", "a draw reaching index 4 answers 1282",
        "a draw after new indices answers 1282", "a draw past the end answers 1282"}});
  // A thousand small 2D canvases, then WebGL canvases past the budget.
  pages.push_back(
      {"a thousand canvases",
       "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
       "var gl = document.getElementById('c').getContext('webgl');"
       "var kept = [], drawn = 0;"
       // A hundred a frame: no one run of script comes near its time limit.
       "function makeSome() {"
       "  for (var i = 0; i < 100; ++i) {"
       "    var c = document.createElement('canvas'); c.width = 16; c.height = 16;"
       "    var x = c.getContext('2d'); x.fillStyle = kept.length % 2 ? '#0f0' : '#00f'; x.fillRect(0, 0, 16, 16);"
       "    kept.push(c);"
       "  }"
       "  if (kept.length < 1000) { requestAnimationFrame(makeSome); return; }"
       "  requestAnimationFrame(readSome);"
       "}"
       // Read back a hundred a frame, then ten WebGL contexts a frame: with
       // the sanitizers, a cold shader cache and a busy machine, a hundred
       // contexts in one run came near the limit.
       "var read = 0, made = 0, refused = 0;"
       "function readSome() {"
       "  for (var end = read + 100; read < end; ++read) {"
       "    var d = kept[read].getContext('2d').getImageData(8, 8, 1, 1).data;"
       "    if (d[read % 2 ? 1 : 2] == 255 && d[3] == 255) ++drawn;"
       "  }"
       "  if (read < 1000) { requestAnimationFrame(readSome); return; }"
       "  console.log('2d canvases drawn ' + drawn);"
       "  requestAnimationFrame(makeWebGL);"
       "}"
       "function makeWebGL() {"
       "  for (var i = 0; i < 10; ++i) {"
       "    var c = document.createElement('canvas'); c.width = 16; c.height = 16;"
       "    var g = c.getContext('webgl');"
       "    if (!g) { ++refused; continue; }"
       "    g.clearColor(0, 1, 0, 1); g.clear(g.COLOR_BUFFER_BIT); kept.push(c); ++made;"
       "  }"
       "  if (made + refused < 100) { requestAnimationFrame(makeWebGL); return; }"
       "  console.log('webgl contexts made ' + made + ', refused ' + refused);"
       "  console.log('a 2d context still comes: ' + !!document.createElement('canvas').getContext('2d'));"
       "}"
       "requestAnimationFrame(makeSome);"
       "</script>",
       {"2d canvases drawn 1000", "webgl contexts made 31, refused 69", "a 2d context still comes: true"}});
  // Names of megabytes in calls that log them.
  pages.push_back(
      {"names of megabytes",
       "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
       "var gl = document.getElementById('c').getContext('webgl');"
       "var name = new Array((8 << 20) + 1).join('x');"
       // One call a frame: each converts the whole name, about a third of
       // a second with the sanitizers on a busy machine.
       "var answers = [];"
       "function ask() {"
       "  answers.push(gl.getExtension(name));"
       "  if (answers.length < 20) { requestAnimationFrame(ask); return; }"
       "  console.log('getExtension of an 8 MB name answers ' + answers[19]);"
       "}"
       "requestAnimationFrame(ask);"
       "</script>",
       {"getExtension of an 8 MB name answers null"}});
  return pages;
}

TEST(WebGLHostileInput, PagesAskingForGigabytesGetAnErrorOrABoundedResult) {
  for (const HostilePage& page : hostilePages()) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string(page.name) + (batched ? " with --gl-batch" : " direct"));
      // Pages spread their work over frames (up to 31 of them), each run of
      // script far below the time limit however busy the machine is.
      HostilePageRun run = test::runPageBody(page.body + kHostKeepsGoing, batched, "64x64", 600,
                                             test::memoryBoundLauncher(kPlayerMegabytes));
      ASSERT_EQ(run.run.exitCode, 0) << run.run.err.substr(0, 4096);
      for (const std::string& line : page.lines) expectLine(run, line);
      expectLine(run, "still drawing");
      expectLine(run, "timer ran");
      // What the page put in log lines is cut: twenty 8 MB names leave
      // far less than one of them on standard error.
      EXPECT_LT(run.run.err.size(), size_t{1} << 20);
    }
  }
}

// A mini-game saves its screen canvas at sizes of gigabytes.
const char* kSavingGame = R"(
var canvas = wx.createCanvas();
var ctx = canvas.getContext('2d');
ctx.fillStyle = '#0f0';
ctx.fillRect(0, 0, 64, 64);
[[30000, 30000], [100000, 100000], [20000, 20000], [1, 100000000], [128, 96]].forEach(function (size) {
  var path = canvas.toTempFilePathSync({ x: 0, y: 0, width: 64, height: 64, destWidth: size[0], destHeight: size[1] });
  console.log('mg saved at ' + size[0] + ' x ' + size[1] + ': ' + (path ? 'a file' : 'nothing'));
});
var frames = 0;
function frame() { if (++frames == 3) console.log('still drawing'); requestAnimationFrame(frame); }
requestAnimationFrame(frame);
setTimeout(function () { console.log('timer ran'); }, 1);
)";

TEST(WebGLHostileInput, AMiniGameSavingItsCanvasAtGigabytesIsRefused) {
  test::TempDir dir;
  const std::string game = dir.file("saving");
  test::writeFile(game + "/game.js", kSavingGame);
  test::writeFile(game + "/game.json", "{}");
  std::vector<std::string> argv = test::memoryBoundLauncher(kPlayerMegabytes);
  argv.push_back(test::playerPath());
  for (const char* arg : {"--headless", "--size", "64x64", "--frames", "10", "--console"}) argv.push_back(arg);
  argv.push_back(game);
  test::ProcessRun run = test::runProcess(argv, dir.file("home"), 120);
  ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 4096);
  EXPECT_EQ(test::linesStartingWith(run.out, "mg "),
            (std::vector<std::string>{"mg saved at 30000 x 30000: nothing", "mg saved at 100000 x 100000: nothing",
                                      "mg saved at 20000 x 20000: nothing", "mg saved at 1 x 100000000: nothing",
                                      "mg saved at 128 x 96: a file"}));
  EXPECT_NE(run.out.find("still drawing\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("timer ran\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vorel
