#pragma once
// The main of every benchmark program: the runtime assembled as the player
// assembles it (rt2/runtime/runtime.h), then the benchmarks.

#include <benchmark/benchmark.h>

#include "rt2/runtime/runtime.h"

#define VOREL_BENCHMARK_MAIN()                                          \
  int main(int argc, char** argv) {                                     \
    vorel::assembleRuntime();                                           \
    benchmark::Initialize(&argc, argv);                                 \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;   \
    benchmark::RunSpecifiedBenchmarks();                                \
    benchmark::Shutdown();                                              \
    return 0;                                                           \
  }
