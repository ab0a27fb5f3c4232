// WebGL pages written as games write them (a canvas in the markup, the
// context's defaults, shaders built by script) run in vorel-player, direct
// and through the GL batch. Each page writes what it saw with console.log;
// the test reads standard output and the screenshot's pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::PageRun;

// `body` is the page's markup and script after <body>.
PageRun runPage(const std::string& body, bool batched, const std::string& size = "64x64",
                int frames = 10) {
  return test::runPageBody(body, batched, size, frames);
}

bool says(const PageRun& page, const std::string& line) {
  return page.run.out.find(line) != std::string::npos;
}

// Helpers the pages share: a shader and a program from text, and a quad
// over the whole clip space drawn in one colour.
const char* kHelpers =
    "function shader(type, text) {"
    "  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;"
    "}"
    "function program(vs, fs) {"
    "  var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, fs);"
    "  gl.linkProgram(p); return p;"
    "}"
    "var quadVs = 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }';"
    "var colourFs = 'precision mediump float; uniform vec4 colour;"
    "  void main() { gl_FragColor = colour; }';"
    "function repeat(text, n) { return new Array(n + 1).join(text); }"
    "function quad(points) {"
    "  var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);"
    "  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(points), gl.STATIC_DRAW); return b;"
    "}";

// Shaders of the kinds conformance suites send to crash or stall a
// compiler, then a frame loop that keeps drawing green with a sound one.
const char* kHostileShaders =
    "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
    "var gl = document.getElementById('c').getContext('webgl');"
    "HELPERS"
    "function boolUniforms(n) {"
    "  var s = '', e = 'u0';"
    "  for (var i = 0; i < n; i++) s += 'uniform bool u' + i + ';\\n';"
    "  for (var i = 1; i < n; i++) e += ' || u' + i;"
    "  return s + 'void main() { gl_Position = vec4((' + e + ') ? 1.0 : 0.0); }';"
    "}"
    "function callChain(n) {"
    "  var s = 'precision mediump float;\\nfloat f0(float x) { return x + 1.0; }\\n';"
    "  for (var i = 1; i < n; i++)"
    "    s += 'float f' + i + '(float x) { return f' + (i - 1) + '(x) + 1.0; }\\n';"
    "  return s + 'void main() { gl_FragColor = vec4(f' + (n - 1) + '(0.0)); }';"
    "}"
    "var hostile = ["
    "  ['bools', true, boolUniforms(16385)],"
    "  ['parens', false, 'precision mediump float; void main() { gl_FragColor = vec4(' +"
    "      repeat('(', 20000) + '1.0' + repeat(')', 20000) + '); }'],"
    "  ['ors', false, 'precision mediump float; uniform bool u; void main() {"
    "      gl_FragColor = vec4((u' + repeat(' || u', 30000) + ') ? 1.0 : 0.0); }'],"
    "  ['calls', false, callChain(10000)]"
    "];"
    "hostile.forEach(function (h) {"
    "  var s = shader(h[1] ? gl.VERTEX_SHADER : gl.FRAGMENT_SHADER, h[2]);"
    "  var p = h[1] ? program(s, shader(gl.FRAGMENT_SHADER, colourFs))"
    "               : program(shader(gl.VERTEX_SHADER, quadVs), s);"
    "  console.log('shader ' + h[0] + ' compiled ' + !!gl.getShaderParameter(s, gl.COMPILE_STATUS) +"
    "              ' linked ' + !!gl.getProgramParameter(p, gl.LINK_STATUS));"
    "  console.log('shader ' + h[0] + ' says ' + gl.getShaderInfoLog(s).split('\\n').join(' / '));"
    "  console.log('program ' + h[0] + ' says ' + gl.getProgramInfoLog(p).split('\\n').join(' / '));"
    "});"
    "var good = program(shader(gl.VERTEX_SHADER, quadVs), shader(gl.FRAGMENT_SHADER, colourFs));"
    "console.log('good linked ' + !!gl.getProgramParameter(good, gl.LINK_STATUS));"
    "quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
    "var frames = 0;"
    "function frame() {"
    "  gl.viewport(0, 0, 64, 64);"
    "  gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
    "  gl.useProgram(good);"
    "  gl.uniform4f(gl.getUniformLocation(good, 'colour'), 0, 1, 0, 1);"
    "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
    "  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);"
    "  if (++frames == 3) console.log('still drawing');"
    "  requestAnimationFrame(frame);"
    "}"
    "requestAnimationFrame(frame);"
    "</script>";

