// Cost of reading a large entry of the game's package, as an XHR of the
// page does: the zip read on a worker, then the bytes made a script
// ArrayBuffer or string on the main thread. The goal: a read costs what its
// bytes cost (a 60 MB stored entry well under 100 ms in each half on this
// machine), not seconds; a deflated entry adds only its inflation.

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>
#include <minizip/zip.h>

#include "bench/bench_main.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "runtime/core/script_owned_bytes.h"
#include "runtime/files/game_files.h"
#include "runtime/files/zip_reader.h"

using namespace vorel;

namespace {

constexpr uint64_t kEntryBytes = 60ull << 20;

// A package with one entry of kEntryBytes: random bytes, or text of
// printable ASCII; stored or deflated.
struct Package {
  std::string folder;
  std::string path;

  Package(bool text, bool stored) {
    char pattern[] = "/tmp/vorel-bench-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/game.zip";
    std::string body(kEntryBytes, '\0');
    std::mt19937 random(3);
    for (char& c : body) c = text ? static_cast<char>('a' + random() % 26) : static_cast<char>(random());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, "big.bin", &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                        stored ? 0 : Z_BEST_SPEED);
    zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
  }
  ~Package() { std::filesystem::remove_all(folder); }
};

// The worker's half: the entry read out of the archive.
void BM_PackageEntryRead(benchmark::State& state) {
  Package package(/*text=*/false, /*stored=*/state.range(0) == 0);
  ZipReader reader;
  if (!reader.openFile(package.path)) {
    state.SkipWithError("package not written");
    return;
  }
  for (auto _ : state) {
    ByteBuffer bytes = reader.readFile("big.bin");
    if (bytes.size() != kEntryBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntryBytes));
}
// 0 stored, 1 deflated.
BENCHMARK(BM_PackageEntryRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole road of one read through the file manager's loaded package:
// read, then handed to the engine as an ArrayBuffer (0) or a string (1).
void BM_PackageEntryToScript(benchmark::State& state) {
  const bool asText = state.range(0) == 1;
  Package package(asText, /*stored=*/true);
  GameFiles files;
  if (!files.loadPackage(package.path)) {
    state.SkipWithError("package not loaded");
    return;
  }
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  for (auto _ : state) {
    ByteBuffer bytes = files.readFile("big.bin", !asText, nullptr);
    const uint64_t size = bytes.size();
    if (size != kEntryBytes) state.SkipWithError("short read");
    JSValueRef value;
    if (asText) {
      JSStringRef text = createJSStringFromTerminatedUtf8(reinterpret_cast<const char*>(bytes.data()), size);
      value = JSValueMakeString(ctx, text);
      JSStringRelease(text);
    } else {
      value = adoptTypedArray(ctx, kJSTypedArrayTypeArrayBuffer, bytes.release(), size);
    }
    benchmark::DoNotOptimize(value);
    JSGarbageCollect(ctx);
  }
  JSGlobalContextRelease(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntryBytes));
}
BENCHMARK(BM_PackageEntryToScript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VOREL_BENCHMARK_MAIN()
