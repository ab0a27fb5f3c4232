// A display-list sprite scene: a few thousand bitmaps from four textures,
// moving every frame, rendered headless. Reports how many nodes one 16.7 ms
// frame could carry at the measured speed and the draw calls per frame, for
// the recording traversal alone and for the full GL render.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"
#include "runtime/render/displaylist/renderer/renderer.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/image/image_system.h"
#include "bench/headless_runtime.h"

namespace {

using namespace vorel;

// Builds one stage of moving bitmaps and times customRender on it, with two renderers chosen by
// the host's rendererFactory. Each benchmark sets that factory before it constructs a Scene, then
// alternates move() with customRender() inside the timed loop, and passes a draw count to
// report(). Without a Headless the scene runs with a null GL context and the draws are counted
// from the recorded commands; with one, the GL renderer supplies the count.
constexpr int kScreen = bench::kScreen;
using bench::Headless;

std::unique_ptr<DisplayListRenderer> makeRecording(DisplayList& list) { return std::make_unique<Renderer>(list); }

// Borrows the host and the optional Headless, so both have to outlive it. The bitmap pointers are
// plain observers used by move(); the data references are held here and need dropping in a set
// order.
struct Scene {
  Scene(DisplayListHost& host, Headless* gl, int sprites) : lists(host) {
    initDisplayList(lists, gl ? gl->context : nullptr);
    DisplayList* list = lists.list.get();
    resizeDisplayList(lists, gl ? gl->context : nullptr, kScreen, kScreen);
    stage = static_cast<DisplayStage*>(makeDisplayObject(lists, kDisplayTypeStage));
    std::vector<int32_t> ids;
    for (int t = 0; t < 4; ++t) {
      // One byte fills all four channels, alpha included: 40, 100, 160 and 220 for t = 0 to 3, so
      // the top value still fits a uint8_t and the textures differ.
      std::vector<uint8_t> pixels(16 * 16 * 4, static_cast<uint8_t>(60 * t + 40));
      size_t size = 0;
      uint8_t* png = encodePNG(false, pixels.data(), 16, 16, &size);
      auto* image = new Image(gl ? gl->context->images.get() : nullptr);
      image->loadInfoFromBytes(png, size);
      image->complete = true;
      std::free(png);
      data.push_back(list->createBitmapData());
      data.back().data()->setSource(kDisplaySourceImage, static_cast<int32_t>(image->imageId()));
      if (gl) {
        // The reference from new passes to the Headless, which releases it in its destructor,
        // after the scene is gone.
        gl->images.push_back(image);
      } else {
        image->release();  // the traversal names it only by id
      }
      ids.push_back(data.back().data()->id());
    }
    // Sprites of one texture come in runs, as atlases give them.
    for (int i = 0; i < sprites; ++i) {
      auto* b = static_cast<DisplayBitmap*>(makeDisplayObject(lists, kDisplayTypeBitmap));
      b->frame = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0};
      // Integer division makes runs of 64: sprites 0 to 63 use the first texture, 64 to 127 the
      // second, and 256 starts again with the first.
      b->setTexture(ids[static_cast<size_t>(i / 64) % ids.size()]);
      b->x = static_cast<float>((i * 37) % kScreen);
      b->y = static_cast<float>((i * 91) % kScreen);
      if (i % 5 == 0) b->setRotation(static_cast<float>(i % 360));
      // Even sprites are half transparent and odd ones opaque, so alpha changes from each sprite
      // to the next within a texture run.
      b->alpha = 0.5f + static_cast<float>(i % 2) * 0.5f;
      // Index i equals the number of children added so far, so each sprite goes on the end and the
      // texture runs stay contiguous in drawing order.
      stage->addChildAt(b, i);
      bitmaps.push_back(b);
    }
  }
  ~Scene() {
    // Cleared by hand because members are destroyed only after this body, which would leave the
    // references alive past destroyDisplayList().
    data.clear();
    destroyDisplayList(lists);
  }
  // Computes x from the index and frame rather than adding to the old value, so frame 0 repeats
  // the constructor's layout and later frames shift right by a pixel, wrapping at kScreen. Sprite
  // 14 starts at 518 % 512 = 6.
  void move(int frame) {
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      bitmaps[i]->x = static_cast<float>((static_cast<int>(i) * 37 + frame) % kScreen);
    }
  }
  DisplayListHost& lists;
  DisplayStage* stage = nullptr;
  std::vector<DisplayBitmap*> bitmaps;
  std::vector<DisplayBitmapDataRef> data;
};

void report(benchmark::State& state, int sprites, double drawCalls) {
  // kIsRate divides by the elapsed time. For example, 2000 sprites over 1000 iterations in 2 s
  // give 2000 * 0.0167 * 1000 / 2 = 16700 nodes.
  state.counters["nodes_per_16.7ms"] = benchmark::Counter(
      static_cast<double>(sprites) * 0.0167 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls_per_frame"] = drawCalls;
}

void BM_TraversalOnly(benchmark::State& state) {
  const int sprites = static_cast<int>(state.range(0));
  DisplayListHost lists;
  lists.rendererFactory = &makeRecording;
  {
    Scene scene(lists, nullptr, sprites);
    int frame = 0;
    for (auto _ : state) {
      scene.move(frame++);
      customRender(lists);
    }
    // The cast holds because makeRecording, set as the factory above, creates a Renderer.
    auto* renderer = static_cast<Renderer*>(displayListRenderer(lists));
    int32_t draws = 0;
    // Runs after the timed loop, so counting adds nothing to the measured traversal. The walk
    // begins at word 1 and reads a command id at each stop.
    for (int32_t pos = 1; pos < renderer->commands.length();) {
      int32_t id = renderer->commands.word(pos);
      draws += id == kRcDrawQuads ? 1 : 0;
      // An id without a positive length advances one word, so the loop always ends.
      pos += renderCommandLength(id) > 0 ? renderCommandLength(id) : 1;
    }
    report(state, sprites, draws);
  }
}
BENCHMARK(BM_TraversalOnly)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_GLRender(benchmark::State& state) {
  const int sprites = static_cast<int>(state.range(0));
  Headless gl;
  DisplayListHost lists;
  lists.rendererFactory = &makeOpenGLRenderer;
  {
    // Declared after gl and lists, so it is torn down first, while the GL context still exists.
    Scene scene(lists, &gl, sprites);
    int frame = 0;
    uint32_t draws = 0;
    for (auto _ : state) {
      scene.move(frame++);
      customRender(lists);
      // Waits for the GL work to complete, so the iteration's time covers the drawing and not just
      // issuing the calls.
      glFinish();
      draws = static_cast<OpenGLRenderer*>(displayListRenderer(lists))->drawCalls();
    }
    report(state, sprites, draws);
  }
}
BENCHMARK(BM_GLRender)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
