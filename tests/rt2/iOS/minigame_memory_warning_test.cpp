// A mini-game in the player hears the system's memory warnings through
// wx.onMemoryWarning: once per warning, with its level, as the warning is
// posted by the memory watcher. Headless, on a small view.

#include <gtest/gtest.h>

#include <string>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_value.h"
#include "rt2/core/util/options.h"
#include "rt2/iOS/vorel_native_player.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

// Zips a one-script game into a temporary folder, starts the singleton player on it and reads
// results back by evaluating expressions in the game's own engine. SetUp must point the data root
// and the bundle at that folder before startedMiniGame runs, and eval needs the player that
// startedMiniGame returns. The game gathers levels in a global array, so the test posts a
// notification, turns the player with update() and compares the joined array. Player, options and
// directory overrides outlive a test, so TearDown undoes them.
class MiniGameMemoryWarning : public ::testing::Test {
 protected:
  void SetUp() override {
    clearOptions();
    setDataRootOverride(dir.path());
    test::writeFile(dir.file("bundle/readme.txt"), "bundle");
    setBundleDir(dir.file("bundle"));
  }
  void TearDown() override {
    if (VorelNativePlayer_ios::hasInstance()) {
      VorelNativePlayer_ios* p = VorelNativePlayer_ios::getInstance();
      p->destroy();
      delete p;
    }
    setBundleDir("");
    setDataRootOverride("");
    clearOptions();
  }

  VorelNativePlayer_ios* startedMiniGame(const std::string& gameJs) {
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(test::writeZip(dir.file("game.zip"), {{"game.js", gameJs}, {"game.json", "{}"}}));
    VorelNativePlayer_ios* p = VorelNativePlayer_ios::getInstance();
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    p->setViewOptions(options, true);
    EXPECT_NE(p->createNativeView(false), nullptr);
    setOption("runtime.mode", "1");
    setOption("Entry", dir.file("game.zip"));
    p->start();
    return p;
  }

  std::string eval(VorelNativePlayer_ios* p, const std::string& source) {
    ScriptEngine* engine = p->getContext()->scriptEngine.get();
    ScriptValue v = engine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine->globalContext(), v.rawValue()) : "<error>";
  }

  test::TempDir dir;
};

TEST_F(MiniGameMemoryWarning, EachPostedWarningReachesOnMemoryWarningOnce) {
  VorelNativePlayer_ios* p = startedMiniGame(
      "globalThis.heard = [];"
      "wx.onMemoryWarning(function (r) { heard.push(r.level); });");
  // Until game.js has run, typeof heard is "undefined"; the empty array then makes it "object".
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    p->update();
    return eval(p, "typeof heard") == "object";
  })) << "the game ran";
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "") << "no warning yet";
  Notification warning;
  warning.name = device::kMemoryWarningNotification;
  NotificationCenter::defaultCenter().post(warning);
  // The second update lets a repeated delivery show up: it would turn "10" into "10,10".
  p->update();
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "10");
  NotificationCenter::defaultCenter().post(warning);
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "10,10");
}

}  // namespace
}  // namespace vorel
