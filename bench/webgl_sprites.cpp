// WebGL from script, headless: a sprite scene of batched textured quads
// (how many sprites fit a 16.7 ms frame), and the per-call cost of common
// methods (uniform setters, bindTexture, drawElements) called from script.
//
// Runs on the software GL the tests use; numbers compare builds of this
// runtime on one machine, not devices.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"
#include "runtime/assembly/runtime.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/bindings/webgl_context_binding.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "tests/support/gl_runtime.h"

namespace vorel {
namespace {

// The scene script does not read this value: its viewport and u_scale carry 512 as literals, and
// its bounce limit of 496 is 512 less the 16-pixel sprite. A change of size has to reach those
// too.
constexpr int kScreen = 512;

// A native context whose main GL context draws into a kScreen square, a
// WebGL context on it, and an engine whose scripts see it as `gl`.
class Runtime {
 public:
  // Members are built before this body runs, so gl_ already provides the native context the WebGL
  // context is made on. The engine is initialised before its global object takes the `gl`
  // property, the one way the scripts reach WebGL.
  Runtime() {
    webglContextClass();
    engine_ = std::make_unique<ScriptEngine>(bench::assembledEngineHost());
    engine_->init();
    webgl_ = new WebGLRenderingContext(gl_.context, nullptr, 7);
    JSGlobalContextRef ctx = engine_->globalContext();
    ContextValue(ctx, JSContextGetGlobalObject(ctx)).setProperty("gl", coreObjectToJSValue(ctx, webgl_));
  }
  // The constructor's new is answered by release(), not delete, since the script's `gl` refers to
  // the same object. gl_ is a member and goes only after this body, so the native context still
  // stands while the engine shuts down.
  ~Runtime() {
    webgl_->release();
    engine_->destroy();
    engine_.reset();
  }
  // Sources share one global scope: what one call defines, the next can use, and set-up relies on
  // that. Only a kScriptRaw result counts as success; the set-up paths turn any other kind into a
  // skipped benchmark.
  bool run(const std::string& source) {
    ScriptValue v = engine_->evaluateScript(source, "bench.js");
    return v.kind() == kScriptRaw;
  }

