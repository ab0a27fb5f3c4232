// The launch runs the built-in scripts of each runtime mode in their order,
// under their own URLs, goes on when the bundle does not inflate, and runs
// a package's plug-in script after them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/builtin_scripts.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"
#include "tests/runtime/core/builtin_bundle_support.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/files/builtin_launch_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

using test::deflate;
using test::joined;

// ---- the launch --------------------------------------------------------------

using test::BuiltinScriptLaunch;

struct ModeOrder {
  int32_t mode;
  const char* ran;  // what the recording scripts wrote, in order
  std::vector<std::string> urls;
};

class BuiltinScriptModeOrder : public BuiltinScriptLaunch, public ::testing::WithParamInterface<ModeOrder> {};

TEST_P(BuiltinScriptModeOrder, RunsTheScriptsOfTheModeInOrder) {
  // Scripts that record themselves, and what they ran under.
  const std::string text = joined({"(this.ran = this.ran || []).push('xml');",
                                   "(this.ran = this.ran || []).push('wx');",
                                   "(this.ran = this.ran || []).push('web');"});
  std::vector<unsigned char> packed = deflate(text);
  bundle = {packed.data(), packed.size(), text.size()};
  launch(GetParam().mode);
  EXPECT_EQ(eval("String(this.ran)"), GetParam().ran);
  EXPECT_EQ(scriptSteps(), GetParam().urls);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BuiltinScriptModeOrder,
    ::testing::Values(
        ModeOrder{0, "xml,web", {"vorel://native/VXMLParser.js", "vorel://native/WebGame.js"}},
        ModeOrder{1, "wx", {"vorel://native/WAGame.js"}},
        ModeOrder{2, "xml,web,wx",
                  {"vorel://native/VXMLParser.js", "vorel://native/WebGame.js", "vorel://native/WAGame.js"}}),
    [](const ::testing::TestParamInfo<ModeOrder>& info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(BuiltinScriptLaunch, ScriptsRunUnderTheirSourceUrls) {
  const std::string text = joined({"throw new Error('zero');", "throw new Error('one');", "throw new Error('two');"});
  std::vector<unsigned char> packed = deflate(text);
  bundle = {packed.data(), packed.size(), text.size()};
  test::LogRecorder log;
  launch(2);
  EXPECT_TRUE(log.has(LOG_ERROR, "load vorel://native/VXMLParser.js error"));
  EXPECT_TRUE(log.has(LOG_ERROR, "load vorel://native/WAGame.js error"));
  EXPECT_TRUE(log.has(LOG_ERROR, "load vorel://native/WebGame.js error"));
  // A script error does not keep the next script from running.
  EXPECT_TRUE(log.has(LOG_ERROR, "two"));
}

TEST_F(BuiltinScriptLaunch, BundleThatDoesNotInflateRunsNoScriptAndTheLaunchGoesOn) {
  std::string text = joined({"this.ran = 'xml';", "this.ran = 'wx';", "this.ran = 'web';"});
  std::vector<unsigned char> packed = deflate(text);
  packed.resize(packed.size() / 2);  // cut short
  bundle = {packed.data(), packed.size(), text.size()};
  test::LogRecorder log;
  launch(2);
  EXPECT_EQ(eval("typeof this.ran"), "undefined");
  EXPECT_TRUE(log.has(LOG_ERROR, "inflating the bundle failed"));
  EXPECT_EQ(trace.back(), "reset frame counters");
}

// After the scripts of a package mode, the plug-in script runs; then, in
// the mini-game mode only, vorel_native.launch is called with no argument.
struct PluginOrderCase {
  int32_t mode;
  const char* ran;
};

class BuiltinScriptPluginOrder : public BuiltinScriptLaunch,
                                 public ::testing::WithParamInterface<PluginOrderCase> {};

TEST_P(BuiltinScriptPluginOrder, PluginRunsAfterTheScriptsAndLaunchLastInMiniGameMode) {
  const std::string text = joined(
      {"(this.ran = this.ran || []).push('xml');",
       "var g = this; (g.ran = g.ran || []).push('wx');"
       "vorel_native.launch = function () { g.ran.push('launch/' + arguments.length); };",
       "(this.ran = this.ran || []).push('web');"});
  std::vector<unsigned char> packed = deflate(text);
  bundle = {packed.data(), packed.size(), text.size()};
  const std::string plugin = dir.file("plugin.zip");
  ASSERT_TRUE(test::writeZip(plugin, {{"plugin.js", "this.ran.push('plugin');"}}));
  runOptions_->set("wx.pluginPath", plugin);
  launch(GetParam().mode);
  EXPECT_EQ(eval("String(this.ran)"), GetParam().ran);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BuiltinScriptPluginOrder,
    ::testing::Values(PluginOrderCase{0, "xml,web"},  // no plug-in in the web-game mode
                      PluginOrderCase{1, "wx,plugin,launch/0"},
                      PluginOrderCase{2, "xml,web,wx,plugin"}),
    [](const ::testing::TestParamInfo<PluginOrderCase>& info) {
      return "Mode" + std::to_string(info.param.mode);
    });

}  // namespace
}  // namespace vorel
