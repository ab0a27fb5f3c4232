// Cost of handing out fresh script wrappers of native objects, many in one
// frame, as a page that builds a DOM tree in a loop does. The goal: the
// cost of one wrapper does not grow with the wrappers made before it in
// the frame (50,000 cost 50 times 1,000, not 2,500 times).

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/core/script_engine.h"

using namespace vorel;

namespace {

JSClassRef benchWrapperClass() {
  static JSClassRef cls = createScriptClass("BenchWrapped", nullptr, nullptr, nullptr);
  return cls;
}

struct Wrapped : CoreObject {
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, benchWrapperClass(), this); }
};

void BM_FreshWrappersInOneFrame(benchmark::State& state) {
  // Wrappers are listed in their engine's table: an engine on its own.
  ScriptEngine engine;
  engine.init();
  JSGlobalContextRef ctx = engine.globalContext();
  const int64_t count = state.range(0);
  for (auto _ : state) {
    std::vector<Wrapped*> objects;
    objects.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      objects.push_back(new Wrapped);
      benchmark::DoNotOptimize(coreObjectToJSValue(ctx, objects.back()));
    }
    state.PauseTiming();
    for (int i = 0; i < 6; ++i) engine.wrappers().age();
    for (Wrapped* object : objects) CoreObject::unbind(object);
    for (Wrapped* object : objects) object->release();
    state.ResumeTiming();
  }
  engine.destroy();
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FreshWrappersInOneFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