 private:
  test::GLRuntime gl_{assembleRuntime(), kScreen};
  std::unique_ptr<ScriptEngine> engine_;
  WebGLRenderingContext* webgl_ = nullptr;
};

// The scene's script: one program with per-sprite colour in a vertex
// attribute (no uniform changes between sprites), one atlas texture, one
// dynamic vertex buffer and one index buffer; a frame moves every sprite,
// uploads the vertices and draws them all with one drawElements.
const char* kSceneScript = R"JS(
var GL = { ARRAY_BUFFER: 34962, ELEMENT_ARRAY_BUFFER: 34963, STATIC_DRAW: 35044, DYNAMIC_DRAW: 35048,
  FLOAT: 5126, UNSIGNED_BYTE: 5121, UNSIGNED_SHORT: 5123, TRIANGLES: 4, TEXTURE_2D: 3553, RGBA: 6408,
  VERTEX_SHADER: 35633, FRAGMENT_SHADER: 35632, COLOR_BUFFER_BIT: 16384, TEXTURE_MIN_FILTER: 10241,
  TEXTURE_MAG_FILTER: 10240, NEAREST: 9728, BLEND: 3042, SRC_ALPHA: 770, ONE_MINUS_SRC_ALPHA: 771 };
function shader(type, text) { var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; }
var program = gl.createProgram();
gl.attachShader(program, shader(GL.VERTEX_SHADER,
  'attribute vec2 a_pos; attribute vec2 a_uv; attribute vec4 a_color; varying vec2 v_uv; varying vec4 v_color;' +
  'uniform vec2 u_scale; void main() { v_uv = a_uv; v_color = a_color;' +
  'gl_Position = vec4(a_pos * u_scale - 1.0, 0.0, 1.0); }'));
gl.attachShader(program, shader(GL.FRAGMENT_SHADER,
  'precision mediump float; varying vec2 v_uv; varying vec4 v_color; uniform sampler2D u_tex;' +
  'void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.viewport(0, 0, 512, 512);
gl.enable(GL.BLEND);
gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
gl.uniform2f(gl.getUniformLocation(program, 'u_scale'), 2 / 512, 2 / 512);
var atlas = new Uint8Array(64 * 64 * 4);
for (var i = 0; i < atlas.length; ++i) atlas[i] = (i * 37) & 255;
var texture = gl.createTexture();
gl.bindTexture(GL.TEXTURE_2D, texture);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 64, 64, 0, GL.RGBA, GL.UNSIGNED_BYTE, atlas);
var FLOATS = 8;  // x, y, u, v, r, g, b, a
var sprites = [], vertices, vbuf = gl.createBuffer(), ibuf = gl.createBuffer();
function setup(count) {
  sprites = [];
  for (var i = 0; i < count; ++i)
    sprites.push({ x: (i * 53) % 496, y: (i * 97) % 496, dx: 1 + i % 3, dy: 1 + i % 5 });
  vertices = new Float32Array(count * 4 * FLOATS);
  var indices = new Uint16Array(Math.min(count, 16383) * 6);
  for (var q = 0; q * 6 < indices.length; ++q) {
    var v = q * 4;
    indices.set([v, v + 1, v + 2, v, v + 2, v + 3], q * 6);
  }
  gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, ibuf);
  gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, indices, GL.STATIC_DRAW);
  gl.bindBuffer(GL.ARRAY_BUFFER, vbuf);
  gl.bufferData(GL.ARRAY_BUFFER, vertices.byteLength, GL.DYNAMIC_DRAW);
  var stride = FLOATS * 4;
  [['a_pos', 2, 0], ['a_uv', 2, 8], ['a_color', 4, 16]].forEach(function(a) {
    var loc = gl.getAttribLocation(program, a[0]);
    gl.enableVertexAttribArray(loc);
    gl.vertexAttribPointer(loc, a[1], GL.FLOAT, false, stride, a[2]);
  });
}
function frame() {
  var v = vertices, n = sprites.length, o = 0;
  for (var i = 0; i < n; ++i) {
    var s = sprites[i];
    s.x += s.dx; if (s.x < 0 || s.x > 496) s.dx = -s.dx;
    s.y += s.dy; if (s.y < 0 || s.y > 496) s.dy = -s.dy;
    var x0 = s.x, y0 = s.y, x1 = x0 + 16, y1 = y0 + 16, u0 = (i & 3) * 0.25, u1 = u0 + 0.25;
    v[o] = x0; v[o+1] = y0; v[o+2] = u0; v[o+3] = 0; v[o+4] = 1; v[o+5] = 1; v[o+6] = 1; v[o+7] = 1;
    v[o+8] = x1; v[o+9] = y0; v[o+10] = u1; v[o+11] = 0; v[o+12] = 1; v[o+13] = 0.5; v[o+14] = 1; v[o+15] = 1;
    v[o+16] = x1; v[o+17] = y1; v[o+18] = u1; v[o+19] = 1; v[o+20] = 0.5; v[o+21] = 1; v[o+22] = 1; v[o+23] = 1;
    v[o+24] = x0; v[o+25] = y1; v[o+26] = u0; v[o+27] = 1; v[o+28] = 1; v[o+29] = 1; v[o+30] = 0.5; v[o+31] = 1;
    o += 32;
  }
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.bufferSubData(GL.ARRAY_BUFFER, 0, vertices);
  // Index values are 16-bit: at most 16384 quads per draw.
  for (var first = 0; first < n; first += 16383) {
    var quads = Math.min(16383, n - first);
    if (n > 16383) {
      var stride = FLOATS * 4, base = first * 4 * stride;
      [['a_pos', 2, 0], ['a_uv', 2, 8], ['a_color', 4, 16]].forEach(function(a) {
        gl.vertexAttribPointer(gl.getAttribLocation(program, a[0]), a[1], GL.FLOAT, false, stride, base + a[2]);
      });
    }
    gl.drawElements(GL.TRIANGLES, quads * 6, GL.UNSIGNED_SHORT, 0);
  }
  gl.finish();
}
)JS";

