// WebGL pages written as games write them (a canvas in the markup, the
// context's defaults, shaders built by script) run in vorel-player, direct
// and through the GL batch. Each page writes what it saw with console.log;
// the test reads standard output and the screenshot's pixels. The cases
// form three suites, each run as a process of its own beside the others:
// drawing (WebGLPages), canvases and their copies (WebGLCanvasPages) and
// what queries answer (WebGLQueryPages).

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
  // The defaults suit a page that settles within a few frames. A page that needs longer passes its
  // own count: the one that makes a hundred contexts, one to a frame, asks for 120 frames, while a
  // page that does its work in a single animation callback passes 4.
  return test::runPageBody(body, batched, size, frames);
}

// Looks for `line` anywhere in the whole of standard output, so a fragment is enough and nothing
// is said about where it begins or ends. Several expectations rely on this: they give the start of
// a message and leave out the part they don't mean to fix. For a page that logs on every frame,
// one matching frame is enough.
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

// Puts kHelpers where the page has the word HELPERS. The place matters: the helper functions are
// hoisted, but quadVs and colourFs get their text when the script reaches them, so the marker must
// stand before their first use. The helpers work on a page variable named `gl`, which must hold a
// context by the time one of them is called.
std::string withHelpers(std::string page) {
  // The 7 is the length of the marker. A page without the marker makes find return npos, and
  // replace then throws std::out_of_range, so the test fails at once instead of running a page
  // with no helpers.
  page.replace(page.find("HELPERS"), 7, kHelpers);
  return page;
}

// The page builds four oversized shaders, links each with a sound partner (quadVs or colourFs) and
// logs the outcome, so a failed link can be put down to the hostile half. Only then does it link
// the good program and start its frame loop. Reaching the later log lines therefore shows that the
// refusals left the script and the context working.
TEST(WebGLPages, HostileShadersFailTheirCompileAndThePageGoesOnDrawing) {
  // Each page runs once with the batch off and once with it on, against the same expectations. The
  // trace names the mode in a failure message. A failed ASSERT leaves the whole test, so a failure
  // in the direct run means that the batched run isn't tried.
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun page = runPage(withHelpers(kHostileShaders), batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    for (const char* name : {"bools", "parens", "ors", "calls"}) {
      SCOPED_TRACE(name);
      // The page applies !! to both statuses, so a null answer would also print as false. The
      // compile and the link are checked in one string: a program holding a shader that failed to
      // compile must not link.
      EXPECT_TRUE(says(page, std::string("shader ") + name + " compiled false linked false"))
          << page.run.out;
    }
    // Each log names the bound the text passed.
    EXPECT_TRUE(says(page, "shader bools says ERROR: expressions and blocks nest"));
    // There are 16385 uniforms, which is 4 x 4096 + 1, so even packed four to a vector they would
    // need 4097 vectors, one over the bound. This is matched apart from the nesting message, which
    // leaves open what stands between the two in the log.
    EXPECT_TRUE(says(page, "over MAX_VERTEX_UNIFORM_VECTORS (4096)")) << page.run.out;
    // The number is cut short on purpose: 20000 pairs of parentheses are sent, and the prefix 2000
    // accepts 20000 as well as a count a few levels higher. The exact depth depends on how many
    // levels the rest of the expression adds. The next line does the same for 30000 repeated ||
    // operators.
    EXPECT_TRUE(says(page, "shader parens says ERROR: expressions and blocks nest 2000"));
    EXPECT_TRUE(says(page, "shader ors says ERROR: expressions and blocks nest 300"));
    // callChain(10000) declares f0 to f9999, each calling the one before it, and main calls f9999.
    // That makes a chain of 10000 functions, so here the number can be given in full, together
    // with the limit it passed.
    EXPECT_TRUE(says(page, "shader calls says ERROR: function calls nest 10000 deep, over the "
                           "limit of 64"));
    // The page splits a log at its newlines and joins it with ' / ' to keep it on one output line.
    // The slash after "refused:" is therefore a line break in the program's log, with the shader's
    // own error quoted on the line after it.
    EXPECT_TRUE(says(page, "program calls says ERROR: the fragment shader was refused: / ERROR: "
                           "function calls nest 10000 deep"));
    EXPECT_TRUE(says(page, "program bools says ERROR: the vertex shader was refused"));
    EXPECT_TRUE(says(page, "good linked true"));
    // Written on the third animation frame, so the loop has come round more than once with the
    // good program after the refused ones.
    EXPECT_TRUE(says(page, "still drawing"));
    ASSERT_FALSE(page.picture.empty());
    // Pixels read as 0xRRGGBBAA, so this is opaque green. The page clears to red before it draws;
    // red here would mean that the clear worked and the draw didn't. The second point, close to a
    // corner, shows that the quad covers more than the middle.
    EXPECT_EQ(page.picture.at(32, 32), 0x00FF00FFu);
    EXPECT_EQ(page.picture.at(1, 62), 0x00FF00FFu);
  }
}

