// What the built-in scripts cost each start: inflating and splitting the
// embedded bundle, and running the web game's scripts (XML parser, then web
// adapter) in a fresh engine; and the per-call cost of two common
// vorel_native functions from script.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/builtin_scripts.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"

namespace {

// Three benchmarks quiet the log first and differ in what they leave outside the timed loop. The
// first times the whole bundle load. The second loads the scripts once, then builds, initialises,
// runs and destroys a new engine in each pass, so engine setup is part of its figure. The third
// keeps one engine alive and times only the evaluation of a script loop passed in by each
// registration.
void BM_InflateBuiltinScripts(benchmark::State& state) {
  vorel::setLogLevel(vorel::LOG_ERROR);
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> scripts = vorel::loadBuiltinScripts();
    bytes = 0;
    // Resetting the sum in each pass leaves the total of one pass, with one extra byte per script:
    // lengths 10 and 20 count as 32.
    for (const auto& s : scripts) bytes += s.size() + 1;
    benchmark::DoNotOptimize(scripts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_InflateBuiltinScripts)->Unit(benchmark::kMillisecond);

void BM_RunWebGameScripts(benchmark::State& state) {
  vorel::setLogLevel(vorel::LOG_ERROR);
  const std::vector<std::string> scripts = vorel::loadBuiltinScripts();
  // Indexes 0 and 2 are read below, so a short result must stop here, before the timed loop.
  if (scripts.size() != vorel::kBuiltinScriptCount) {
    state.SkipWithError("the bundle did not inflate");
    return;
  }
  for (auto _ : state) {
    vorel::ScriptEngine engine{vorel::bench::assembledEngineHost()};
    engine.init();
    engine.runScript(scripts[0], vorel::kBuiltinScriptUrls[0], 0);
    engine.runScript(scripts[2], vorel::kBuiltinScriptUrls[2], 0);
    engine.destroy();
  }
  state.SetLabel("engine made, XML parser and web adapter run, engine gone");
}
BENCHMARK(BM_RunWebGameScripts)->Unit(benchmark::kMillisecond);

void BM_NativeCallFromScript(benchmark::State& state, const char* loop) {
  vorel::setLogLevel(vorel::LOG_ERROR);
  vorel::ScriptEngine engine{vorel::bench::assembledEngineHost()};
  engine.init();
  for (auto _ : state) {
    vorel::ScriptValue v = engine.evaluateScript(loop, "bench.js");
    benchmark::DoNotOptimize(v.kind());
  }
  // The 1000 matches the loop bound in the script strings below; change them together or the
  // per-call rate is wrong.
  state.SetItemsProcessed(state.iterations() * 1000);
  engine.destroy();
}
BENCHMARK_CAPTURE(BM_NativeCallFromScript, getSystemInfo,
                  "for (var i = 0, n = 0; i < 1000; ++i) n += vorel_native.getSystemInfo().length; n");
BENCHMARK_CAPTURE(BM_NativeCallFromScript, btoa_atob,
                  "for (var i = 0, n = 0; i < 1000; ++i) n += vorel_native.btoa_atob('hello world', true).length; n");

}  // namespace

VOREL_BENCHMARK_MAIN()
