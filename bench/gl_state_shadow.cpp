// What the GL state shadow costs: a recorded bind against the bare GL
// call, and switching between two GL contexts that each own a platform
// context (only the platform context changes; equal records issue no GL
// call).

#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <GLES2/gl2.h>

#include <memory>

#include "platform/ui/gl_view.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace {

struct Contexts {
  Contexts() {
    view.setViewSize(64, 64, 1);
    main = std::make_unique<vorel::MainGLContext>(view);
    child = std::make_unique<vorel::GLContext>(view, main.get(), 9);
    main->makeCurrent();
    glGenTextures(2, textures);
  }
  ~Contexts() {
    main->makeCurrent();
    glDeleteTextures(2, textures);
    child.reset();
    main.reset();
  }
  vorel::ViewMetrics view;
  std::unique_ptr<vorel::MainGLContext> main;
  std::unique_ptr<vorel::GLContext> child;
  GLuint textures[2] = {0, 0};
};

void BM_RawBindTexture(benchmark::State& state) {
  Contexts c;
  int i = 0;
  for (auto _ : state) glBindTexture(GL_TEXTURE_2D, c.textures[++i & 1]);
}
BENCHMARK(BM_RawBindTexture);

void BM_RecordedBindTexture(benchmark::State& state) {
  Contexts c;
  int i = 0;
  const vorel::GLCalls calls = c.main->calls();
  for (auto _ : state) calls.bindTexture(GL_TEXTURE_2D, c.textures[++i & 1]);
}
BENCHMARK(BM_RecordedBindTexture);

void BM_SwitchBetweenContexts(benchmark::State& state) {
  Contexts c;
  bool toChild = true;
  for (auto _ : state) {
    (toChild ? static_cast<vorel::GLContext*>(c.child.get()) : c.main.get())->makeCurrent();
    toChild = !toChild;
  }
}
BENCHMARK(BM_SwitchBetweenContexts);

}  // namespace

VOREL_BENCHMARK_MAIN()
