// A WebGL canvas is anti-aliased as the browser's is by default: the edges
// of a white triangle on black take in-between values (a quarter, a half,
// three quarters of white with four samples) on the screen and in every
// way a page reads the canvas back (readPixels, copyTexImage2D, a 2D
// canvas drawing it), and getContextAttributes answers antialias true.
// A context asked for antialias false draws and answers hard edges, as
// does every context where the GL has no multisampled renderbuffers (the
// strict ES 2 the tests hold the GL to; these pages run with the
// machine's own GL version, ES 3 under Mesa, unless they say otherwise).
// The canvas shown decides, also after an engine's probe context on a
// canvas of its own drew first on the screen with other attributes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/player_process.h"

namespace vorel {
namespace {

// The page draws the triangle every frame and, after the first, writes
// "aa <antialias> read <n> copied <n> drawn <n> same <bool>": the pixels
// of partial coverage read back each way, and whether the copy read the
// same bytes as readPixels. With probe attributes, a context on a canvas
// outside the document is made and used first, as engines probe WebGL.
// A page as pixi.js writes it only asks its probe (its attributes and an
// extension) and makes the canvas it shows in script, adding it to the
// document once it has its context.
enum class Probe { kDraws, kOnlyAsks };
std::string trianglePage(const std::string& attributes, const std::string& probeAttributes = "",
                         Probe kind = Probe::kDraws) {
  std::string probe;
  if (!probeAttributes.empty() && kind == Probe::kDraws)
    probe = "var probe = document.createElement('canvas').getContext('webgl', " + probeAttributes + ");"
            "probe.clear(probe.COLOR_BUFFER_BIT);";
  if (!probeAttributes.empty() && kind == Probe::kOnlyAsks)
    probe = "var probe = document.createElement('canvas').getContext('webgl', " + probeAttributes + ");"
            "probe.getContextAttributes(); probe.getExtension('WEBGL_lose_context'); probe = null;";
  const bool markup = kind == Probe::kDraws;
  return std::string(markup ? "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas>" : "") + "<script>" + probe +
         (markup ? "var canvas = document.getElementById('c');"
                 : "var canvas = document.createElement('canvas'); canvas.width = 64; canvas.height = 64;") +
         "var gl = canvas.getContext('webgl', " + attributes + ");" +
         (markup ? "" : "gl.getParameter(gl.MAX_TEXTURE_SIZE); document.body.appendChild(canvas);") +
         "function shader(type, text) {"
         "  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; }"
         "var p = gl.createProgram();"
         "gl.attachShader(p, shader(gl.VERTEX_SHADER,"
         "  'attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }'));"
         "gl.attachShader(p, shader(gl.FRAGMENT_SHADER,"
         "  'precision mediump float; void main() { gl_FragColor = vec4(1.0); }'));"
         "gl.linkProgram(p); gl.useProgram(p);"
         "gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());"
         "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.9, -0.9, 0.9, -0.7, -0.3, 0.9]), gl.STATIC_DRAW);"
         "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
         "function draw() { gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
         "  gl.drawArrays(gl.TRIANGLES, 0, 3); }"
         "function partial(bytes) { var n = 0;"
         "  for (var i = 0; i < bytes.length; i += 4) if (bytes[i] > 0 && bytes[i] < 255) n++; return n; }"
         "draw();"
         "var read = new Uint8Array(64 * 64 * 4); gl.readPixels(0, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, read);"
         "var texture = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, texture);"
         "gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, 0, 64, 64, 0);"
         "var fb = gl.createFramebuffer(); gl.bindFramebuffer(gl.FRAMEBUFFER, fb);"
         "gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);"
         "var copied = new Uint8Array(64 * 64 * 4);"
         "gl.readPixels(0, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, copied);"
         "gl.bindFramebuffer(gl.FRAMEBUFFER, null);"
         "var same = true; for (var i = 0; i < read.length; i++) if (read[i] !== copied[i]) { same = false; break; }"
         "var other = document.createElement('canvas'); other.width = 64; other.height = 64;"
         "var ctx = other.getContext('2d'); ctx.drawImage(canvas, 0, 0);"
         "var drawn = ctx.getImageData(0, 0, 64, 64).data;"
         "console.log('aa ' + gl.getContextAttributes().antialias + ' read ' + partial(read) + ' copied ' +"
         "  partial(copied) + ' drawn ' + partial(drawn) + ' same ' + same);"
         "requestAnimationFrame(function loop() { draw(); requestAnimationFrame(loop); });"
         "</script>";
}

struct Counts {
  std::string antialias;
  int read = -1, copied = -1, drawn = -1;
  std::string same;
};

Counts countsOf(const std::string& out) {
  Counts c;
  std::vector<std::string> lines = test::linesStartingWith(out, "aa ");
  if (lines.empty()) return c;
  char aa[8] = {0}, same[8] = {0};
  std::sscanf(lines.front().c_str(), "aa %7s read %d copied %d drawn %d same %7s", aa, &c.read, &c.copied, &c.drawn,
              same);
  c.antialias = aa;
  c.same = same;
  return c;
}

// The screen's pixels of partial coverage (red between black and white).
// Runs the page with the GL version the machine offers, or held to strict
// ES 2 as the test suite's environment holds it.
test::PageRun runTriangle(const std::string& attributes, bool batched, bool strictES2 = false,
                          const std::string& probeAttributes = "", Probe kind = Probe::kDraws) {
  std::vector<std::string> launcher = {"/usr/bin/env", "-u", "MESA_GLES_VERSION_OVERRIDE"};
  if (strictES2) launcher = {"/usr/bin/env", "MESA_GLES_VERSION_OVERRIDE=2.0"};
  return test::runPageBody(trianglePage(attributes, probeAttributes, kind), batched, "64x64", 6, launcher);
}

int partialOnScreen(const test::Picture& picture) {
  int n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t red = picture.at(x, y) >> 24;
      if (red > 0 && red < 255) ++n;
    }
  return n;
}

// The triangle's three edges cross about 130 pixels (Chromium: 129, with
// values 64, 128 and 192).
constexpr int kEdgePixels = 100;

TEST(WebGLAntialias, ADefaultContextSmoothsItsEdgesOnScreenAndInEveryReadBack) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "through the GL batch" : "drawing directly");
    test::PageRun page = runTriangle("{}", batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    Counts c = countsOf(page.run.out);
    EXPECT_EQ(c.antialias, "true") << page.run.out;
    EXPECT_GT(c.read, kEdgePixels) << page.run.out;
    EXPECT_GT(c.copied, kEdgePixels) << page.run.out;
    EXPECT_GT(c.drawn, kEdgePixels) << page.run.out;
    EXPECT_EQ(c.same, "true") << page.run.out;
    ASSERT_FALSE(page.picture.empty());
    EXPECT_GT(partialOnScreen(page.picture), kEdgePixels);
    // The inside is solid and the outside untouched.
    EXPECT_EQ(page.picture.at(20, 40), 0xFFFFFFFFu);
    EXPECT_EQ(page.picture.at(60, 5), 0x000000FFu);
  }
}