// A triangle over the whole clip space in green, drawn without ever
// setting a viewport, by a page that made its canvas as `canvasMarkup` and
// `makeCanvas` say; the page logs the viewport and scissor box it reads.
std::string noViewportPage(const std::string& canvasMarkup, const std::string& makeCanvas) {
  // The text holds the marker AFTER, which the caller must replace before the page can run. It
  // stands after getContext and the helpers but before the program and the first frame, so what
  // goes in there happens between making the context and drawing with it. The single triangle
  // (-1,-1), (3,-1), (-1,3) covers the clip square: its long edge, x + y = 2, just touches the
  // corner (1,1).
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

// Three ways of arriving at a 64 x 64 main canvas must give the same result. The page never calls
// viewport, so what it logs and the area it covers both come from the context's own values.
TEST(WebGLPages, TheMainCanvasDrawsOverItsWholeDrawingBufferWithoutAViewport) {
  struct Case {
    const char* name;
    std::string page;
  };
  // Builds a finished page from its three variable parts. Every use must go through here, since it
  // removes the AFTER marker; an empty `after` simply deletes it.
  auto page = [](const std::string& markup, const std::string& make, const std::string& after) {
    std::string text = noViewportPage(markup, make);
    return text.replace(text.find("AFTER"), 5, after);
  };
  // The cases differ in when the size becomes known: before the script runs, after the context
  // exists, or on an element that script creates and then puts in the body. The second canvas
  // starts at the HTML default of 300 x 150, so a viewport or scissor box still holding that size
  // would fail the check for 0,0,64,64.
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
      // Joining the two arrays without a separator gives commas, hence this form. The page logs
      // before it clears or draws in each frame, and one frame with these values is enough to
      // pass.
      EXPECT_TRUE(says(run, "viewport 0,0,64,64 scissor 0,0,64,64")) << run.run.out;
      ASSERT_FALSE(run.picture.empty());
      // The centre and a point one pixel in from each corner. A viewport that was too small or out
      // of place would leave the red clear colour at one or more of the corners, even with the
      // centre green.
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

// The page checks its queries once while loading, then in each frame makes two draws that must be
// refused. The uniform program uses every uniform it declares in gl_Position, because a linker may
// drop unused ones and getUniformLocation would then return null for them.
TEST(WebGLQueryPages, NullUnbindsBuffersAndQueriesAnswerAsWebGLDoes) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun page = runPage(withHelpers(kBindingsAndAnswers), batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    // The delete status is false because the page deletes no shader, and two shaders are attached
    // because program() attaches a vertex and a fragment shader. The page prints the values
    // without !!, so a 1 or a 0 in place of a boolean would not match.
    EXPECT_TRUE(says(page, "compile status true link status true delete status false shader type "
                           "true attached 2"))
        << page.run.out;
    EXPECT_TRUE(says(page, "bad compile status false"));
    // The page asks for antialias: true and must be told false: the context attributes report what
    // the context got, not what was requested.
    EXPECT_TRUE(says(page, "antialias false"));
    // The suffix gives the type of the answer: f for Float32Array, i for Int32Array, a for another
    // object such as a plain array. Booleans come back as booleans though they were set with
    // uniform1i and uniform2i, so 1, 0 for the bvec2 reads [true,false]a. The last null is the
    // answer for a null location.
    EXPECT_TRUE(says(page, "uniforms 1.5 [1,2,3]f 7 true [true,false]a [1,2,3,4]f 9 null"))
        << page.run.out;
    // WebGL 1 takes UNSIGNED_INT indices only with an extension, which this page doesn't enable,
    // so that draw gives INVALID_ENUM. The second draw has no element buffer bound and gives
    // INVALID_OPERATION. The page empties the error queue before the first draw and reads it after
    // each, so neither answer can come from an earlier call.
    EXPECT_TRUE(says(page, "unsigned int true unbound true bindings null null"));
    // Neither refused draw reached the screen.
    ASSERT_FALSE(page.picture.empty());
    // Opaque red, the colour of the clear. The first refused draw had its program, vertices and
    // attribute ready, so green here would mean that it was carried out after all.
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

// The source canvas has red in its top four rows and half-transparent blue below. The page turns
// blending off, so a texel's alpha lands in the drawing buffer unchanged and can be read back. It
// sets both pixel-store flags before each upload, because they stay set on the context and would
// otherwise carry over from the case before.
TEST(WebGLCanvasPages, CanvasTexturesHonourFlipYAndPremultiply) {
  // Half alpha is stored as 128 by the 2D canvas (0.5 x 255 rounded).
  const std::string red = "255 0 0 255", blue = "0 0 255 128", premultipliedBlue = "0 0 128 128";
  // Without a flip the canvas's top row becomes texture row 0, which the quad draws at the bottom,
  // so plain shows red below and blue above. Each texel covers 8 screen rows: y = 60 reads texel
  // row 7 and y = 4 reads row 0. Premultiplying turns the blue into 255 x 128 / 255 = 128 and
  // leaves the opaque red as it was. The sub cases must match their texImage2D counterparts.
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
    // Four frames are enough here, since the page makes its uploads, draws and reads in a single
    // animation callback and asks for no other.
    PageRun page = runPage(withHelpers(kCanvasTextures), batched, "64x64", 4);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    for (const auto& [name, line] : want) {
      EXPECT_TRUE(says(page, name + ": " + line)) << name << "\n" << page.run.out;
    }
  }
}


// A page's script (with the helpers) on a canvas of `width` x `height`;
// its lines tell what it read.
std::string scriptPage(const std::string& script, int width = 64, int height = 64) {
  // The helpers go in ahead of the script, so no marker is needed, and the script finds its canvas
  // under the id c. px takes the context as an argument so that a page with several contexts can
  // read from each; shader, program and quad use whatever `gl` holds at that moment. Its y counts
  // from the bottom, as readPixels does.
  return "<canvas id=\"c\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\"></canvas><script>" + kHelpers +
         "function px(g, x, y) {"
         "  var v = new Uint8Array(4); g.readPixels(x, y, 1, 1, g.RGBA, g.UNSIGNED_BYTE, v);"
         "  return Array.prototype.join.call(v, ' ');"
         "}" +
         script + "</script>";
}

// Runs the page on both roads and expects each line (as Chromium prints
// it for the same page) in its output.
void expectLines(const std::string& page, const std::vector<std::string>& lines, const std::string& size = "64x64",
                 int frames = 6) {
  // Each line is looked for separately, so their order in the output is not checked, and nor is
  // the picture. A missing line is reported together with the page's whole output, and the
  // remaining lines are still tried. Tests that also need pixels from the screenshot call runPage
  // themselves.
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun run = runPage(page, batched, size, frames);
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err;
    for (const std::string& line : lines) EXPECT_TRUE(says(run, line)) << line << "\n" << run.run.out;
  }
}

// An offscreen WebGL canvas, green over red (GL rows: its top half
// green), read back, taken as a texture by the WebGL main canvas and drawn
// by a 2D canvas: both copies show it upright.
TEST(WebGLCanvasPages, AnOffscreenWebGLCanvasIsCopiedUpright) {
  // The scissored clear covers GL rows 4 to 7 of 8, the upper half, so row 6 reads green and row 1
  // red. The page clears, reads and copies in one stretch of script: without
  // preserveDrawingBuffer, a WebGL canvas may lose its contents once the browser has presented it.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "var off = document.createElement('canvas'); off.width = 8; off.height = 8;"
      "var og = off.getContext('webgl');"
      "og.clearColor(1, 0, 0, 1); og.clear(og.COLOR_BUFFER_BIT);"
      "og.enable(og.SCISSOR_TEST); og.scissor(0, 4, 8, 4);"
      "og.clearColor(0, 1, 0, 1); og.clear(og.COLOR_BUFFER_BIT);"
      "var out = ['source top ' + px(og, 4, 6) + ' bottom ' + px(og, 4, 1)];"
      "var p = program(shader(gl.VERTEX_SHADER, 'attribute vec2 p; varying vec2 uv;"
      "  void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }'),"
      "  shader(gl.FRAGMENT_SHADER, 'precision mediump float; varying vec2 uv; uniform sampler2D t;"
      "  void main() { gl_FragColor = texture2D(t, uv); }'));"
      "quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
      "var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
      "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);"
      "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);"
      "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);"
      "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);"
      "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, off);"
      "gl.useProgram(p); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
      "gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);"
      "out.push('texture top ' + px(gl, 32, 60) + ' bottom ' + px(gl, 32, 4));"
      "var two = document.createElement('canvas'); two.width = 8; two.height = 8;"
      "var c2 = two.getContext('2d'); c2.drawImage(off, 0, 0);"
      "function at2(x, y) { return Array.prototype.join.call(c2.getImageData(x, y, 1, 1).data, ' '); }"
      "out.push('drawImage top ' + at2(4, 1) + ' bottom ' + at2(4, 6));"
      "console.log(out.join(' | '));";
  // The texture part shows red on top because, without UNPACK_FLIP_Y_WEBGL, the canvas's top row
  // becomes texture row 0 and the quad draws that row at the bottom. The drawImage part shows
  // green on top because getImageData counts its rows from the top: row 1 lies in the green half
  // and row 6 in the red.
  expectLines(scriptPage(script), {"source top 0 255 0 255 bottom 255 0 0 255 | texture top 255 0 0 255 bottom "
                                   "0 255 0 255 | drawImage top 0 255 0 255 bottom 255 0 0 255"});
}

// WebGL contexts made after 2D canvases drew (an offscreen one, and a 2D
// main canvas that was shown) read GL's initial state, each value as
// Chromium reads it.
TEST(WebGLQueryPages, ANewContextStartsAtTheInitialState) {
  // The 2D work comes first on purpose: a half-transparent fill, text and image copies, repeated
  // in part over three frames, could all leave blending, textures or buffers set in GL. The page
  // then asks new contexts for their state. state() reads ACTIVE_TEXTURE before its loop switches
  // units, and puts unit 0 back afterwards. It covers eight units, the fewest that WebGL 1 allows
  // an implementation to offer.
  const char* script =
      "var names = ['BLEND', 'BLEND_SRC_RGB', 'BLEND_SRC_ALPHA', 'BLEND_DST_RGB', 'BLEND_DST_ALPHA',"
      "  'BLEND_EQUATION_RGB', 'BLEND_EQUATION_ALPHA', 'BLEND_COLOR', 'CULL_FACE', 'CULL_FACE_MODE',"
      "  'FRONT_FACE', 'DEPTH_TEST', 'DEPTH_FUNC', 'DEPTH_WRITEMASK', 'DEPTH_RANGE', 'DEPTH_CLEAR_VALUE',"
      "  'COLOR_CLEAR_VALUE', 'COLOR_WRITEMASK', 'DITHER', 'POLYGON_OFFSET_FILL', 'POLYGON_OFFSET_FACTOR',"
      "  'POLYGON_OFFSET_UNITS', 'SAMPLE_ALPHA_TO_COVERAGE', 'SAMPLE_COVERAGE', 'SAMPLE_COVERAGE_VALUE',"
      "  'SAMPLE_COVERAGE_INVERT', 'SCISSOR_TEST', 'STENCIL_TEST', 'STENCIL_FUNC', 'STENCIL_REF',"
      "  'STENCIL_VALUE_MASK', 'STENCIL_WRITEMASK', 'STENCIL_FAIL', 'STENCIL_PASS_DEPTH_FAIL',"
      "  'STENCIL_PASS_DEPTH_PASS', 'STENCIL_BACK_FUNC', 'STENCIL_BACK_WRITEMASK', 'STENCIL_CLEAR_VALUE',"
      "  'LINE_WIDTH', 'ACTIVE_TEXTURE', 'TEXTURE_BINDING_2D', 'TEXTURE_BINDING_CUBE_MAP',"
      "  'ARRAY_BUFFER_BINDING', 'ELEMENT_ARRAY_BUFFER_BINDING', 'CURRENT_PROGRAM', 'FRAMEBUFFER_BINDING',"
      "  'RENDERBUFFER_BINDING', 'PACK_ALIGNMENT', 'UNPACK_ALIGNMENT', 'UNPACK_FLIP_Y_WEBGL',"
      "  'UNPACK_PREMULTIPLY_ALPHA_WEBGL', 'GENERATE_MIPMAP_HINT'];"
      "function state(gl) {"
      "  var out = names.map(function (n) {"
      "    var v = gl.getParameter(gl[n]);"
      "    if (v && typeof v === 'object' && 'length' in v) v = '[' + Array.prototype.join.call(v) + ']';"
      "    return n + '=' + v;"
      "  });"
      "  for (var u = 0; u < 8; u++) {"
      "    gl.activeTexture(gl.TEXTURE0 + u);"
      "    out.push('unit' + u + '=' + gl.getParameter(gl.TEXTURE_BINDING_2D) + '/' +"
      "             gl.getParameter(gl.TEXTURE_BINDING_CUBE_MAP));"
      "  }"
      "  gl.activeTexture(gl.TEXTURE0);"
      "  return out.join(' ') + ' error ' + gl.getError();"
      "}"
      "var image = document.createElement('canvas'); image.width = 16; image.height = 16;"
      "var c2 = image.getContext('2d');"
      "c2.fillStyle = 'rgba(255, 0, 0, 0.5)'; c2.fillRect(0, 0, 16, 16);"
      "c2.font = '10px sans-serif'; c2.fillText('a', 2, 10); c2.drawImage(image, 4, 4);"
      "var main = document.getElementById('c');"
      "var m2 = MAIN2D ? main.getContext('2d') : c2;"
      "m2.drawImage(image, 0, 0); m2.fillText('b', 20, 20);"
      "var frames = 0;"
      "function frame() {"
      "  m2.fillRect(0, 0, 4, 4);"
      "  if (++frames < 3) { requestAnimationFrame(frame); return; }"
      "  if (!MAIN2D) console.log('main ' + state(main.getContext('webgl')));"
      "  var off = document.createElement('canvas'); off.width = 16; off.height = 16;"
      "  console.log('offscreen ' + state(off.getContext('webgl')));"
      "  var other = document.createElement('canvas'); other.width = 16; other.height = 16;"
      "  document.body.appendChild(other);"
      "  console.log('appended ' + state(other.getContext('webgl')));"
      "}"
      "requestAnimationFrame(frame);";
  // Enum values print in decimal: 32774 is FUNC_ADD, 1029 BACK, 2305 CCW, 513 LESS, 519 ALWAYS,
  // 7680 KEEP, 33984 TEXTURE0 and 4352 DONT_CARE. The stencil masks read 4294967295, all 32 bits
  // set, and not -1. The closing error 0 covers the names too, since getParameter raises
  // INVALID_ENUM for one it doesn't know.
  const std::string initial =
      "BLEND=false BLEND_SRC_RGB=1 BLEND_SRC_ALPHA=1 BLEND_DST_RGB=0 BLEND_DST_ALPHA=0 "
      "BLEND_EQUATION_RGB=32774 BLEND_EQUATION_ALPHA=32774 BLEND_COLOR=[0,0,0,0] CULL_FACE=false "
      "CULL_FACE_MODE=1029 FRONT_FACE=2305 DEPTH_TEST=false DEPTH_FUNC=513 DEPTH_WRITEMASK=true "
      "DEPTH_RANGE=[0,1] DEPTH_CLEAR_VALUE=1 COLOR_CLEAR_VALUE=[0,0,0,0] "
      "COLOR_WRITEMASK=[true,true,true,true] DITHER=true POLYGON_OFFSET_FILL=false "
      "POLYGON_OFFSET_FACTOR=0 POLYGON_OFFSET_UNITS=0 SAMPLE_ALPHA_TO_COVERAGE=false "
      "SAMPLE_COVERAGE=false SAMPLE_COVERAGE_VALUE=1 SAMPLE_COVERAGE_INVERT=false SCISSOR_TEST=false "
      "STENCIL_TEST=false STENCIL_FUNC=519 STENCIL_REF=0 STENCIL_VALUE_MASK=4294967295 "
      "STENCIL_WRITEMASK=4294967295 STENCIL_FAIL=7680 STENCIL_PASS_DEPTH_FAIL=7680 "
      "STENCIL_PASS_DEPTH_PASS=7680 STENCIL_BACK_FUNC=519 STENCIL_BACK_WRITEMASK=4294967295 "
      "STENCIL_CLEAR_VALUE=0 LINE_WIDTH=1 ACTIVE_TEXTURE=33984 TEXTURE_BINDING_2D=null "
      "TEXTURE_BINDING_CUBE_MAP=null ARRAY_BUFFER_BINDING=null ELEMENT_ARRAY_BUFFER_BINDING=null "
      "CURRENT_PROGRAM=null FRAMEBUFFER_BINDING=null RENDERBUFFER_BINDING=null PACK_ALIGNMENT=4 "
      "UNPACK_ALIGNMENT=4 UNPACK_FLIP_Y_WEBGL=false UNPACK_PREMULTIPLY_ALPHA_WEBGL=false "
      "GENERATE_MIPMAP_HINT=4352 unit0=null/null unit1=null/null unit2=null/null unit3=null/null "
      "unit4=null/null unit5=null/null unit6=null/null unit7=null/null error 0";
  // MAIN2D is set in front of the script to choose the page's variant. With true, the main canvas
  // holds a 2D context and cannot give a WebGL one as well, so just the other two canvases report.
  // With false, the main canvas stays without a context until the third frame, and its WebGL state
  // is checked too.
  expectLines(scriptPage(std::string("var MAIN2D = true;") + script), {"offscreen " + initial, "appended " + initial});
  expectLines(scriptPage(std::string("var MAIN2D = false;") + script),
              {"main " + initial, "offscreen " + initial, "appended " + initial});
}

// A context made with alpha false has no alpha: none reported, none kept
// (a clear to alpha 0 reads 255) and blending by the destination's alpha
// takes 1, so the box drawn blue over dark blue stays blue on screen.
TEST(WebGLCanvasPages, AContextWithoutAlphaKeepsNone) {
  // The blend function is source x destination alpha + destination x 0. With a destination alpha
  // of 1, the blue source comes through as 0 0 255 255; with the 0 that the clear asked for, the
  // result would be black. The page reads the cleared pixel before it draws, as the draw then
  // replaces it.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl', {alpha: false});"
      "var out = ['alpha ' + gl.getContextAttributes().alpha + ' bits ' + gl.getParameter(gl.ALPHA_BITS) +"
      "           ' mask ' + Array.prototype.join.call(gl.getParameter(gl.COLOR_WRITEMASK))];"
      "var p = program(shader(gl.VERTEX_SHADER, quadVs), shader(gl.FRAGMENT_SHADER, colourFs));"
      "quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
      "function frame() {"
      "  gl.clearColor(0, 0, 0.5, 0); gl.clear(gl.COLOR_BUFFER_BIT);"
      "  var cleared = px(gl, 32, 32);"
      "  gl.useProgram(p); gl.uniform4f(gl.getUniformLocation(p, 'colour'), 0, 0, 1, 1);"
      "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
      "  gl.enable(gl.BLEND); gl.blendFunc(gl.DST_ALPHA, gl.ZERO);"
      "  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);"
      "  gl.disable(gl.BLEND);"
      "  console.log(out.join(' ') + ' cleared ' + cleared + ' blended ' + px(gl, 32, 32));"
      "  requestAnimationFrame(frame);"
      "}"
      "requestAnimationFrame(frame);";
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    PageRun run = runPage(scriptPage(script), batched);
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err;
    // The clear's blue of 0.5 reads as 128 (127.5 rounded up), and its alpha of 0 reads as 255.
    // The colour mask still reports true for alpha: the missing channel must show in ALPHA_BITS
    // and in the pixels, not as a changed mask.
    EXPECT_TRUE(says(run, "alpha false bits 0 mask true,true,true,true cleared 0 0 128 255 blended 0 0 255 255"))
        << run.run.out;
    ASSERT_FALSE(run.picture.empty());
    // Opaque blue in the screenshot as well. This is why the test calls runPage directly: the
    // value that readPixels gives and the one that reaches the screen are checked separately.
    EXPECT_EQ(run.picture.at(32, 32), 0x0000FFFFu);
  }
}

