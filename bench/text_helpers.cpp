// Costs of the text helpers on the resource path: every request resolves
// its URL against the entry page and names its cache file.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <memory>
#include <string>

#include "runtime/core/util/cache_name.h"
#include "runtime/core/util/md5.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/core/util/url.h"

using namespace vorel;

// Times four text helpers separately: URL resolution with cache naming, base64 decoding, UTF-8 to
// UTF-16 conversion and MD5. Each benchmark prepares its input before the loop and passes a result
// to DoNotOptimize so the work is not discarded. Those with a size argument also report throughput
// in bytes.
static void BM_ResolveAndName(benchmark::State& state) {
  const std::string base = "https://cdn.example.com/game/v12/index.html?channel=3";
  for (auto _ : state) {
    Url url = Url::resolve(base, "../assets/atlas/ui_main.png?v=20241214");
    CacheName name = cacheNameForUrl(url);
    benchmark::DoNotOptimize(name.name.data());
  }
}
BENCHMARK(BM_ResolveAndName);

static void BM_Base64Decode(benchmark::State& state) {
  std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  std::string encoded = base64Encode(bytes.data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(base64Decode(encoded).size());
  // Counts decoded bytes, not the base64 text, which is about a third longer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 10)->Arg(1 << 20);

static void BM_Utf8ToUtf16(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "score 得分 ";
  for (auto _ : state) {
    size_t count = 0;
    // The unique_ptr takes over the returned array, so each iteration also pays for freeing it.
    std::unique_ptr<char16_t[]> out(utf8ToUtf16(text.data(), static_cast<ptrdiff_t>(text.size()), &count));
    benchmark::DoNotOptimize(out.get());
  }
  // Uses the real text size because whole 13-byte pieces overshoot the argument: 1024 becomes 79 *
  // 13 = 1027.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(1 << 10)->Arg(1 << 20);

static void BM_Md5(benchmark::State& state) {
  std::string bytes(static_cast<size_t>(state.range(0)), 'q');
  for (auto _ : state) benchmark::DoNotOptimize(md5HexString(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 20);

VOREL_BENCHMARK_MAIN()
