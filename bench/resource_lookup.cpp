// Cost of finding game resources: a memoised locator answer must be far
// cheaper than a first resolution (which probes the preload folder,
// packages, bundle and cache), and package reads should stay cheap enough
// for many small files per frame.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/paths.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"

namespace {

using namespace vorel;

// Times resource lookup on a throwaway folder tree, and reads from a zip fixture. Folders points a
// GameFiles at a fresh temporary root whose work and preload folders start empty, and removes that
// root at the end. The two locator benchmarks resolve the same pattern of sprite names through a
// DiskCache and differ in whether the cache has met the name before. The package benchmark needs
// no Folders, only the fixture.
struct Folders {
  vorel::GameFiles files;
  std::string work;
  std::string preload;
  Folders() {
    char pattern[] = "/tmp/vorel-bench-XXXXXX";
    std::string root = mkdtemp(pattern);
    work = root + "/work";
    preload = root + "/preload";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(preload);
    files.setWorkDirectory(work);
    files.setBundleFolder(root + "/bundle");
  }
  // The parent of work is the temporary root, so preload goes with it.
  ~Folders() { std::filesystem::remove_all(std::filesystem::path(work).parent_path()); }
};

void BM_LocatorFirstResolution(benchmark::State& state) {
  Folders folders;
  int64_t n = 0;
  for (auto _ : state) {
    // A new cache and a new name in each iteration keep earlier answers from being reused.
    // Constructing and configuring the cache is therefore part of the measured time.
    DiskCache cache(folders.files, 0);
    cache.setBaseUrl("http://games.example/g1/index.html");
    cache.setPreloadDirectory(folders.preload.c_str());
    ResolvedResource out;
    cache.resolve("res/sprite" + std::to_string(n++) + ".png", &out);
    benchmark::DoNotOptimize(out.kind);
  }
}
BENCHMARK(BM_LocatorFirstResolution);

void BM_LocatorMemoHit(benchmark::State& state) {
  Folders folders;
  DiskCache cache(folders.files, 0);
  cache.setBaseUrl("http://games.example/g1/index.html");
  cache.setPreloadDirectory(folders.preload.c_str());
  ResolvedResource out;
  // Resolves the 1000 names before timing; the loop below cycles through exactly these, with i =
  // 1000 returning to sprite0.
  for (int i = 0; i < 1000; ++i) cache.resolve("res/sprite" + std::to_string(i) + ".png", &out);
  int i = 0;
  for (auto _ : state) {
    cache.resolve("res/sprite" + std::to_string(i++ % 1000) + ".png", &out);
    benchmark::DoNotOptimize(out.kind);
  }
}
BENCHMARK(BM_LocatorMemoHit);

void BM_PackageRead(benchmark::State& state) {
  const char* source = getenv("VOREL_SOURCE_DIR");
  // With the variable unset, the path is relative to the current directory, which then has to be
  // the repository root.
  std::string zip = std::string(source ? source : ".") + "/tests/fixtures/zip/plain.zip";
  GameFiles files;
  if (!files.loadPackage(zip)) {
    state.SkipWithError("set VOREL_SOURCE_DIR to the repository to find the zip fixture");
    return;
  }
  for (auto _ : state) {
    ByteBuffer bytes = files.readFile("img/a.png");
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PackageRead);

}  // namespace

VOREL_BENCHMARK_MAIN()
