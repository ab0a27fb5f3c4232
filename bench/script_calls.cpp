// Calls per second of a trivial native function called from script, and of
// typed-array reads, through the runtime's value layer beside the same loops
// over a bare engine callback, in the same run. The goal: the value layer
// costs at most 1.5 times the bare callback.
//
// Each benchmark iteration runs one script loop of kCallsPerLoop calls; the
// items processed are calls.

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstring>
#include <string>

#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"

using namespace vorel;

namespace {

constexpr int kCallsPerLoop = 10000;

// ---- The value layer: argument readers and the fast number paths ---------

JSValueRef addWithValueLayer(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                             const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  return makeJSNumber(args.toNumber(0) + args.toInt(1));
}

JSValueRef sumWithValueLayer(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                             const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  TypedArrayArg array(ctx, args[0]);
  const auto* floats = static_cast<const float*>(array.data);
  const uint64_t n = array.elementCount();
  return makeJSNumber(n ? floats[0] + floats[n - 1] : 0);
}

// ---- The bare engine callbacks --------------------------------------------

JSValueRef addBare(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                   const JSValueRef argv[], JSValueRef*) {
  const double a = argc > 0 ? JSValueToNumber(ctx, argv[0], nullptr) : 0;
  const double b = argc > 1 ? JSValueToNumber(ctx, argv[1], nullptr) : 0;
  return JSValueMakeNumber(ctx, a + static_cast<int32_t>(b));
}

JSValueRef sumBare(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                   const JSValueRef argv[], JSValueRef*) {
  if (argc < 1 || !JSValueIsObject(ctx, argv[0])) return JSValueMakeNumber(ctx, 0);
  JSObjectRef object = const_cast<JSObjectRef>(argv[0]);
  if (JSValueGetTypedArrayType(ctx, object, nullptr) != kJSTypedArrayTypeFloat32Array) {
    return JSValueMakeNumber(ctx, 0);
  }
  auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
  const size_t offset = JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
  const size_t n = JSObjectGetTypedArrayByteLength(ctx, object, nullptr) / 4;
  const auto* floats = reinterpret_cast<const float*>(base + offset);
  return JSValueMakeNumber(ctx, n ? floats[0] + floats[n - 1] : 0);
}

// One engine for the whole run, with both kinds of function installed and
// script loops that call them.
class Fixture {
 public:
  Fixture() {
    engine_.init();
    JSGlobalContextRef ctx = engine_.globalContext();
    ContextValue global(ctx, JSContextGetGlobalObject(ctx));
    const ContextValue::FunctionSpec functions[] = {
        {"addWithValueLayer", addWithValueLayer},
        {"addBare", addBare},
        {"sumWithValueLayer", sumWithValueLayer},
        {"sumBare", sumBare},
    };
    global.defineFunctions(functions, 4);
    engine_.evaluateScript(
        "var floats = new Float32Array(256); floats[0] = 1; floats[255] = 2;"
        "function loopAdd(f, n) { var s = 0; for (var i = 0; i < n; i++) s = f(i, 2); return s; }"
        "function loopSum(f, n) { var s = 0; for (var i = 0; i < n; i++) s = f(floats); return s; }",
        "bench.js");
  }
  ~Fixture() { engine_.destroy(); }

  // Runs loop(f, kCallsPerLoop) once.
  void run(const char* loop, const char* function) {
    JSGlobalContextRef ctx = engine_.globalContext();
    ContextValue global(ctx, JSContextGetGlobalObject(ctx));
    ContextValue fn = global.getProperty(loop);
    JSValueRef argv[2] = {global.getProperty(function).value(), makeJSNumber(kCallsPerLoop)};
    JSValueRef result = fn.callAsFunction(nullptr, 2, argv).value();
    benchmark::DoNotOptimize(result);
  }

 private:
  ScriptEngine engine_{bench::assembledEngineHost()};
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void runLoop(benchmark::State& state, const char* loop, const char* function) {
  Fixture& f = fixture();
  f.run(loop, function);  // warm up the loop
  for (auto _ : state) f.run(loop, function);
  state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_NumberCall_ValueLayer(benchmark::State& state) {
  runLoop(state, "loopAdd", "addWithValueLayer");
}
void BM_NumberCall_BareCallback(benchmark::State& state) { runLoop(state, "loopAdd", "addBare"); }
void BM_TypedArrayRead_ValueLayer(benchmark::State& state) {
  runLoop(state, "loopSum", "sumWithValueLayer");
}
void BM_TypedArrayRead_BareCallback(benchmark::State& state) {
  runLoop(state, "loopSum", "sumBare");
}

BENCHMARK(BM_NumberCall_BareCallback);
BENCHMARK(BM_NumberCall_ValueLayer);
BENCHMARK(BM_TypedArrayRead_BareCallback);
BENCHMARK(BM_TypedArrayRead_ValueLayer);

}  // namespace

VOREL_BENCHMARK_MAIN()