// A page that makes a small WebGL canvas every frame and drops it, as a
// conformance harness or an engine's probe does, is never refused one: the
// dropped ones are freed long before the page reaches the bound on live
// contexts.
TEST(WebGLCanvasPages, CanvasesAPageDropsDoNotCountAgainstItsContexts) {
  // `dropped` is local to the callback, so once it returns the page holds no reference to the
  // canvas or its context. A refused context comes back as null and is counted. The page makes one
  // canvas per animation frame, which leaves the player time between them to free what was
  // dropped.
  const char* script =
      "var made = 0, refused = 0;"
      "function frame() {"
      "  var dropped = document.createElement('canvas').getContext('webgl');"
      "  if (!dropped) refused++;"
      "  if (++made == 100) console.log('made ' + made + ' refused ' + refused);"
      "  else requestAnimationFrame(frame);"
      "}"
      "requestAnimationFrame(frame);";
  // The message comes on the hundredth animation callback, so the run needs more than 100 frames;
  // 120 leaves some over. With the default of 10 the line would never be written. This test makes
  // the direct run alone.
  PageRun run = runPage(scriptPage(script), false, "64x64", 120);
  ASSERT_EQ(run.run.exitCode, 0) << run.run.err;
  EXPECT_TRUE(says(run, "made 100 refused 0")) << run.run.out;
}