TEST(WebGLAntialias, AContextAskedForNoneOrWithoutMultisamplingDrawsHardEdges) {
  struct Road {
    const char* name;
    const char* attributes;
    bool strictES2;
  };
  for (const Road& road :
       {Road{"asked for none", "{antialias: false}", false}, Road{"strict ES 2", "{}", true}}) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (batched ? ", through the GL batch" : ", drawing directly"));
      test::PageRun page = runTriangle(road.attributes, batched, road.strictES2);
      ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
      Counts c = countsOf(page.run.out);
      EXPECT_EQ(c.antialias, "false") << page.run.out;
      EXPECT_EQ(c.read, 0) << page.run.out;
      EXPECT_EQ(c.copied, 0) << page.run.out;
      EXPECT_EQ(c.drawn, 0) << page.run.out;
      EXPECT_EQ(c.same, "true") << page.run.out;
      ASSERT_FALSE(page.picture.empty());
      EXPECT_EQ(partialOnScreen(page.picture), 0);
      EXPECT_EQ(page.picture.at(20, 40), 0xFFFFFFFFu);
    }
  }
}

// An engine probes WebGL on a canvas of its own first (default attributes,
// or none of anti-aliasing) and that probe draws on the screen; the game's
// canvas shown after it is drawn as it asked: hard edges when it asked for
// none (pixel art), smooth ones by default. A probe only asked questions
// (pixi.js) gives the screen to the game's canvas made in script, which
// shows and reads back what it drew.
TEST(WebGLAntialias, TheCanvasShownAfterAnEnginesProbeDrawsAsItAsked) {
  struct Road {
    const char* probe;
    const char* canvas;
    bool smooth;
    Probe kind;
  };
  for (const Road& road : {Road{"{}", "{antialias: false}", false, Probe::kDraws},
                           Road{"{antialias: false}", "{}", true, Probe::kDraws},
                           Road{"{stencil: true}", "{antialias: false, stencil: true}", false, Probe::kOnlyAsks}}) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string("probe ") + road.probe + (road.kind == Probe::kOnlyAsks ? " only asked" : "") +
                   ", canvas " + road.canvas + (batched ? ", through the GL batch" : ", drawing directly"));
      test::PageRun page = runTriangle(road.canvas, batched, false, road.probe, road.kind);
      ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
      Counts c = countsOf(page.run.out);
      EXPECT_EQ(c.antialias, road.smooth ? "true" : "false") << page.run.out;
      if (road.smooth) {
        EXPECT_GT(c.read, kEdgePixels) << page.run.out;
        EXPECT_GT(c.drawn, kEdgePixels) << page.run.out;
      } else {
        EXPECT_EQ(c.read, 0) << page.run.out;
        EXPECT_EQ(c.drawn, 0) << page.run.out;
      }
      EXPECT_EQ(c.same, "true") << page.run.out;
      ASSERT_FALSE(page.picture.empty());
      if (road.smooth) EXPECT_GT(partialOnScreen(page.picture), kEdgePixels);
      else EXPECT_EQ(partialOnScreen(page.picture), 0);
      EXPECT_EQ(page.picture.at(20, 40), 0xFFFFFFFFu);
    }
  }
}

}  // namespace
}  // namespace vorel
