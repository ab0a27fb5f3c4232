// The frame loop's own costs: the CPU time of an empty frame step of a
// started context, and posting and draining 10,000 main-thread functions.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <memory>
#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"

namespace {

// A data root of its own under the system's temp folder.
std::string benchRoot() {
  static std::string root = [] {
    char pattern[] = "/tmp/vorel-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return root;
}

void BM_EmptyFrameStep(benchmark::State& state) {
  vorel::setLogLevel(vorel::LOG_ERROR);
  vorel::RuntimeParts parts = vorel::assembleRuntime();
  parts.folders = std::make_shared<const vorel::AppFolders>(vorel::AppFolders::atRoot(benchRoot()));
  vorel::NativeContext context(parts);
  context.files->setWorkDirectory(benchRoot() + "/work");
  context.start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.step(0.016f));
  }
  context.stop(true);
  state.SetLabel("no script, no GL: the loop's own work");
}
BENCHMARK(BM_EmptyFrameStep)->MeasureProcessCPUTime()->UseRealTime();

void BM_PostAndDrain10000(benchmark::State& state) {
  vorel::AsyncTaskSystem tasks(nullptr);
  int64_t ran = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) tasks.runOnMainThread([&ran] { ++ran; });
    tasks.drainMainThreadQueue();
  }
  benchmark::DoNotOptimize(ran);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PostAndDrain10000)->Unit(benchmark::kMicrosecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