// An offscreen canvas made with alpha false and no size, sized after its
// context as engines size theirs (width, then height), keeps no alpha
// either: its drawing buffer reads alpha 255 after a clear to 0, after
// each resize, and blending by its alpha takes 1.
TEST(WebGLCanvasPages, AnOffscreenContextWithoutAlphaKeepsNoneAfterAResize) {
  // `gl` is the offscreen context here, so the helpers build their program and buffer there. The
  // program, attribute and colour are set once, before the first resize, and must still hold after
  // both. The viewport is set again for each size, because the canvas had no area when its context
  // was made. Setting width and then height resizes the canvas twice per round, with a
  // half-changed size in between.
  const char* script =
      "var main = document.getElementById('c').getContext('webgl');"
      "var off = document.createElement('canvas'); off.width = 0; off.height = 0;"
      "var gl = off.getContext('webgl', {alpha: false, stencil: true});"
      "var out = [];"
      "var p = program(shader(gl.VERTEX_SHADER, quadVs), shader(gl.FRAGMENT_SHADER, colourFs));"
      "quad([-1, -1, 1, -1, -1, 1, 1, 1]);"
      "gl.useProgram(p); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
      "gl.uniform4f(gl.getUniformLocation(p, 'colour'), 0, 1, 0, 1);"
      "[[16, 16], [40, 24]].forEach(function (size) {"
      "  off.width = size[0]; off.height = size[1];"
      "  gl.viewport(0, 0, size[0], size[1]);"
      "  gl.clearColor(0, 0, 0.5, 0); gl.clear(gl.COLOR_BUFFER_BIT);"
      "  var cleared = px(gl, 8, 8);"
      "  gl.enable(gl.BLEND); gl.blendFunc(gl.DST_ALPHA, gl.ZERO);"
      "  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4); gl.disable(gl.BLEND);"
      "  out.push(size.join('x') + ' cleared ' + cleared + ' blended ' + px(gl, 8, 8));"
      "});"
      "console.log('offscreen ' + out.join(' | '));";
  // Both sizes must give the same values. The clear to (0, 0, 0.5, 0) reads 0 0 128 255, and the
  // green quad multiplied by a destination alpha of 1 stays 0 255 0 255. A buffer that took on
  // real alpha after a resize would read 0 after the clear and turn the blended pixel black.
  expectLines(scriptPage(script),
              {"offscreen 16x16 cleared 0 0 128 255 blended 0 255 0 255 | 40x24 cleared 0 0 128 255 blended 0 255 0 255"});
}

