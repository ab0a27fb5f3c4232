#pragma once
// vorel-x-input (tests/programs) clicks, lists the windows shown and takes
// the screen's picture on an X display, for window tests that act on a
// program from outside. It is built only where the X11 and XTest
// development files are; the build then gives its path to the test
// programs that use it as VOREL_X_INPUT_PATH.

#include <sstream>
#include <string>
#include <vector>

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

// vorel-x-passing-windows, built beside it (windows that come and go).
inline std::string passingWindowsProgram() {
  const std::string xInput = xInputProgram();
  return xInput.substr(0, xInput.rfind('/') + 1) + "vorel-x-passing-windows";
}

// Why a test that acts on windows through vorel-x-input cannot run here, or
// empty when it can:
//   if (const std::string why = test::whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
inline std::string whyXInputCannotRun() {
  if (!canRunWindows()) return "xvfb-run is not installed";
  if (xInputProgram().empty()) return "vorel-x-input was not built (no X11 or XTest development files)";
  return {};
}

// A top-level window as `vorel-x-input windows` lists it.
struct ShownWindow {
  int x = 0, y = 0, width = 0, height = 0;
  std::string name;
};

// The windows listed in a file `vorel-x-input windows` wrote, in its order.
inline std::vector<ShownWindow> readShownWindows(const std::string& file) {
  std::vector<ShownWindow> shown;
  std::istringstream lines(readFile(file));
  for (std::string line; std::getline(lines, line);) {
    ShownWindow window;
    std::istringstream fields(line);
    fields >> window.x >> window.y >> window.width >> window.height;
    std::getline(fields >> std::ws, window.name);
    shown.push_back(window);
  }
  return shown;
}

// The first of them named `name`, or null.
inline const ShownWindow* findShownWindow(const std::vector<ShownWindow>& shown, const std::string& name) {
  for (const ShownWindow& window : shown) {
    if (window.name == name) return &window;
  }
  return nullptr;
}

}  // namespace vorel::test
