// Pages that hand WebGL and the 2D context what an attacker would: regions
// whose offset and size add up past 2^31, and shaders whose constants the
// driver's compiler cannot fold. Each call answers an error (or a
// compile that failed, with its log), and the page goes on drawing to
// the end of its run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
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

}  // namespace
}  // namespace vorel
