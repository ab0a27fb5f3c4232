// Canvas 2D sprites: thousands of drawImage calls per frame, each a
// sub-rectangle of one atlas with its own position, size and alpha, drawn
// into a 1024 x 768 canvas on the shared 2D GL context. Reports how many
// sprites fit a 16.7 ms frame and how many GL draw calls a frame takes.
// Run with LIBGL_ALWAYS_SOFTWARE=1 MESA_GLES_VERSION_OVERRIDE=2.0 to match
// the test machines.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"

namespace {

using namespace vorel;

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 768;
constexpr int kAtlasSide = 256;
constexpr int kCell = 32;  // the atlas holds 8 x 8 sprite cells

struct Scene {
  ViewMetrics view;
  std::unique_ptr<GLContext> root;
  CanvasRenderingContext2D* canvas = nullptr;
  ObjectRef<Image> atlas;

  Scene() {
    setLogLevel(LOG_ERROR);
    root = std::make_unique<GLContext>(view, nullptr, kGLAttributeAlpha | kGLAttributeStencil);
    canvas = new CanvasRenderingContext2D(nullptr, nullptr);
    canvas->resize(kCanvasWidth, kCanvasHeight);
    std::vector<uint8_t> pixels(kAtlasSide * kAtlasSide * 4);
    for (int y = 0; y < kAtlasSide; ++y) {
      for (int x = 0; x < kAtlasSide; ++x) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kAtlasSide + x) * 4];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>((x / kCell + y / kCell) * 16);
        p[3] = ((x % kCell) < 2 || (y % kCell) < 2) ? 0 : 255;
      }
    }
    size_t size = 0;
    uint8_t* png = encodePNG(false, pixels.data(), kAtlasSide, kAtlasSide, &size);
    atlas = ObjectRef<Image>::adopt(new Image(nullptr));
    atlas->loadInfoFromBytes(png, size);
    atlas->complete = true;
    std::free(png);
  }

  ~Scene() {
    canvas->release();
    atlas.reset();
    root.reset();
  }

  // One frame: clear, then `count` sprites, then the flush that draws them
  // and a finish so the GPU work is inside the measured time.
  uint32_t frame(int count, uint32_t seed) {
    uint32_t before = GLContext::current()->drawCalls().sinceLatch;
    canvas->clearRect(0, 0, kCanvasWidth, kCanvasHeight);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      int cell = static_cast<int>(seed >> 26);  // 0..63
      float numbers[8] = {static_cast<float>((cell % 8) * kCell),
                          static_cast<float>((cell / 8) * kCell),
                          kCell,
                          kCell,
                          static_cast<float>((seed >> 8) % (kCanvasWidth - kCell)),
                          static_cast<float>((seed >> 16) % (kCanvasHeight - kCell)),
                          kCell,
                          kCell};
      canvas->nativeSetGlobalAlpha(0.5f + static_cast<float>(seed & 0xFF) / 512.0f);
      canvas->nativeDrawImage(atlas.get(), numbers, 8);
    }
    canvas->flush();
    glFinish();
    return GLContext::current()->drawCalls().sinceLatch - before;
  }
};

void BM_CanvasSprites(benchmark::State& state) {
  Scene scene;
  int count = static_cast<int>(state.range(0));
  uint32_t drawCalls = scene.frame(count, 1);  // warm-up: uploads the atlas
  uint32_t seed = 7;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    drawCalls = scene.frame(count, seed++);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double perFrame = seconds / static_cast<double>(state.iterations());
  state.counters["sprites_per_16.7ms_frame"] = perFrame > 0 ? count * 0.0167 / perFrame : 0;
  state.counters["gl_draw_calls_per_frame"] = drawCalls;
  state.counters["sprites_per_frame"] = count;
}
BENCHMARK(BM_CanvasSprites)->Arg(0)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VOREL_BENCHMARK_MAIN()
