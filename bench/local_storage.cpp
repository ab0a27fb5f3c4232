// Cost of one localStorage set on a store that is already large: a set
// must cost about its own size, not the whole store's (the goal: well
// under a millisecond per set on a 10 MB store of 20,000 keys, where a
// rewrite of the store took tens of milliseconds).

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/paths.h"
#include "runtime/storage/settings_suite_storage.h"

namespace {

using namespace vorel;

void BM_LocalStorageSetOnALargeStore(benchmark::State& state) {
  char pattern[] = "/tmp/vorel-bench-XXXXXX";
  std::string root = mkdtemp(pattern);
  {
    SettingsSuiteStorage storage(AppFolders::atRoot(root), "bench.example");
    const int64_t keys = state.range(0);
    const std::string value(static_cast<size_t>(10 * 1024 * 1024 / keys), 'v');
    for (int64_t i = 0; i < keys; ++i) storage.setItem("key" + std::to_string(i), value);
    int64_t n = 0;
    for (auto _ : state) {
      storage.setItem("key" + std::to_string(n % keys), value);
      ++n;
    }
    state.SetItemsProcessed(n);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LocalStorageSetOnALargeStore)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