std::string withHelpers(std::string page) {
  page.replace(page.find("HELPERS"), 7, kHelpers);
  return page;
}

TEST(WebGLPages, HostileShadersFailTheirCompileAndThePageGoesOnDrawing) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun page = runPage(withHelpers(kHostileShaders), batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    for (const char* name : {"bools", "parens", "ors", "calls"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(says(page, std::string("shader ") + name + " compiled false linked false"))
          << page.run.out;
    }
    // Each log names the bound the text passed.
    EXPECT_TRUE(says(page, "shader bools says ERROR: expressions and blocks nest"));
    EXPECT_TRUE(says(page, "over MAX_VERTEX_UNIFORM_VECTORS (4096)")) << page.run.out;
    EXPECT_TRUE(says(page, "shader parens says ERROR: expressions and blocks nest 2000"));
    EXPECT_TRUE(says(page, "shader ors says ERROR: expressions and blocks nest 300"));
    EXPECT_TRUE(says(page, "shader calls says ERROR: function calls nest 10000 deep, over the "
                           "limit of 64"));
    EXPECT_TRUE(says(page, "program calls says ERROR: the fragment shader was refused: / ERROR: "
                           "function calls nest 10000 deep"));
    EXPECT_TRUE(says(page, "program bools says ERROR: the vertex shader was refused"));
    EXPECT_TRUE(says(page, "good linked true"));
    EXPECT_TRUE(says(page, "still drawing"));
    ASSERT_FALSE(page.picture.empty());
    EXPECT_EQ(page.picture.at(32, 32), 0x00FF00FFu);
    EXPECT_EQ(page.picture.at(1, 62), 0x00FF00FFu);
  }
}

// A triangle over the whole clip space in green, drawn without ever
// setting a viewport, by a page that made its canvas as `canvasMarkup` and
// `makeCanvas` say; the page logs the viewport and scissor box it reads.
std::string noViewportPage(const std::string& canvasMarkup, const std::string& makeCanvas) {
  return canvasMarkup + "<script>" + makeCanvas +
         "var gl = canvas.getContext('webgl');" + kHelpers + "AFTER"
         "var p = program(shader(gl.VERTEX_SHADER, quadVs), shader(gl.FRAGMENT_SHADER, colourFs));"
         "quad([-1, -1, 3, -1, -1, 3]);"
         "function frame() {"
         "  console.log('viewport ' + Array.prototype.join.call(gl.getParameter(gl.VIEWPORT)) +"
         "              ' scissor ' + Array.prototype.join.call(gl.getParameter(gl.SCISSOR_BOX)));"
         "  gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
         "  gl.useProgram(p); gl.uniform4f(gl.getUniformLocation(p, 'colour'), 0, 1, 0, 1);"
         "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
         "  gl.drawArrays(gl.TRIANGLES, 0, 3);"
         "  requestAnimationFrame(frame);"
         "}"
         "requestAnimationFrame(frame);"
         "</script>";
}

TEST(WebGLPages, TheMainCanvasDrawsOverItsWholeDrawingBufferWithoutAViewport) {
  struct Case {
    const char* name;
    std::string page;
  };
  auto page = [](const std::string& markup, const std::string& make, const std::string& after) {
    std::string text = noViewportPage(markup, make);
    return text.replace(text.find("AFTER"), 5, after);
  };
  const Case cases[] = {
      {"sized in the markup",
       page("<canvas id=\"c\" width=\"64\" height=\"64\"></canvas>",
            "var canvas = document.getElementById('c');", "")},
      {"the default size, resized before the first draw",
       page("<canvas id=\"c\"></canvas>", "var canvas = document.getElementById('c');",
            "canvas.width = 64; canvas.height = 64;")},
      {"appended to the body",
       page("", "var canvas = document.createElement('canvas'); canvas.width = 64;"
                "canvas.height = 64; document.body.appendChild(canvas);", "")},
  };
  for (const Case& c : cases) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (batched ? ", with --gl-batch" : ", direct"));
      PageRun run = runPage(c.page, batched);
      ASSERT_EQ(run.run.exitCode, 0) << run.run.err;
      EXPECT_TRUE(says(run, "viewport 0,0,64,64 scissor 0,0,64,64")) << run.run.out;
      ASSERT_FALSE(run.picture.empty());
      for (auto [x, y] : {std::pair{32, 32}, {1, 1}, {62, 62}, {62, 1}, {1, 62}}) {
        EXPECT_EQ(run.picture.at(x, y), 0x00FF00FFu) << x << "," << y;
      }
    }
  }
}

