// Laying out a text field's text with the real fonts of the display list's
// renderer: 5,000 words wrapped at 300 pixels, and a 40,000-character line
// without breaks cut at 300 pixels. A layout must cost in proportion to
// the text: the goal for the 5,000 words is under 20 ms.

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_runtime.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"

namespace {

using namespace vorel;

// The words of a string property as the command buffer carries them: the
// bytes, a NUL, padded to whole words.
std::vector<int32_t> stringWords(const std::string& text) {
  std::vector<int32_t> words(text.size() / 4 + 1, 0);
  std::memcpy(words.data(), text.data(), text.size());
  return words;
}

void layOut(benchmark::State& state, const std::string& text, bool wrap) {
  bench::Headless gl;
  DisplayListHost lists;
  lists.rendererFactory = &makeOpenGLRenderer;
  initDisplayList(lists, gl.context);
  resizeDisplayList(lists, gl.context, bench::kScreen, bench::kScreen);
  {
    auto* field = static_cast<DisplayTextField*>(makeDisplayObject(lists, kDisplayTypeTextField));
    const float width = 300, size = 16;
    int32_t word = 0;
    std::memcpy(&word, &width, 4);
    field->setProperty(kDisplayTextWidth, &word, 1);
    std::memcpy(&word, &size, 4);
    field->setProperty(kDisplayTextSize, &word, 1);
    word = wrap ? 1 : 0;
    field->setProperty(kDisplayTextWordWrap, &word, 1);
    std::vector<int32_t> words = stringWords(text);
    field->setProperty(kDisplayTextText, words.data(), static_cast<int32_t>(words.size()));
    for (auto _ : state) {
      field->setIntProperty(kDisplayTextLayoutNeeded, 1);
      field->layoutLines();
      benchmark::DoNotOptimize(field->lines().data());
    }
    state.counters["lines"] = static_cast<double>(field->lines().size());
    state.counters["text_width"] = field->textWidth_;
  }
  destroyDisplayList(lists);
}

void BM_WrapFiveThousandWords(benchmark::State& state) {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog,",
                                       "and", "then", "runs", "away."};
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += kWords[i % 13];
    text += ' ';
  }
  layOut(state, text, true);
}
BENCHMARK(BM_WrapFiveThousandWords)->Unit(benchmark::kMillisecond);

void BM_CutFortyThousandCharacters(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += static_cast<char>('a' + i % 26);
  layOut(state, text, false);
}
BENCHMARK(BM_CutFortyThousandCharacters)->Unit(benchmark::kMillisecond);

}  // namespace

VOREL_BENCHMARK_MAIN()
