// Frame fences: a view without a swap keeps at most the asked number of
// presented frames unfinished in the GL driver.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gl/egl_display.h"
#include "platform/gl/frame_fences.h"
#include "platform/gl/headless_gl.h"

namespace vorel {
namespace {

TEST(FrameFencesTest, UnfinishedFramesStayAtTheBound) {
  HeadlessGL gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.error();
  for (size_t inFlight : {size_t(0), size_t(1), size_t(2)}) {
    FrameFences fences(inFlight);
    ASSERT_TRUE(fences.available());
    for (size_t frame = 1; frame <= 5; ++frame) {
      glClearColor(0, frame / 5.0f, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      fences.frameSubmitted();
      // Each frame is marked; the oldest are waited for past the bound.
      EXPECT_EQ(fences.pending(), std::min(frame, inFlight)) << "in flight " << inFlight << ", frame " << frame;
    }
  }
}

TEST(FrameFencesTest, NothingIsMarkedWithoutACurrentContext) {
  FrameFences fences(1);
  eglMakeCurrent(EglDisplay::get(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  fences.frameSubmitted();
  fences.frameSubmitted();
  EXPECT_EQ(fences.pending(), 0u);
}

}  // namespace
}  // namespace vorel
