// The EGL display at process exit: the driver's threads (Mesa's llvmpipe
// keeps rasteriser and shader threads while a display is initialised) are
// joined before the exit handlers and the leak check run, and the driver
// stays mapped for the leak check, which passes.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "platform/gl/headless_gl.h"
#include "tests/support/exit_threads.h"

namespace vorel {
namespace {

TEST(EglDisplayExit, ChildDrawsThenExits) {
  if (!test::startExitThreadsChild()) GTEST_SKIP() << "the child of DriverThreadsAreJoinedAtExit";
  HeadlessGL gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.error();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(HeadlessGL::pixel(1, 1), 0x00FF00FFu);
  test::noteThreadsWhileRunning();
}

TEST(EglDisplayExit, DriverThreadsAreJoinedAtExit) {
  test::ExitThreads child = test::runChildAndCountExitThreads("EglDisplayExit.ChildDrawsThenExits");
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.exitCode, 0);  // its leak check passed too
  EXPECT_GE(child.whileRunning, 1);
  EXPECT_EQ(child.atExit, 1) << "threads still running at exit (" << child.whileRunning << " while drawing)";
}

}  // namespace
}  // namespace vorel
