// Package launch on real zip files: game.json's orientation and the
// package-host template applied from the opened package, a game.json that
// is missing or broken, and the plug-in package's script run in the engine
// (or its absence logged).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/device/device.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class EntryPackageTest : public ::testing::Test {
 protected:
  void SetUp() override { device_.setOrientation(device::InterfaceOrientation::LandscapeRight); }
  // A package with that game.json (none when null), opened as the entry of
  // new game files, as each run has its own.
  bool launch(const char* gameJson) {
    std::map<std::string, std::string> files = {{"index.html", "<html></html>"}};
    if (gameJson) files["game.json"] = gameJson;
    const std::string path = dir.file("game" + std::to_string(++count) + ".zip");
    if (!test::writeZip(path, files)) return false;
    files_ = std::make_unique<GameFiles>();
    return loadEntryPackage(*files_, path, options_, device_);
  }

  test::TempDir dir;
  std::unique_ptr<GameFiles> files_ = std::make_unique<GameFiles>();
  // The options the launches read.
  RuntimeOptions options_;
  // The device the launches set the orientation of, the test's own.
  device::Device device_;
  int count = 0;
};

TEST_F(EntryPackageTest, OrientationOfGameJsonIsApplied) {
  struct Case {
    const char* json;
    const char* defaultOrientation;
    device::InterfaceOrientation expected;
  };
  using O = device::InterfaceOrientation;
  const Case cases[] = {
      {"{\"deviceOrientation\":\"portrait\"}", nullptr, O::Portrait},
      {"{\"deviceOrientation\":\"landscapeLeft\"}", nullptr, O::LandscapeLeft},
      {"{\"deviceOrientation\":\"landscape\"}", nullptr, O::LandscapeRight},
      {"{\"deviceOrientation\":\"sideways\"}", nullptr, O::LandscapeRight},  // unknown: no change
      {"{\"deviceOrientation\":7}", nullptr, O::LandscapeRight},
      {"{\"deviceOrientation\":\"portrait\"}", "1", O::LandscapeRight},  // the host keeps its own
      {"not json", nullptr, O::LandscapeRight},
  };
  for (const Case& c : cases) {
    device_.setOrientation(O::LandscapeRight);
    if (c.defaultOrientation) options_.set("defaultOrientation", c.defaultOrientation);
    ASSERT_TRUE(launch(c.json)) << c.json;
    EXPECT_EQ(device_.orientation(), c.expected) << c.json;
    options_.remove("defaultOrientation");
  }
}

TEST_F(EntryPackageTest, PackHostTemplateIsFilledFromGameJsonAndOptions) {
  options_.set("wx.packHost", "https://{{GAME_ID}}.cdn/{{JSON_SUBPACK_URL}}/{{GAME_ID}}");
  options_.set("wx.gameId", "7");
  ASSERT_TRUE(launch("{\"subpackagesurl\":\"sub/v2\"}"));
  EXPECT_EQ(options_.getString("wx.packHost"), "https://7.cdn/sub/v2/7");

  options_.set("wx.packHost", "https://{{GAME_ID}}.cdn/{{JSON_SUBPACK_URL}}");
  options_.remove("wx.gameId");
  ASSERT_TRUE(launch(nullptr));  // no game.json, no game id: both stay
  EXPECT_EQ(options_.getString("wx.packHost"), "https://{{GAME_ID}}.cdn/{{JSON_SUBPACK_URL}}");
}

TEST_F(EntryPackageTest, GameConfigAnswersOnlyForStringMembersOfAnObject) {
  ASSERT_TRUE(launch("{\"a\":\"text\",\"n\":3}"));
  GameConfig config(*files_);
  EXPECT_EQ(config.getString("a").value_or("<none>"), "text");
  EXPECT_FALSE(config.getString("n").has_value());
  EXPECT_FALSE(config.getString("missing").has_value());
  EXPECT_FALSE(config.unavailable());
  ASSERT_TRUE(launch("[\"an array\"]"));
  GameConfig broken(*files_);
  EXPECT_TRUE(broken.unavailable());
  EXPECT_FALSE(broken.getString("a").has_value());
}

class PluginTest : public test::EngineTest {};

TEST_F(PluginTest, PluginScriptRunsAndAPackageWithoutOneIsLogged) {
  test::TempDir dir;
  test::LogRecorder log;
  start(test::assembledEngineHost());
  NativeContext context{test::assembledRuntime()};
  context.scriptEngine.reset(engine.get());
  const std::string withScript = dir.file("plugin.zip");
  ASSERT_TRUE(test::writeZip(withScript, {{"plugin.js", "var pluginRan = (function () { return 'yes'; })();"}}));
  context.options->set("wx.pluginPath", withScript);
  loadPlugin(&context);
  EXPECT_EQ(eval("pluginRan"), "yes");
  EXPECT_TRUE(log.has(LOG_WARNING, "load plugin cost "));
  // The plug-in's package is not one of the game's packages.
  EXPECT_FALSE(context.files->exists("plugin.js"));

  const std::string without = dir.file("empty-plugin.zip");
  ASSERT_TRUE(test::writeZip(without, {{"other.js", "var other = 1;"}}));
  context.options->set("wx.pluginPath", without);
  loadPlugin(&context);
  EXPECT_TRUE(log.has(LOG_ERROR, "load plugin(" + without + ") failed"));
  EXPECT_EQ(eval("typeof other"), "undefined");
  context.scriptEngine.release();  // the fixture owns the engine
}

}  // namespace
}  // namespace vorel
