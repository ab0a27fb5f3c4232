// The web adapter and the mini-game API on the runtime's real native side,
// as far as it stands: each bundle installs without a script error over the
// real vorel_native object and script classes, and extends the real
// classes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_value.h"
#include "rt2/core/util/options.h"
#include "tests/rt2/bindings/webgame_runner.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class WebGameOnRealNative : public ::testing::Test {
 protected:
  void SetUp() override {
    clearOptions();
    token_ = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_ERROR) errors_.emplace_back(text);
    });
    engine_.init();
  }
  void TearDown() override {
    engine_.destroy();
    removeLogObserver(token_);
    clearOptions();
  }
  std::string eval(const std::string& source) {
    ScriptValue v = engine_.evaluateScript(source, "check.js");
    if (v.kind() != kScriptRaw) return "<error>";
    return jsValueToString(engine_.globalContext(), v.rawValue());
  }

  ScriptEngine engine_{test::assembledEngineHost()};
  std::vector<std::string> errors_;
  int token_ = 0;
};

TEST_F(WebGameOnRealNative, InstallsOverTheRuntimeClasses) {
  std::string error;
  const std::string bundle = test::joinWebGameBundle(test::sourceDir() + "/rt2/scripts/webgame", &error);
  ASSERT_FALSE(bundle.empty()) << error;
  ScriptValue result = engine_.evaluateScript(bundle, "vorel://native/WebGame.js");
  ASSERT_EQ(result.kind(), kScriptRaw) << (errors_.empty() ? std::string("no error logged") : errors_.front());
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  EXPECT_EQ(eval("window === this && typeof document + typeof XMLHttpRequest + typeof Promise"),
            "objectfunctionfunction");
  // The runtime's DOM classes are the global ones and the document is a Node.
  EXPECT_EQ(eval("Node === vorel_native.Node && document instanceof Node && typeof Node.prototype.addEventListener"),
            "function");
  // The runtime's 2D class gets the browser-style members.
  EXPECT_EQ(eval("var d = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'fillStyle');"
                 "typeof d.get + typeof d.set + CanvasRenderingContext2D.prototype.imageSmoothingEnabled"),
            "functionfunctiontrue");
  EXPECT_EQ(eval("WebGLRenderingContext.prototype.COLOR_BUFFER_BIT + ',' + WebGLRenderingContext.prototype.TEXTURE31"),
            "16384,34015");
  // An image element is made over a real native image.
  EXPECT_EQ(eval("var img = new Image(); (img.nativeImage instanceof vorel_native.Image) + ',' +"
                 "(img.$nrImageId === img.nativeImage.imageId && img.nativeImage.imageId > 0)"),
            "true,true");
  // The adapter answers the frame's calls.
  EXPECT_EQ(eval("typeof vorel_native.onTick + typeof vorel_native.onTouch + typeof vorel_native.tickPendingReject +"
                 "typeof vorel_native.onHtmlLoaded + typeof vorel_native.launch"),
            "functionfunctionfunctionfunctionfunction");
  EXPECT_EQ(eval("vorel_native.onTick(16)"), "false");
}

TEST_F(WebGameOnRealNative, MiniGameApiInstallsAloneOverTheRuntime) {
  std::string error;
  const std::string bundle = test::joinWebGameBundle(test::sourceDir() + "/rt2/scripts/minigame", &error);
  ASSERT_FALSE(bundle.empty()) << error;
  ScriptValue result = engine_.evaluateScript(bundle, "vorel://native/WAGame.js");
  ASSERT_EQ(result.kind(), kScriptRaw) << (errors_.empty() ? std::string("no error logged") : errors_.front());
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(eval("GameGlobal === this && typeof wx.request + typeof setTimeout + typeof requestAnimationFrame +"
                 "typeof require + typeof document"),
            "functionfunctionfunctionfunctionundefined");
  // The runtime's classes get the canvas and context members.
  EXPECT_EQ(eval("typeof vorel_native.HTMLCanvasElement.prototype.getContext + "
                 "typeof Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'fillStyle').set"),
            "functionfunction");
  EXPECT_EQ(eval("var img = wx.createImage(); img.nativeImage instanceof vorel_native.Image"), "true");
  EXPECT_EQ(eval("typeof vorel_native.onTick + typeof vorel_native.onTouch + typeof vorel_native.invokeCallback +"
                 "typeof vorel_native.launch"),
            "functionfunctionfunctionfunction");
  // The file system object is the runtime's: a missing package file is an error the script can read.
  EXPECT_EQ(eval("var t; try { wx.getFileSystemManager().readFileSync('nothing/here.txt', 'utf8'); } "
                 "catch (e) { t = e.message; } t"),
            "readFile:fail no such file or directory, open \"nothing/here.txt\"");
}

}  // namespace
}  // namespace vorel
