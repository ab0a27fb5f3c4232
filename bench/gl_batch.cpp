// WebGL sprite draws from script, headless, through the GL command batch
// against the same calls made directly: a frame draws N small sprites, each
// with its own uniforms and its own draw call (the many-small-calls pattern
// the batch exists for), then ends as the runtime ends frames (onTick, which
// flushes the batch). A second pair measures one recorded call alone.
//
// Both sides run the built-in web adapter over the real script classes; the
// only difference is the option "nativeGLBatch". Software GL: the numbers
// compare the two routes on one machine, not devices.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/bindings/gl_batch_binding.h"
#include "runtime/bindings/webgl_context_binding.h"
#include "runtime/core/builtin_scripts.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "tests/support/gl_runtime.h"

namespace vorel {
namespace {

constexpr int kScreen = 256;

// A native context drawing into a kScreen square, the web adapter in an
// engine (batched or not) and a WebGL context the script sees as `gl`.
class Runtime {
 public:
  explicit Runtime(bool batched) {
    setSystemLogEnabled(false);
    options_.set("nativeGLBatch", batched ? "true" : "false");
    // Naming the classes links their installers into this program.
    webglContextClass();
    glBatchClass();
    ScriptEngineHost host = bench::assembledEngineHost();
    host.options = &options_;
    engine_ = std::make_unique<ScriptEngine>(host);
    engine_->init();
    std::vector<std::string> scripts = loadBuiltinScripts();
    ok_ = scripts.size() == kBuiltinScriptCount &&
          engine_->evaluateScript(scripts[2], kBuiltinScriptUrls[2]).kind() == kScriptRaw;
    webgl_ = new WebGLRenderingContext(gl_.context, nullptr, 7);
    JSGlobalContextRef ctx = engine_->globalContext();
    ContextValue(ctx, JSContextGetGlobalObject(ctx)).setProperty("gl", coreObjectToJSValue(ctx, webgl_));
    ok_ = ok_ && run("vorel_native.nativeGLBatch") == std::string(batched ? "true" : "false");
  }
  ~Runtime() {
    engine_->destroy();
    engine_.reset();
    webgl_->release();
  }
  bool ok() const { return ok_; }
  std::string run(const std::string& source) {
    ScriptValue v = engine_->evaluateScript(source, "bench.js");
    if (v.kind() != kScriptRaw) return "<error>";
    return jsValueToString(engine_->globalContext(), v.rawValue());
  }
  void finish() {
    gl_.main->makeCurrent();
    glFinish();
  }

 private:
  test::GLRuntime gl_{assembleRuntime(), kScreen};
  RuntimeOptions options_;  // the engine's; outlives it
  std::unique_ptr<ScriptEngine> engine_;
  WebGLRenderingContext* webgl_ = nullptr;
  bool ok_ = false;
};

// One 4 x 4 pixel quad per sprite, placed and tinted by uniforms.
const char* kSceneScript = R"JS(
var program = gl.createProgram();
function shader(type, text) {
  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); gl.attachShader(program, s);
}
shader(gl.VERTEX_SHADER, 'attribute vec2 a_pos; uniform vec2 u_offset;' +
  'void main() { gl_Position = vec4(a_pos * (8.0 / 256.0) + u_offset, 0.0, 1.0); }');
shader(gl.FRAGMENT_SHADER, 'precision mediump float; uniform vec4 u_color;' +
  'void main() { gl_FragColor = u_color; }');
gl.bindAttribLocation(program, 0, 'a_pos');
gl.linkProgram(program);
var linked = !!gl.getProgramParameter(program, gl.LINK_STATUS);
var uOffset = gl.getUniformLocation(program, 'u_offset');
var uColor = gl.getUniformLocation(program, 'u_color');
var quad = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, quad);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.enableVertexAttribArray(0);
gl.useProgram(program);
gl.viewport(0, 0, 256, 256);
var sprites = [];
function setup(count) {
  sprites = [];
  for (var i = 0; i < count; ++i) sprites.push({ x: (i * 53) % 250, y: (i * 97) % 250, dx: 1 + i % 3 });
}
function frame() {
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  for (var i = 0; i < sprites.length; ++i) {
    var s = sprites[i];
    s.x += s.dx; if (s.x < 0 || s.x > 250) s.dx = -s.dx;
    gl.uniform2f(uOffset, s.x / 128 - 1, s.y / 128 - 1);
    gl.uniform4f(uColor, (i & 7) / 7, 0.5, 1 - (i & 3) / 3, 1);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }
  vorel_native.onTick(16);
}
linked
)JS";

void spriteFrames(benchmark::State& state, bool batched) {
  Runtime runtime(batched);
  if (!runtime.ok() || runtime.run(kSceneScript) != "true") {
    state.SkipWithError("the runtime or the scene did not start");
    return;
  }
  runtime.run("setup(" + std::to_string(state.range(0)) + "); frame();");
  runtime.finish();
  for (auto _ : state) {
    runtime.run("frame()");
    runtime.finish();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SpriteFrameDirect(benchmark::State& state) { spriteFrames(state, false); }
void BM_SpriteFrameBatched(benchmark::State& state) { spriteFrames(state, true); }
BENCHMARK(BM_SpriteFrameDirect)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteFrameBatched)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The cost of one state call from script, without drawing: 10,000
// uniform4f calls and the frame's end.
void uniformCalls(benchmark::State& state, bool batched) {
  Runtime runtime(batched);
  if (!runtime.ok() || runtime.run(kSceneScript) != "true") {
    state.SkipWithError("the runtime or the scene did not start");
    return;
  }
  runtime.run("function calls() { for (var i = 0; i < 10000; ++i) gl.uniform4f(uColor, i & 1, 0, 0, 1);"
              " vorel_native.onTick(16); }");
  for (auto _ : state) runtime.run("calls()");
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Uniform4fDirect(benchmark::State& state) { uniformCalls(state, false); }
void BM_Uniform4fBatched(benchmark::State& state) { uniformCalls(state, true); }
BENCHMARK(BM_Uniform4fDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uniform4fBatched)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorel

VOREL_BENCHMARK_MAIN()