// Unbinding buffers with null, and the answers of queries games read.
const char* kBindingsAndAnswers =
    "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
    "var gl = document.getElementById('c').getContext('webgl', {antialias: true});"
    "HELPERS"
    "var vs = shader(gl.VERTEX_SHADER, quadVs), fs = shader(gl.FRAGMENT_SHADER, colourFs);"
    "var p = program(vs, fs);"
    "console.log('compile status ' + gl.getShaderParameter(vs, gl.COMPILE_STATUS) +"
    "            ' link status ' + gl.getProgramParameter(p, gl.LINK_STATUS) +"
    "            ' delete status ' + gl.getShaderParameter(vs, gl.DELETE_STATUS) +"
    "            ' shader type ' + (gl.getShaderParameter(vs, gl.SHADER_TYPE) === gl.VERTEX_SHADER) +"
    "            ' attached ' + gl.getProgramParameter(p, gl.ATTACHED_SHADERS));"
    "var bad = shader(gl.FRAGMENT_SHADER, 'void main() { nonsense }');"
    "console.log('bad compile status ' + gl.getShaderParameter(bad, gl.COMPILE_STATUS));"
    "console.log('antialias ' + gl.getContextAttributes().antialias);"
    "var u = program(shader(gl.VERTEX_SHADER, 'attribute vec2 p; uniform float f; uniform vec3 v;"
    "  uniform int i; uniform bool b; uniform bvec2 bv; uniform mat2 m; uniform float arr[3];"
    "  void main() { float s = f + v.x + float(i) + (b ? 1.0 : 0.0) + (bv.x ? 1.0 : 0.0) +"
    "  m[0][0] + arr[2]; gl_Position = vec4(p, s, 1.0); }'), shader(gl.FRAGMENT_SHADER, colourFs));"
    "function where(name) { return gl.getUniformLocation(u, name); }"
    "gl.useProgram(u);"
    "gl.uniform1f(where('f'), 1.5); gl.uniform3f(where('v'), 1, 2, 3); gl.uniform1i(where('i'), 7);"
    "gl.uniform1i(where('b'), 1); gl.uniform2i(where('bv'), 1, 0);"
    "gl.uniformMatrix2fv(where('m'), false, [1, 2, 3, 4]); gl.uniform1fv(where('arr[2]'), [9]);"
    "function show(x) {"
    "  if (!x || typeof x !== 'object') return String(x);"
    "  return '[' + Array.prototype.join.call(x) + ']' +"
    "         (x instanceof Float32Array ? 'f' : x instanceof Int32Array ? 'i' : 'a');"
    "}"
    "console.log('uniforms ' + ['f', 'v', 'i', 'b', 'bv', 'm', 'arr[2]'].map(function (n) {"
    "  return show(gl.getUniform(u, where(n)));"
    "}).join(' ') + ' ' + gl.getUniform(u, null));"
    "var vertices = quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
    "var indices = gl.createBuffer(); gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);"
    "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 3]), gl.STATIC_DRAW);"
    "var ints = gl.createBuffer(); gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ints);"
    "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array([0, 1, 2, 2, 1, 3]), gl.STATIC_DRAW);"
    "function frame() {"
    "  gl.viewport(0, 0, 64, 64); gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
    "  gl.useProgram(p); gl.uniform4f(gl.getUniformLocation(p, 'colour'), 0, 1, 0, 1);"
    "  gl.bindBuffer(gl.ARRAY_BUFFER, vertices);"
    "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
    "  while (gl.getError()) {}"
    "  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ints);"
    "  gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_INT, 0);"
    "  var intError = gl.getError();"
    "  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);"
    "  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, null);"
    "  gl.bindBuffer(gl.ARRAY_BUFFER, null);"
    "  gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 0);"
    "  var unboundError = gl.getError();"
    "  console.log('unsigned int ' + (intError === gl.INVALID_ENUM) +"
    "              ' unbound ' + (unboundError === gl.INVALID_OPERATION) +"
    "              ' bindings ' + gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING) + ' ' +"
    "              gl.getParameter(gl.ARRAY_BUFFER_BINDING));"
    "  requestAnimationFrame(frame);"
    "}"
    "requestAnimationFrame(frame);"
    "</script>";

