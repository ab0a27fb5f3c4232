// The real bundle of built-in scripts launched over the real native
// functions: each runtime mode gets its platform and no script error.

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/log.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/files/builtin_launch_test_support.h"

namespace vorel {
namespace {

using test::BuiltinScriptLaunch;

// The real bundle: mode 0 gets the XML parser and the web adapter, mode 1
// neither, mode 2 both (the mini-game API of this build defines nothing).
struct RealBundleCase {
  int32_t mode;
  const char* surface;
};

class RealBundleLaunch : public BuiltinScriptLaunch, public ::testing::WithParamInterface<RealBundleCase> {};

TEST_P(RealBundleLaunch, GivesTheModeItsPlatform) {
  test::LogRecorder log;
  launch(GetParam().mode);
  EXPECT_EQ(eval("typeof DOMParser + ',' + typeof document + ',' + typeof XMLHttpRequest"), GetParam().surface);
  EXPECT_FALSE(log.has(LOG_ERROR, "built-in scripts"));
  EXPECT_EQ(log.countAny("JS Error"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RealBundleLaunch,
                         ::testing::Values(RealBundleCase{0, "function,object,function"},
                                           RealBundleCase{1, "undefined,undefined,undefined"},
                                           RealBundleCase{2, "function,object,function"}),
                         [](const ::testing::TestParamInfo<RealBundleCase>& info) {
                           return "Mode" + std::to_string(info.param.mode);
                         });

}  // namespace
}  // namespace vorel
