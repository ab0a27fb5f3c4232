// Decoding one frame's command buffer: a full buffer of transform updates
// over a scene of a few thousand nodes (the common frame of a busy game), and
// a mixed buffer of tree, texture and graphics commands.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstring>
#include <vector>

#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_commands.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_container.h"

namespace {

using namespace vorel;

// Command buffers are built as 32-bit words and replayed against a flat scene. Words appends
// command ids and their arguments after a two-word header, and finish() fills that header with the
// command count and total length. Scene creates the nodes under one stage and keeps their ids,
// which the commands use as targets. Both benchmarks encode their buffer once, so the timed loop
// holds only applyCommands on the same data.
class Words {
 public:
  Words() : words_{0, kDisplayHeaderWords} {}
  void i(int32_t v) { words_.push_back(v); }
  void f(float v) {
    int32_t w;
    // Copies the bits without converting the value, so 1.0f is stored as 0x3F800000, not 1.
    std::memcpy(&w, &v, 4);
    words_.push_back(w);
  }
  // Only ids raise the count; arguments must go through i() or f(), or the header count would be
  // wrong.
  void cmd(int32_t id) {
    words_.push_back(id);
    ++count_;
  }
  size_t size() const { return words_.size(); }
  std::vector<int32_t> finish() {
    words_[0] = count_;
    words_[1] = static_cast<int32_t>(words_.size());
    return words_;
  }

 private:
  std::vector<int32_t> words_;
  int32_t count_ = 0;
};

struct Scene {
  explicit Scene(int nodes) {
    initDisplayList(lists, nullptr);
    auto* stage = static_cast<DisplayContainer*>(makeDisplayObject(lists, kDisplayTypeStage));
    for (int k = 0; k < nodes; ++k) {
      // With 4000 nodes this gives 1334 containers and 2666 bitmaps, all direct children of the
      // stage.
      DisplayObject* node = makeDisplayObject(lists, k % 3 == 0 ? kDisplayTypeContainer : kDisplayTypeBitmap);
      stage->addChildAt(node, k);
      ids.push_back(static_cast<int32_t>(node->id()));
    }
    data = lists.list->createBitmapData();
  }
  ~Scene() { destroyDisplayList(lists); }
  DisplayListHost lists;
  std::vector<int32_t> ids;
  DisplayBitmapDataRef data;
};

void BM_TransformFrame(benchmark::State& state) {
  Scene scene(4000);
  Words w;
  // Each command takes three words, so the loop stops before one would pass the limit. As 4000 is
  // a multiple of both 2 and 100, a node gets the same property and value each time its turn
  // returns.
  for (size_t k = 0; w.size() + 3 <= static_cast<size_t>(kDisplayBufferWords); ++k) {
    int32_t id = scene.ids[k % scene.ids.size()];
    w.cmd(k % 2 ? kDisplayCmdSetX : kDisplayCmdSetAlpha);
    w.i(id);
    w.f(static_cast<float>(k % 100));
  }
  std::vector<int32_t> buffer = w.finish();
  for (auto _ : state) {
    scene.lists.list->applyCommands(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size() * 4));
}
BENCHMARK(BM_TransformFrame)->Unit(benchmark::kMillisecond);

void BM_MixedFrame(benchmark::State& state) {
  Scene scene(2000);
  int32_t dataId = scene.data.data()->id();
  Words w;
  for (size_t k = 0; k < 20000; ++k) {
    int32_t id = scene.ids[k % scene.ids.size()];
    switch (k % 5) {
      case 0:
        w.cmd(kDisplayCmdSetMatrix);
        w.i(id);
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 4.0f}) w.f(v);
        break;
      case 1:
        // This case emits two commands, so 20000 steps encode 24000 commands.
        w.cmd(kDisplayCmdSetTextureFrame);
        w.i(id);
        for (int n = 0; n < 10; ++n) w.f(16);
        w.i(0);
        w.cmd(kDisplayCmdSetTexture);
        w.i(id);
        w.i(dataId);
        break;
      case 2:
        w.cmd(kDisplayCmdSetY);
        w.i(id);
        w.f(static_cast<float>(k % 50));
        break;
      case 3:
        w.cmd(kDisplayCmdSetVisible);
        w.i(id);
        w.i(1);
        break;
      default:
        w.cmd(kDisplayCmdSetScale9Grid);
        w.i(id);
        for (float v : {2.0f, 2.0f, 8.0f, 8.0f}) w.f(v);
        break;
    }
  }
  std::vector<int32_t> buffer = w.finish();
  for (auto _ : state) {
    scene.lists.list->applyCommands(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