TEST(WebGLPages, NullUnbindsBuffersAndQueriesAnswerAsWebGLDoes) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun page = runPage(withHelpers(kBindingsAndAnswers), batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    EXPECT_TRUE(says(page, "compile status true link status true delete status false shader type "
                           "true attached 2"))
        << page.run.out;
    EXPECT_TRUE(says(page, "bad compile status false"));
    EXPECT_TRUE(says(page, "antialias false"));
    EXPECT_TRUE(says(page, "uniforms 1.5 [1,2,3]f 7 true [true,false]a [1,2,3,4]f 9 null"))
        << page.run.out;
    EXPECT_TRUE(says(page, "unsigned int true unbound true bindings null null"));
    // Neither refused draw reached the screen.
    ASSERT_FALSE(page.picture.empty());
    EXPECT_EQ(page.picture.at(32, 32), 0xFF0000FFu);
  }
}

// A 2D canvas (red on its top half, half-transparent blue below) becomes
// a texture with each pixel-store setting, by texImage2D and by
// texSubImage2D; the texture is drawn over the screen without blending
// (texture row 0 at the bottom, as WebGL draws it) and the page reads the
// screen's top and bottom back.
const char* kCanvasTextures =
    "<canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
    "var gl = document.getElementById('c').getContext('webgl');"
    "HELPERS"
    "var source = document.createElement('canvas'); source.width = 8; source.height = 8;"
    "var c2d = source.getContext('2d');"
    "c2d.fillStyle = '#ff0000'; c2d.fillRect(0, 0, 8, 4);"
    "c2d.fillStyle = 'rgba(0, 0, 255, 0.5)'; c2d.fillRect(0, 4, 8, 4);"
    "var p = program(shader(gl.VERTEX_SHADER, 'attribute vec2 p; varying vec2 uv;"
    "  void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }'),"
    "  shader(gl.FRAGMENT_SHADER, 'precision mediump float; varying vec2 uv; uniform sampler2D t;"
    "  void main() { gl_FragColor = texture2D(t, uv); }'));"
    "quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
    "var texture = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, texture);"
    "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);"
    "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);"
    "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);"
    "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);"
    "function at(y) {"
    "  var px = new Uint8Array(4); gl.readPixels(32, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);"
    "  return Array.prototype.join.call(px, ' ');"
    "}"
    "function show(name, flip, premultiply, sub) {"
    "  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);"
    "  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);"
    "  if (sub) {"
    "    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
    "    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);"
    "  } else {"
    "    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);"
    "  }"
    "  gl.viewport(0, 0, 64, 64); gl.disable(gl.BLEND);"
    "  gl.clearColor(0, 0, 0, 0); gl.clear(gl.COLOR_BUFFER_BIT);"
    "  gl.useProgram(p); gl.uniform1i(gl.getUniformLocation(p, 't'), 0);"
    "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
    "  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);"
    "  console.log(name + ': top ' + at(60) + ' bottom ' + at(4));"
    "}"
    "function frame() {"
    "  show('plain', false, false, false);"
    "  show('flipped', true, false, false);"
    "  show('premultiplied', false, true, false);"
    "  show('flipped and premultiplied', true, true, false);"
    "  show('sub plain', false, false, true);"
    "  show('sub flipped', true, false, true);"
    "  show('sub premultiplied', false, true, true);"
    "}"
    "requestAnimationFrame(frame);"
    "</script>";

TEST(WebGLPages, CanvasTexturesHonourFlipYAndPremultiply) {
  // Half alpha is stored as 128 by the 2D canvas (0.5 x 255 rounded).
  const std::string red = "255 0 0 255", blue = "0 0 255 128", premultipliedBlue = "0 0 128 128";
  const std::pair<std::string, std::string> want[] = {
      {"plain", "top " + blue + " bottom " + red},
      {"flipped", "top " + red + " bottom " + blue},
      {"premultiplied", "top " + premultipliedBlue + " bottom " + red},
      {"flipped and premultiplied", "top " + red + " bottom " + premultipliedBlue},
      {"sub plain", "top " + blue + " bottom " + red},
      {"sub flipped", "top " + red + " bottom " + blue},
      {"sub premultiplied", "top " + premultipliedBlue + " bottom " + red},
  };
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun page = runPage(withHelpers(kCanvasTextures), batched, "64x64", 4);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    for (const auto& [name, line] : want) {
      EXPECT_TRUE(says(page, name + ": " + line)) << name << "\n" << page.run.out;
    }
  }
}

}  // namespace
}  // namespace vorel