// A 32 x 32 canvas shown on a 64 x 64 view: its drawing buffer is 32 x 32
// for readPixels, copyTexSubImage2D and copyTexImage2D (a rectangle
// reaching past the canvas too), pixel for pixel as in Chromium.
TEST(WebGLCanvasPages, ACanvasSmallerThanTheViewCopiesAndReadsItsOwnPixels) {
  // The page paints the canvas red with a green square on pixels 0 to 7 and a blue one on 24 to
  // 31, then reads on both sides of an edge: (7,7) green, (8,8) red. A copy scaled to the view
  // would move or blur that edge. Textures can't be read directly in WebGL 1, so each copy is
  // attached to a framebuffer and read from there.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "function frame() {"
      "  gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
      "  gl.enable(gl.SCISSOR_TEST); gl.scissor(0, 0, 8, 8); gl.clearColor(0, 1, 0, 1);"
      "  gl.clear(gl.COLOR_BUFFER_BIT);"
      "  gl.scissor(24, 24, 8, 8); gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
      "  gl.disable(gl.SCISSOR_TEST);"
      "  var read = 'read ' + [px(gl, 4, 4), px(gl, 28, 28), px(gl, 16, 16), px(gl, 7, 7), px(gl, 8, 8)].join(', ');"
      "  var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
      "  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
      "  while (gl.getError()) {}"
      "  gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 0, 16, 16);"
      "  var subError = gl.getError();"
      "  var t2 = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t2);"
      "  gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 20, 20, 12, 12, 0);"
      "  var imageError = gl.getError();"
      "  var fb = gl.createFramebuffer(); gl.bindFramebuffer(gl.FRAMEBUFFER, fb);"
      "  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);"
      "  var sub = 'sub ' + subError + ' ' + [px(gl, 4, 4), px(gl, 12, 12), px(gl, 7, 7), px(gl, 8, 8)].join(', ');"
      "  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t2, 0);"
      "  var image = 'image ' + imageError + ' ' +"
      "              [px(gl, 2, 2), px(gl, 10, 10), px(gl, 3, 3), px(gl, 4, 4)].join(', ');"
      "  gl.bindFramebuffer(gl.FRAMEBUFFER, null);"
      "  console.log(read + ' | ' + sub + ' | ' + image);"
      "}"
      "requestAnimationFrame(frame);";
  // The first number after sub and image is the GL error. The copyTexImage2D rectangle starts at
  // (20,20) and is 12 wide, so it ends at the canvas's edge, 32. Its pixel (3,3) is canvas pixel
  // (23,23), red, and its (4,4) is (24,24), the first blue one; an offset wrong by one pixel would
  // change one of the two.
  expectLines(scriptPage(script, 32, 32),
              {"read 0 255 0 255, 0 0 255 255, 255 0 0 255, 0 255 0 255, 255 0 0 255 | sub 0 0 255 0 255, 255 0 0 "
               "255, 0 255 0 255, 255 0 0 255 | image 0 255 0 0 255, 0 0 255 255, 255 0 0 255, 0 0 255 255"});
}

