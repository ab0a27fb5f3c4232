// The launch runs the built-in scripts of each runtime mode in their order,
// under their own URLs, goes on when the bundle does not inflate, and runs
// a package's plug-in script after them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "rt2/core/builtin_scripts.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/util/log.h"
#include "rt2/core/util/options.h"
#include "rt2/io/file_manager.h"
#include "tests/rt2/core/builtin_bundle_support.h"
#include "tests/rt2/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

using test::deflate;
using test::joined;

// ---- the launch --------------------------------------------------------------

// A native context with just the script engine, launched in a mode.
class BuiltinScriptLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    clearOptions();
    setDataRootOverride(dir.path());
    FileManager::setWorkDirectory(dir.file("work"));
    NativeContext::setTraceForTesting([this](const char* step) { trace.emplace_back(step); });
  }
  void TearDown() override {
    setBuiltinScriptBundleForTesting(nullptr, 0, 0);
    NativeContext::setTraceForTesting(nullptr);
    if (context && context->scriptEngine) context->scriptEngine->destroy();
    context.reset();
    closeLogFile();
    FileManager::reset();
    setDataRootOverride("");
    clearOptions();
  }

  void launch(int32_t mode) {
    context = std::make_unique<NativeContext>();
    context->mode = mode;
    context->scriptEngine.reset(new ScriptEngine(context.get()));
    context->scriptEngine->init();
    trace.clear();
    context->launch();
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context->scriptEngine->globalContext(), v.rawValue())
                                  : "<error>";
  }

  // The built-in script URLs in the order the launch ran them.
  std::vector<std::string> scriptSteps() const {
    std::vector<std::string> out;
    for (const auto& step : trace) {
      if (step.rfind("vorel://native/", 0) == 0) out.push_back(step);
    }
    return out;
  }

  test::TempDir dir;
  std::vector<std::string> trace;
  std::unique_ptr<NativeContext> context;
};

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
  setBuiltinScriptBundleForTesting(packed.data(), packed.size(), text.size());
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
  setBuiltinScriptBundleForTesting(packed.data(), packed.size(), text.size());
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
  setBuiltinScriptBundleForTesting(packed.data(), packed.size(), text.size());
  test::LogRecorder log;
  launch(2);
  EXPECT_EQ(eval("typeof this.ran"), "undefined");
  EXPECT_TRUE(log.has(LOG_ERROR, "inflating the bundle failed"));
  EXPECT_EQ(trace.back(), "reset frame counters");
}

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
  setBuiltinScriptBundleForTesting(packed.data(), packed.size(), text.size());
  const std::string plugin = dir.file("plugin.zip");
  ASSERT_TRUE(test::writeZip(plugin, {{"plugin.js", "this.ran.push('plugin');"}}));
  setOption("wx.pluginPath", plugin);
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
