// The web adapter and the mini-game API on the runtime's real native side,
// as far as it stands: each bundle installs without a script error over the
// real vorel_native object and script classes, and extends the real
// classes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "tests/runtime/bindings/webgame_runner.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class WebGameOnRealNative : public ::testing::Test {
 protected:
  void SetUp() override {
    token_ = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_ERROR) errors_.emplace_back(text);
    });
    context_.render->createImageSystem(context_);
    engine_.init();
  }
  void TearDown() override {
    engine_.destroy();
    removeLogObserver(token_);
  }
  // Runs the built-in script of that folder under its source URL; the
  // first error logged when it did not run.
  ::testing::AssertionResult runBundle(const char* folder, const char* url) {
    std::string error;
    const std::string bundle = test::joinWebGameBundle(test::sourceDir() + "/runtime/scripts/" + folder, &error);
    if (bundle.empty()) return ::testing::AssertionFailure() << error;
    if (engine_.evaluateScript(bundle, url).kind() != kScriptRaw) {
      return ::testing::AssertionFailure() << (errors_.empty() ? std::string("no error logged") : errors_.front());
    }
    return ::testing::AssertionSuccess();
  }
  std::string eval(const std::string& source) {
    ScriptValue v = engine_.evaluateScript(source, "check.js");
    if (v.kind() != kScriptRaw) return "<error>";
    return jsValueToString(engine_.globalContext(), v.rawValue());
  }

  test::TempDir dir_;
  // The context the engine runs for, with the image registry of its run
  // (its images are numbered from 1).
  NativeContext context_{test::withFolders(test::assembledRuntime(), dir_.path())};
  ScriptEngine engine_{&context_};
  std::vector<std::string> errors_;
  int token_ = 0;
};

TEST_F(WebGameOnRealNative, InstallsOverTheRuntimeClasses) {
  ASSERT_TRUE(runBundle("webgame", "vorel://native/WebGame.js"));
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
  // An image element is made over a real native image and carries its id,
  // numbered by the run's image registry.
  EXPECT_EQ(eval("var img = new Image(); (img.nativeImage instanceof vorel_native.Image) + ',' +"
                 "(img.$nrImageId === img.nativeImage.imageId && img.nativeImage.imageId > 0)"),
            "true,true");
  // The adapter answers the frame's calls.
  EXPECT_EQ(eval("typeof vorel_native.onTick + typeof vorel_native.onTouch + typeof vorel_native.tickPendingReject +"
                 "typeof vorel_native.onHtmlLoaded + typeof vorel_native.launch"),
            "functionfunctionfunctionfunctionfunction");
  EXPECT_EQ(eval("vorel_native.onTick(16)"), "false");
}

// The engine's Promise stays: an async function's promise is a Promise,
// and the statics the engine has are its own. The frame's callbacks, one
// per call as the runtime's frame makes them, each have their promise
// reactions run before the next callback.
TEST_F(WebGameOnRealNative, KeepsTheEnginesPromise) {
  eval("var enginePromise = Promise, engineAny = Promise.any, engineAllSettled = Promise.allSettled;");
  ASSERT_TRUE(runBundle("webgame", "vorel://native/WebGame.js"));
  EXPECT_EQ(eval("[Promise === enginePromise, Promise.any === engineAny, Promise.allSettled === engineAllSettled,"
                 " (async function () {})() instanceof Promise].join()"),
            "true,true,true,true");
  eval("var seen = [];"
       "requestAnimationFrame(function () {"
       "  seen.push('frame 1'); Promise.resolve().then(function () { seen.push('reaction 1'); });"
       "});"
       "requestAnimationFrame(function () { seen.push('frame 2'); });");
  EXPECT_EQ(eval("vorel_native.onTickStep(16)"), "2");
  EXPECT_EQ(eval("vorel_native.onTickStep(16)"), "1");
  EXPECT_EQ(eval("seen.join()"), "frame 1,reaction 1,frame 2");
  EXPECT_EQ(eval("vorel_native.onTickStep(32)"), "0");
}

TEST_F(WebGameOnRealNative, MiniGameApiInstallsAloneOverTheRuntime) {
  ASSERT_TRUE(runBundle("minigame", "vorel://native/WAGame.js"));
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