// Triangles whose corners are read with each attribute type, normalised
// or not, at several offsets and strides (multiples of the type's size),
// on a 50 x 50 canvas the view shows at twice its size: inside green,
// outside the clear colour, read back at canvas pixels.
TEST(WebGLPages, AttributesOfEveryTypeReadAtOffsetsAndStrides) {
  // Each row of `types` gives the enum's name, its size in bytes, whether to normalise, the stored
  // value that reads as 1.0, and the array type. The corners (0,1), (1,0) and (0,0) make a
  // triangle in the upper right quarter, on canvas pixels (25,50), (50,25) and (25,25). Before
  // each case the buffer is filled with zeros, so that vertices left by the last one can't make a
  // wrong offset or stride look right.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "var p = program(shader(gl.VERTEX_SHADER, 'attribute vec4 p; void main() { gl_Position = p; }'),"
      "                shader(gl.FRAGMENT_SHADER, colourFs));"
      "gl.useProgram(p); gl.uniform4f(gl.getUniformLocation(p, 'colour'), 0, 1, 0, 1);"
      "var corners = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, corners);"
      "gl.bufferData(gl.ARRAY_BUFFER, 1024, gl.STATIC_DRAW);"
      "gl.enableVertexAttribArray(0);"
      "var types = ["
      "  ['FLOAT', 4, false, 1, Float32Array], ['SHORT', 2, true, 32767, Int16Array],"
      "  ['SHORT', 2, false, 1, Int16Array], ['UNSIGNED_SHORT', 2, true, 65535, Uint16Array],"
      "  ['UNSIGNED_SHORT', 2, false, 1, Uint16Array], ['BYTE', 1, true, 127, Int8Array],"
      "  ['BYTE', 1, false, 1, Int8Array], ['UNSIGNED_BYTE', 1, true, 255, Uint8Array],"
      "  ['UNSIGNED_BYTE', 1, false, 1, Uint8Array]];"
      "var failures = [], count = 0;"
      "types.forEach(function (t) {"
      "  var size = t[1], one = t[3];"
      "  [1, 2, 3].forEach(function (o) {"
      "    [0, 3, 4, 5].forEach(function (s) {"
      "      var offset = o * size, stride = s * size, step = stride || 3 * size;"
      "      var bytes = new ArrayBuffer(2 * step + 3 * size);"
      "      [[0, one, 0], [one, 0, 0], [0, 0, 0]].forEach(function (corner, i) {"
      "        new t[4](bytes, i * step, 3).set(corner);"
      "      });"
      "      gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Uint8Array(1024));"
      "      gl.bufferSubData(gl.ARRAY_BUFFER, offset, bytes);"
      "      gl.vertexAttribPointer(0, 3, gl[t[0]], t[2], stride, offset);"
      "      gl.clearColor(0, 0, 0, 0); gl.clear(gl.COLOR_BUFFER_BIT);"
      "      gl.drawArrays(gl.TRIANGLES, 0, 3);"
      "      var seen = [px(gl, 0, 0), px(gl, 0, 49), px(gl, 26, 40), px(gl, 26, 27), px(gl, 40, 27)].join(', ');"
      "      var error = gl.getError();"
      "      ++count;"
      "      if (seen !== '0 0 0 0, 0 0 0 0, 0 255 0 255, 0 255 0 255, 0 255 0 255' || error)"
      "        failures.push(t[0] + (t[2] ? ' normalized' : '') + ' offset ' + offset + ' stride ' + stride +"
      "                      ': ' + seen + ' error ' + error);"
      "    });"
      "  });"
      "});"
      "console.log('attributes ' + count + ' cases, ' + failures.length + ' not green' +"
      "            (failures.length ? ': ' + failures.slice(0, 4).join('; ') : ''));";
  // Nine types x three offsets x four strides make 108 cases. A stride of 0 means tightly packed,
  // so its corners lie 3 x size apart, just as with an explicit stride of 3. The largest case,
  // FLOAT at offset 12 and stride 20, ends at byte 12 + 2 x 20 + 12 = 64, well inside the
  // 1024-byte buffer. On failure the line lists up to four of the cases.
  expectLines(scriptPage(script, 50, 50), {"attributes 108 cases, 0 not green"}, "100x100");
}

