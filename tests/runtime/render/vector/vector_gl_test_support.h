#pragma once
// A vector renderer drawing into an off-screen framebuffer of a headless
// GL context, with a stencil buffer, and pixel checks in canvas
// coordinates (the renderer puts canvas row 0 into the framebuffer's first
// row, so read-back rows and canvas rows are the same).

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/headless_gl.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/vector/vector_gl_backend.h"
#include "runtime/render/vector/vector_renderer.h"
#include "tests/support/current_gl_calls.h"

namespace vorel::test {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

inline std::string describe(const Rgba& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << describe(actual) << " is not within " << tolerance << " of "
                                       << describe(expected);
}

class VectorGLFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 96;

  void SetUp() override {
    headless = std::make_unique<HeadlessGL>(kWidth, kHeight);
    ASSERT_TRUE(headless->ok()) << headless->error();
    stencil = test::currentCalls().genRenderbuffer();
    test::currentCalls().bindRenderbuffer(GL_RENDERBUFFER, stencil);
    test::currentCalls().renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, kWidth, kHeight);
    test::currentCalls().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // A shadow of the fixture's own, so the renderer's draw calls count.
    shadow = std::make_unique<GLStateShadow>();
    renderer = VectorRenderer::create(GLCalls(shadow.get()), 0, headless->framebuffer(), stencil);
    ASSERT_TRUE(renderer);
    backend = static_cast<VectorGLBackend*>(renderer->core().backend());
    clear();
  }

  void TearDown() override {
    renderer.reset();
    shadow.reset();
    if (stencil) test::currentCalls().deleteRenderbuffer(stencil);
    headless.reset();
  }

  void clear() {
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, headless->framebuffer());
    test::currentCalls().viewport(0, 0, kWidth, kHeight);
    test::currentCalls().clearColor(0, 0, 0, 0);
    test::currentCalls().clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  void begin() { renderer->beginFrame(kWidth, kHeight); }
  // Ends the frame and counts the draw calls it took.
  uint32_t end() {
    uint32_t before = shadow->drawCalls->sinceLatch;
    renderer->endFrame(0);
    return shadow->drawCalls->sinceLatch - before;
  }

  static Rgba at(int x, int y) {
    uint32_t p = HeadlessGL::pixel(x, y);
    return Rgba{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
  }

  // Pixels whose alpha exceeds a threshold, in a box.
  static int countInked(int x0, int y0, int x1, int y1, int threshold = 127) {
    std::vector<uint8_t> pixels = HeadlessGL::readPixels(x0, y0, x1 - x0, y1 - y0);
    int count = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) count += pixels[i] > threshold ? 1 : 0;
    return count;
  }

  FontStore fonts;  // the texts' fonts; the renderer keeps its own text atlas
  std::unique_ptr<HeadlessGL> headless;
  GLuint stencil = 0;
  std::unique_ptr<VectorRenderer> renderer;
  std::unique_ptr<GLStateShadow> shadow;
  VectorGLBackend* backend = nullptr;
};

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kOpaqueRed{255, 0, 0, 255};
constexpr Rgba kOpaqueGreen{0, 255, 0, 255};
constexpr Rgba kOpaqueBlue{0, 0, 255, 255};

}  // namespace vorel::test
