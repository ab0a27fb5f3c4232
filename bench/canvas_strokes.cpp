// Canvas 2D strokes: N strokes per frame into a 1024 x 768 canvas on the
// shared 2D GL context, each its own beginPath and stroke, as a game draws
// outlines, grids and progress rings. Rows: thin lines (1.5 px polylines of
// three segments), thin circles (2 px, radius 6-20) and wide rings around
// small centres (30 px around radius 8, whose strips fold and are drawn by
// the non-zero rule). Reports the strokes that fit a 16.7 ms frame.
// Run with LIBGL_ALWAYS_SOFTWARE=1 MESA_GLES_VERSION_OVERRIDE=2.0 to match
// the test machines.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <memory>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace {

using namespace vorel;

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 768;
constexpr float kPi = 3.14159265f;

enum StrokeKind { kThinLines = 0, kThinCircles = 1, kWideRings = 2 };

struct Scene {
  ViewMetrics view;
  std::unique_ptr<GLContext> root;
  CanvasRenderingContext2D* canvas = nullptr;

  Scene() {
    setLogLevel(LOG_ERROR);
    root = std::make_unique<GLContext>(view, nullptr, kGLAttributeAlpha | kGLAttributeStencil);
    canvas = new CanvasRenderingContext2D(nullptr, nullptr);
    canvas->resize(kCanvasWidth, kCanvasHeight);
  }

  ~Scene() {
    canvas->release();
    root.reset();
  }

  // One frame: clear, then `count` strokes of the kind, then the flush
  // that draws them and a finish so the GPU work is inside the measured
  // time.
  void frame(StrokeKind kind, int count, uint32_t seed) {
    canvas->clearRect(0, 0, kCanvasWidth, kCanvasHeight);
    canvas->nativeSetLineWidth(kind == kThinLines ? 1.5f : kind == kThinCircles ? 2.0f : 30.0f);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float x = static_cast<float>((seed >> 8) % (kCanvasWidth - 80) + 40);
      const float y = static_cast<float>((seed >> 16) % (kCanvasHeight - 80) + 40);
      canvas->nativeSetStrokeStyle(0x000000FFu | ((seed & 0xFFFFFFu) << 8));
      canvas->beginPath();
      if (kind == kThinLines) {
        canvas->moveTo(x - 30, y);
        canvas->lineTo(x, y - 20);
        canvas->lineTo(x + 10, y + 15);
        canvas->lineTo(x + 30, y - 5);
      } else {
        const float radius = kind == kThinCircles ? static_cast<float>(6 + (seed & 15)) : 8.0f;
        canvas->nativeArc(false, x, y, radius, 0, 2 * kPi);
      }
      canvas->stroke();
    }
    canvas->flush();
    glFinish();
  }
};

void BM_CanvasStrokes(benchmark::State& state) {
  Scene scene;
  const auto kind = static_cast<StrokeKind>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  scene.frame(kind, count, 1);  // warm-up
  uint32_t seed = 7;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    scene.frame(kind, count, seed++);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perFrame = seconds / static_cast<double>(state.iterations());
  state.counters["strokes_per_16.7ms_frame"] = perFrame > 0 ? count * 0.0167 / perFrame : 0;
}
BENCHMARK(BM_CanvasStrokes)
    ->ArgNames({"kind", "strokes"})
    ->Args({kThinLines, 2000})
    ->Args({kThinCircles, 2000})
    ->Args({kWideRings, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

VOREL_BENCHMARK_MAIN()
