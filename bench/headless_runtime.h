#pragma once
// The GL side of a headless benchmark run: the tests' headless runtime with
// a kScreen x kScreen screen, and the images a scene made, released with it.

#include <vector>

#include "runtime/render/image/image.h"
#include "runtime/assembly/runtime.h"
#include "tests/support/gl_runtime.h"

namespace vorel::bench {

constexpr int kScreen = 512;

struct Headless : test::GLRuntime {
  Headless() : GLRuntime(assembleRuntime(), kScreen) {}
  ~Headless() {
    for (Image* image : images) image->release();
  }
  std::vector<Image*> images;
};

}  // namespace vorel::bench