// A shader deleted while attached lives on until it is detached; polygon
// offset moves depth as GL's formula says, on the main canvas and on an
// offscreen one.
TEST(WebGLPages, DeletedAttachedShadersAndPolygonOffsetAnswerAsWebGL) {
  // offsets() assigns its context to the page's `gl`, because the helpers work on that variable;
  // without it the offscreen round would build its shaders in the main context. Each case draws a
  // red triangle with no offset, then the same triangle in green with one, under depthFunc LESS.
  // Green wins just where the offset brought it nearer, and equal depth leaves red.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "var s = shader(gl.VERTEX_SHADER, quadVs);"
      "var p = gl.createProgram(); gl.attachShader(p, s);"
      "var out = ['before ' + gl.isShader(s)];"
      "gl.deleteShader(s);"
      "out.push('deleted ' + gl.isShader(s) + ' status ' + gl.getShaderParameter(s, gl.DELETE_STATUS) +"
      "         ' error ' + gl.getError());"
      "gl.detachShader(p, s);"
      "out.push('detached ' + gl.isShader(s) + ' error ' + gl.getError());"
      "console.log(out.join(' | '));"
      "function offsets(g, name) {"
      "  gl = g;"
      "  var q = program(shader(gl.VERTEX_SHADER, 'attribute vec3 position;"
      "    void main() { gl_Position = vec4(position, 1.0); }'), shader(gl.FRAGMENT_SHADER, colourFs));"
      "  gl.useProgram(q);"
      "  var where = gl.getUniformLocation(q, 'colour');"
      "  var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);"
      "  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 0, 0);"
      "  var flat = [-1, -1, 0, 3, -1, 0, -1, 3, 0], slope = [-1, -1, -0.5, 3, -1, 0.5, -1, 3, -0.5];"
      "  var result = [name];"
      "  [[flat, 0, -1, 'flat units -1'], [flat, 0, 0, 'flat none'], [slope, -1, 0, 'slope factor -1'],"
      "   [slope, 1, 0, 'slope factor 1'], [[-1, -1, 0.25, 3, -1, 0.25, -1, 3, 0.25], 0, -4, 'units -4 at 0.25']"
      "  ].forEach(function (c) {"
      "    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(c[0]), gl.STATIC_DRAW);"
      "    gl.enable(gl.DEPTH_TEST); gl.depthFunc(gl.LESS);"
      "    gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);"
      "    gl.disable(gl.POLYGON_OFFSET_FILL);"
      "    gl.uniform4f(where, 1, 0, 0, 1); gl.drawArrays(gl.TRIANGLES, 0, 3);"
      "    gl.enable(gl.POLYGON_OFFSET_FILL); gl.polygonOffset(c[1], c[2]);"
      "    gl.uniform4f(where, 0, 1, 0, 1); gl.drawArrays(gl.TRIANGLES, 0, 3);"
      "    gl.disable(gl.POLYGON_OFFSET_FILL);"
      "    var v = new Uint8Array(4); gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, v);"
      "    result.push(c[3] + ' ' + (v[0] ? 'red' : v[1] ? 'green' : 'other'));"
      "  });"
      "  console.log(result.join(' | ') + ' | error ' + gl.getError());"
      "}"
      "offsets(gl, 'main');"
      "var off = document.createElement('canvas'); off.width = 16; off.height = 16;"
      "offsets(off.getContext('webgl'), 'offscreen');";
  // With no offset the depths are equal and LESS fails, so red stays. The sloped triangle rises by
  // 1 in clip z over 4 clip units, which is 0.5 in depth over 32 pixels of a 16-pixel canvas, or
  // 1/64 per pixel. Factor -1 moves it nearer by that much and gives green; factor 1 moves it away
  // and gives red. Negative units also bring it nearer.
  const std::string offsets =
      " | flat units -1 green | flat none red | slope factor -1 green | slope factor 1 red | units -4 at 0.25 "
      "green | error 0";
  // While attached, the deleted shader still answers isShader with true and its delete status
  // reads true; detaching it makes isShader false. None of these calls may raise an error. The
  // main and the offscreen context must give the same offset results, which is why both lines use
  // one string.
  expectLines(scriptPage(script, 16, 16),
              {"before true | deleted true status true error 0 | detached false error 0",
               "main" + offsets, "offscreen" + offsets},
              "16x16");
}

// The shaders a program holds (a deleted one too, until detached) and
// the state of a vertex attribute, each answered as the browser does: its
// own objects, null with INVALID_VALUE for a deleted program or an index
// past the last, null with INVALID_ENUM for a name that is no attribute's.
TEST(WebGLQueryPages, AttachedShadersAndVertexAttributesAnswerAsWebGL) {
  // show() compares by identity, so a query must return the very object the page created; a new
  // wrapper for the same GL object prints as something else. Each answer is followed by getError,
  // which also clears the error, so that a failure is counted against the query that caused it.
  // The page makes b2 after the attribute pointer is set, to tell the attribute's own buffer from
  // the one currently bound.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "var vs = shader(gl.VERTEX_SHADER, quadVs), fs = shader(gl.FRAGMENT_SHADER, colourFs);"
      "var b1 = null, b2 = null;"
      "function show(x) {"
      "  if (x === null || typeof x !== 'object') return String(x);"
      "  if (Array.isArray(x)) return '[' + x.map(function (s) { return s === vs ? 'vs' : s === fs ? 'fs' : s; }) + ']';"
      "  if (x instanceof Float32Array) return 'F32[' + Array.prototype.join.call(x) + ']';"
      "  return x === b1 ? 'b1' : x === b2 ? 'b2' : 'other';"
      "}"
      "var p = gl.createProgram(), out = [];"
      "out.push('empty ' + show(gl.getAttachedShaders(p)) + ' ' + gl.getError());"
      "gl.attachShader(p, fs);"
      "out.push('fs ' + show(gl.getAttachedShaders(p)) + ' ' + gl.getError());"
      "gl.attachShader(p, vs);"
      "out.push('both ' + show(gl.getAttachedShaders(p)) + ' ' + gl.getError());"
      "gl.linkProgram(p); gl.deleteShader(vs);"
      "out.push('deleted vs ' + show(gl.getAttachedShaders(p)) + ' ' + gl.getError());"
      "gl.detachShader(p, vs);"
      "out.push('detached vs ' + show(gl.getAttachedShaders(p)) + ' ' + gl.getError());"
      "var gone = gl.createProgram(); gl.deleteProgram(gone);"
      "out.push('deleted program ' + show(gl.getAttachedShaders(gone)) + ' ' + gl.getError());"
      "out.push('source ' + (gl.getShaderSource(fs) === colourFs) + ' new ' +"
      "         JSON.stringify(gl.getShaderSource(gl.createShader(gl.VERTEX_SHADER))));"
      "console.log(out.join(' | '));"
      "var names = ['VERTEX_ATTRIB_ARRAY_BUFFER_BINDING', 'VERTEX_ATTRIB_ARRAY_ENABLED', 'VERTEX_ATTRIB_ARRAY_SIZE',"
      "  'VERTEX_ATTRIB_ARRAY_STRIDE', 'VERTEX_ATTRIB_ARRAY_TYPE', 'VERTEX_ATTRIB_ARRAY_NORMALIZED',"
      "  'CURRENT_VERTEX_ATTRIB'];"
      "function attrib(i) {"
      "  return names.map(function (n) {"
      "    return n.replace('VERTEX_ATTRIB_ARRAY_', '') + '=' + show(gl.getVertexAttrib(i, gl[n]));"
      "  }).join(' ') + ' offset=' + gl.getVertexAttribOffset(i, gl.VERTEX_ATTRIB_ARRAY_POINTER) +"
      "  ' error ' + gl.getError();"
      "}"
      "out = ['initial ' + attrib(1)];"
      "b1 = quad([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);"
      "gl.vertexAttribPointer(1, 3, gl.SHORT, true, 12, 4); gl.enableVertexAttribArray(1);"
      "b2 = quad([0, 0]);"
      "gl.vertexAttrib3f(1, 0.5, 2, -1);"
      "out.push('set ' + attrib(1));"
      "gl.vertexAttrib1f(2, 7);"
      "out.push('generic ' + show(gl.getVertexAttrib(2, gl.CURRENT_VERTEX_ATTRIB)));"
      "gl.deleteBuffer(b1);"
      "out.push('deleted ' + show(gl.getVertexAttrib(1, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)) + ' ' + gl.getError());"
      "var max = gl.getParameter(gl.MAX_VERTEX_ATTRIBS);"
      "out.push('bad index ' + show(gl.getVertexAttrib(max, gl.VERTEX_ATTRIB_ARRAY_SIZE)) + ' ' + gl.getError() +"
      "         ' offset ' + gl.getVertexAttribOffset(max, gl.VERTEX_ATTRIB_ARRAY_POINTER) + ' ' + gl.getError());"
      "out.push('bad name ' + show(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_POINTER)) + ' ' + gl.getError() +"
      "         ' offset ' + gl.getVertexAttribOffset(0, gl.VERTEX_ATTRIB_ARRAY_SIZE) + ' ' + gl.getError());"
      "console.log(out.join(' | '));";
  // The fragment shader is attached first, yet the list must come back as [vs,fs], so the order of
  // attachment doesn't show. 1281 is INVALID_VALUE and 1280 INVALID_ENUM; types 5126 and 5122 are
  // FLOAT and SHORT. The attribute keeps b1 although b2 was bound later, and reads null once b1 is
  // deleted. Components that a vertexAttrib call leaves out become 0, 0, 1, so 7 reads [7,0,0,1].
  expectLines(scriptPage(script),
              {"empty [] 0 | fs [fs] 0 | both [vs,fs] 0 | deleted vs [vs,fs] 0 | detached vs [fs] 0 | deleted "
               "program null 1281 | source true new \"\"",
               "initial BUFFER_BINDING=null ENABLED=false SIZE=4 STRIDE=0 TYPE=5126 NORMALIZED=false "
               "CURRENT_VERTEX_ATTRIB=F32[0,0,0,1] offset=0 error 0 | set BUFFER_BINDING=b1 ENABLED=true SIZE=3 "
               "STRIDE=12 TYPE=5122 NORMALIZED=true CURRENT_VERTEX_ATTRIB=F32[0.5,2,-1,1] offset=4 error 0 | "
               "generic F32[7,0,0,1] | deleted null 0 | bad index null 1281 offset 0 1281 | bad name null 1280 "
               "offset 0 1280"});
}

