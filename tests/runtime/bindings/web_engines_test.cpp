// Pages that use popular game engines (installed from the npm registry by
// tests/engines): each engine's bundled build runs in the runtime's engine
// after the web adapter, and a check script (tests/scripts/engines) starts
// it the way a game page does and checks what its start-up found in window,
// document, navigator, Image and the canvas.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/runtime/bindings/webgame_runner.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

struct EnginePage {
  const char* name;
  const char* build;  // below node_modules
  const char* check;  // below tests/scripts/engines
};

void PrintTo(const EnginePage& page, std::ostream* out) { *out << page.name; }

class WebEngines : public ::testing::TestWithParam<EnginePage> {};

TEST_P(WebEngines, StartUpFindsThePlatform) {
#ifndef VOREL_WEB_ENGINES_DIR
  GTEST_SKIP() << "built without the web engines";
#else
  const EnginePage& page = GetParam();
  const std::string modules = VOREL_WEB_ENGINES_DIR;
  const std::string build = modules + "/" + page.build;
  if (!std::filesystem::is_regular_file(build)) {
    GTEST_SKIP() << build << " is not installed (tests/engines/install.sh could not reach npm)";
  }
  const std::string prelude = "var __engineBuild = " + std::string("'") + build + "';\n";
  test::ScriptRunResult result =
      test::runScriptFiles({test::sourceDir() + "/tests/scripts/engines/" + page.check}, prelude);
  std::printf("%s: %d passed, %d failed\n", page.name, result.passed, result.failed);
  for (const auto& failure : result.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(result.failed, 0);
  EXPECT_GT(result.passed, 0);
#endif
}

const EnginePage kPages[] = {
    {"pixi", "pixi.js/dist/pixi.min.js", "pixi_page.js"},
    {"phaser", "phaser/dist/phaser.min.js", "phaser_page.js"},
    {"three", "three/build/three.min.js", "three_page.js"},
};

INSTANTIATE_TEST_SUITE_P(Pages, WebEngines, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<EnginePage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorel
