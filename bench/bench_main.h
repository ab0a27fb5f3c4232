#pragma once
// The main of every benchmark program: the runtime assembled as the player
// assembles it (runtime/assembly/runtime.h), then the benchmarks.

#include <benchmark/benchmark.h>

#include "runtime/core/script_engine.h"
#include "runtime/assembly/runtime.h"

namespace vorel::bench {
// An engine host with the script classes the runtime assembles, as the
// player's engines have.
inline ScriptEngineHost assembledEngineHost() {
  ScriptEngineHost host;
  host.installers = assembleRuntime().scripts;
  return host;
}
}  // namespace vorel::bench

#define VOREL_BENCHMARK_MAIN()                                          \
  int main(int argc, char** argv) {                                     \
    vorel::assembleRuntime();                                           \
    benchmark::Initialize(&argc, argv);                                 \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;   \
    benchmark::RunSpecifiedBenchmarks();                                \
    benchmark::Shutdown();                                              \
    return 0;                                                           \
  }
