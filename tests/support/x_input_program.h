#pragma once
// vorel-x-input (tests/programs) clicks, lists the windows shown and takes
// the screen's picture on an X display, for window tests that act on a
// program from outside. It is built only where the X11 and XTest
// development files are; the build then gives its path to the test
// programs that use it as VOREL_X_INPUT_PATH.

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace vorel::test {

// Its path, or empty where it was not built.
inline std::string xInputProgram() {
#ifdef VOREL_X_INPUT_PATH
  return VOREL_X_INPUT_PATH;
#else
  return {};
#endif
}

// Why a test that acts on windows through vorel-x-input cannot run here, or
// empty when it can:
//   if (const std::string why = test::whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
inline std::string whyXInputCannotRun() {
  if (!canRunWindows()) return "xvfb-run is not installed";
  if (xInputProgram().empty()) return "vorel-x-input was not built (no X11 or XTest development files)";
  return {};
}

}  // namespace vorel::test