// Times whole frames with range(0) sprites. The scene script runs first because it defines
// setup(), which prepares the buffers and attributes frame() draws from. A draw of 16383 quads
// uses vertex indices up to 65531, which fit 16 bits, so 20000 sprites take two draws (16383, then
// 3617) where 1000 and 5000 take one.
void BM_SpriteFrame(benchmark::State& state) {
  Runtime runtime;
  if (!runtime.run(kSceneScript) || !runtime.run("setup(" + std::to_string(state.range(0)) + ")")) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  // Subtracted from the reading after the loop, so that only draws made since set-up are counted.
  uint32_t drawsBefore = GLContext::current()->drawCalls().sinceLatch;
  // Wall time: the rasteriser's threads work while this one waits.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    runtime.run("frame()");
    glFinish();  // the software rasteriser's work belongs to the frame
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The library chooses how many frames to run, so totals are divided by the count it reports
  // after the loop.
  double frameSeconds = seconds / double(state.iterations());
  double sprites = double(state.range(0));
  state.counters["frame_ms"] = frameSeconds * 1000.0;
  // Scales in proportion from the measured frame: 5000 sprites in 33.4 ms give 5000 * 0.0167 /
  // 0.0334 = 2500. Costs that do not grow with the sprites are scaled along, so the estimate
  // depends on the count measured.
  state.counters["sprites_per_16.7ms_frame"] = sprites * 0.0167 / frameSeconds;
  state.counters["draw_calls_per_frame"] =
      double(GLContext::current()->drawCalls().sinceLatch - drawsBefore) / double(state.iterations());
}
// UseRealTime makes the library choose its iterations by wall time, in line with the stopwatch in
// the body. 20000 is the one count above 16383, so it alone covers the path that re-points the
// attributes between draws.
BENCHMARK(BM_SpriteFrame)->Arg(1000)->Arg(5000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The per-call cost from script: one evaluate runs a loop of 1000 calls.
const char* kCallScript = R"JS(
var u4 = gl.getUniformLocation(program, 'u_scale');
var t2 = gl.createTexture();
function loopUniform2f(n) { for (var i = 0; i < n; ++i) gl.uniform2f(u4, i, 1); }
function loopUniform2fv(n) { var v = new Float32Array(2); for (var i = 0; i < n; ++i) { v[0] = i; gl.uniform2fv(u4, v); } }
function loopBindTexture(n) { for (var i = 0; i < n; ++i) gl.bindTexture(GL.TEXTURE_2D, (i & 1) ? texture : t2); }
function loopDrawElements(n) { for (var i = 0; i < n; ++i) gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0); }
function loopEmpty(n) { for (var i = 0; i < n; ++i) gl.isContextLost(); }
)JS";

// Times one of the loop functions of kCallScript, given by name. The order of set-up matters: that
// script uses `program`, `texture` and `GL` from the scene script, and setup(1) supplies the bound
// index buffer with the 6 indices loopDrawElements draws.
void runCallLoop(benchmark::State& state, const char* function) {
  Runtime runtime;
  if (!runtime.run(kSceneScript) || !runtime.run("setup(1)") || !runtime.run(kCallScript)) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int kCalls = 1000;
  // Built once, outside the timed loop, e.g. "loopEmpty(1000)". Evaluating this short source is
  // part of each iteration, but its cost is spread over 1000 calls.
  std::string call = std::string(function) + "(" + std::to_string(kCalls) + ")";
  for (auto _ : state) runtime.run(call);
  // Waits for outstanding GL work after the timing has ended, so this wait is not charged to the
  // calls.
  glFinish();
  // One iteration counts as 1000 items. The counter below divides the calls by the elapsed time
  // and inverts the result: 200 iterations in 0.3 s are 200000 calls, or 1.5 microseconds each.
  state.SetItemsProcessed(state.iterations() * kCalls);
  // Seconds per call (shown with its SI prefix, e.g. 1.5u).
  state.counters["time_per_call"] = benchmark::Counter(
      double(state.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline for the others: a method called without arguments.
void BM_CallIsContextLost(benchmark::State& state) { runCallLoop(state, "loopEmpty"); }
// The first value changes with every call, so no call repeats the value set before it.
void BM_CallUniform2f(benchmark::State& state) { runCallLoop(state, "loopUniform2f"); }
// The array is made once per 1000 calls and refilled, which keeps allocation out of the per-call
// figure.
void BM_CallUniform2fv(benchmark::State& state) { runCallLoop(state, "loopUniform2fv"); }
// Even steps bind t2 and odd ones the atlas. A run ends on the atlas (i = 999) and the next starts
// with t2, so each call really changes the binding.
void BM_CallBindTexture(benchmark::State& state) { runCallLoop(state, "loopBindTexture"); }
// frame() is never run here, so the quad's vertices stay as the sized bufferData left them, zeros
// under WebGL's rules: the triangles have no area and the call itself dominates.
void BM_CallDrawElements(benchmark::State& state) { runCallLoop(state, "loopDrawElements"); }
// With 1000 calls per iteration, the microseconds printed for an iteration read as nanoseconds per
// call.
BENCHMARK(BM_CallIsContextLost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallUniform2f)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallUniform2fv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallBindTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallDrawElements)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorel

// The environment is set first, because the GL library reads it when it starts.
int main(int argc, char** argv) {
  // The software GL held to ES 2.0, as in the tests, unless the caller chose.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  vorel::setLogLevel(vorel::LOG_ERROR);
  // Each Runtime calls this again for its gl_ member, so it has to bear repeated calls.
  vorel::assembleRuntime();
  // Takes the flags it knows out of argv; what remains is reported as unrecognised and ends the
  // program with 1 before a benchmark runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
