// The player's start with the built-in scripts: the web game gets the XML
// parser and the web adapter from the program's own bundle, and a script's
// frame rate reaches the display-link ticker. Headless, on a small view.

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "rt2/core/native_context.h"
#include "rt2/core/util/options.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_value.h"
#include "rt2/iOS/vorel_native_player.h"
#include "rt2/iOS/vorel_render_ticker.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Starts the singleton player on an HTML page in a temporary folder and checks, through
// expressions evaluated in the page's engine, what the start has set up. SetUp writes the page and
// redirects the data root and bundle; startedPlayer then sets the view options, creates the view
// and names the page as the entry, all before start(). The tests read script globals right after
// that, or change the frame rate from script and read the interval on the native ticker.
class PlayerScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    clearOptions();
    setDataRootOverride(dir.path());
    test::writeFile(dir.file("bundle/readme.txt"), "bundle");
    setBundleDir(dir.file("bundle"));
    test::writeFile(dir.file("game/index.html"), "<html><body><canvas></canvas></body></html>");
  }
  void TearDown() override {
    // Asking first keeps a test that made no player from creating one here just to destroy it.
    if (VorelNativePlayer_ios::hasInstance()) {
      VorelNativePlayer_ios* p = VorelNativePlayer_ios::getInstance();
      p->destroy();
      delete p;
    }
    setBundleDir("");
    setDataRootOverride("");
    clearOptions();
  }

  VorelNativePlayer_ios* startedPlayer() {
    VorelNativePlayer_ios* p = VorelNativePlayer_ios::getInstance();
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    p->setViewOptions(options, true);
    EXPECT_NE(p->createNativeView(false), nullptr);
    setOption("Entry", "file://" + dir.file("game/index.html"));
    p->start();
    return p;
  }

  std::string eval(VorelNativePlayer_ios* p, const std::string& source) {
    ScriptEngine* engine = p->getContext()->scriptEngine;
    ScriptValue v = engine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine->globalContext(), v.rawValue()) : "<error>";
  }

  test::TempDir dir;
};

TEST_F(PlayerScripts, WebGameStartsWithTheXmlParserAndTheWebAdapter) {
  VorelNativePlayer_ios* p = startedPlayer();
  ASSERT_NE(p->getContext(), nullptr);
  EXPECT_EQ(eval(p, "typeof DOMParser + ',' + typeof document + ',' + typeof vorel_native.onTick"),
            "function,object,function");
  EXPECT_EQ(eval(p, "new DOMParser().parseFromString('<a b=\"c\"/>', 'text/xml').documentElement.getAttribute('b')"),
            "c");
}

// The expected intervals match 60 divided by the rate: 60 / 30 = 2 and 60 / 20 = 3. A rate of 0
// has no such quotient and must leave the interval at 2; the closing call with 20 shows that the
// ticker still takes new rates afterwards.
TEST_F(PlayerScripts, ScriptedFrameRateSetsTheTickerInterval) {
  VorelNativePlayer_ios* p = startedPlayer();
  p->startMainLoop();
  eval(p, "vorel_native.setFrameRate(30)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  eval(p, "vorel_native.setFrameRate(0)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  eval(p, "vorel_native.setFrameRate(20)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 3);
}

}  // namespace
}  // namespace vorel