// What a framebuffer has at each attachment point, answered as the
// browser does: the type, the page's own texture or renderbuffer, a
// texture's level and face; nothing once detached with null; null with
// INVALID_OPERATION with no framebuffer bound and with INVALID_ENUM for a
// name the attachment has not.
TEST(WebGLQueryPages, FramebufferAttachmentsAnswerAsWebGL) {
  // at() asks for the four names at one attachment point and writes value/error for each, taking
  // the error straight after its query so that it can't spill into the next. The texture and the
  // renderbuffer are both bound before they are attached, since in GL a name becomes an object of
  // its kind when it is first bound. As above, show() compares by identity with the page's own
  // objects.
  const char* script =
      "var gl = document.getElementById('c').getContext('webgl');"
      "var names = ['OBJECT_TYPE', 'OBJECT_NAME', 'TEXTURE_LEVEL', 'TEXTURE_CUBE_MAP_FACE'];"
      "var tex = gl.createTexture(), rb = gl.createRenderbuffer();"
      "function show(v) { return v === tex ? 'tex' : v === rb ? 'rb' : String(v); }"
      "function at(point) {"
      "  return names.map(function (n) {"
      "    var v = gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, point, gl['FRAMEBUFFER_ATTACHMENT_' + n]);"
      "    return n + '=' + show(v) + '/' + gl.getError();"
      "  }).join(' ');"
      "}"
      "var out = ['unbound ' + show(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,"
      "  gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)) + ' ' + gl.getError()];"
      "gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());"
      "out.push('none ' + at(gl.COLOR_ATTACHMENT0));"
      "gl.bindTexture(gl.TEXTURE_2D, tex);"
      "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
      "gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);"
      "gl.bindRenderbuffer(gl.RENDERBUFFER, rb); gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT16, 4, 4);"
      "gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, rb);"
      "out.push('texture ' + at(gl.COLOR_ATTACHMENT0));"
      "out.push('renderbuffer ' + at(gl.DEPTH_ATTACHMENT));"
      "gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, null, 0);"
      "gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, null);"
      "out.push('detached ' + show(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,"
      "  gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)) + ' ' + show(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER,"
      "  gl.DEPTH_ATTACHMENT, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)) + ' ' + gl.getError());"
      "console.log(out.join(' | '));";
  // 1282 is INVALID_OPERATION, 5890 TEXTURE and 36161 RENDERBUFFER. An empty point still answers
  // OBJECT_TYPE with 0 (NONE) and no error, while the other three names give null with 1280. A
  // renderbuffer has a name but no level or face, so those two are refused as well. After
  // detaching, both points must be back at 0, as if nothing had been attached.
  expectLines(scriptPage(script),
              {"unbound null 1282 | none OBJECT_TYPE=0/0 OBJECT_NAME=null/1280 TEXTURE_LEVEL=null/1280 "
               "TEXTURE_CUBE_MAP_FACE=null/1280 | texture OBJECT_TYPE=5890/0 OBJECT_NAME=tex/0 TEXTURE_LEVEL=0/0 "
               "TEXTURE_CUBE_MAP_FACE=0/0 | renderbuffer OBJECT_TYPE=36161/0 OBJECT_NAME=rb/0 "
               "TEXTURE_LEVEL=null/1280 TEXTURE_CUBE_MAP_FACE=null/1280 | detached 0 0 0"});
}

}  // namespace
}  // namespace vorel
