// The composition root: what a native context and its engine receive once
// the runtime is assembled (this program's main assembles it).

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/rendering_context.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/script_installers.h"
#include "runtime/files/game_files.h"
#include "runtime/assembly/runtime.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

using namespace vorel;

namespace {

// Every script class a game may construct or test for, by family.
const char* const kClasses[] = {
    "Node", "Text", "HTMLElement", "HTMLAnchorElement", "HTMLCanvasElement", "HTMLVideoElement",
    "HTMLInputElement", "HTMLTextAreaElement", "HTMLScriptElement",
    "Image", "CanvasRenderingContext2D", "TextInput", "fs", "WebSocket", "NativeAudio", "NativeVideo",
    "indexedDB", "WebGLObject", "WebGLBuffer", "WebGLFramebuffer", "WebGLProgram",
    "WebGLRenderbuffer", "WebGLShader", "WebGLTexture", "WebGLRenderingContext", "BatchObject",
    "GLBatch", "NrNode", "NativeBitmapData", "NativeFilter", "NativeRenderBuffer",
};

// The first and the last function of each vorel_native group.
const char* const kFunctions[] = {
    "getUserAgent", "alert", "enableConsole", "loadArchive", "setKeepScreenOn", "vibrate",
    "btoa_atob", "require", "requireSource", "gc", "uncaughtPromise", "getWindowInnerWidth",
    "nrSetCanvasScaleFactor", "getOption", "setFrameRate", "loadResource", "readResource",
    "addTimer", "performanceNow", "log", "sendInfoToPlugin", "localStorageGetItemKeyList",
    "sessionStorageClear", "capability", "sendFpsLog", "nrInit", "toDataUrl", "getTextHeight",
};

// Gives the engine tests their own suite name; start, eval and the engine member are inherited.
class AssembledEngine : public test::EngineTest {};

TEST(Runtime, NewContextsTakeTheSystemsOfRenderAndIoAndTheScriptClasses) {
  NativeContext context{test::assembledRuntime()};
  EXPECT_NE(context.render, nullptr);
  EXPECT_NE(context.io, nullptr);
  // Compares addresses: the context must point at the one shared list, not at a copy with equal
  // entries.
  EXPECT_EQ(context.scripts, &scriptFamilies());
  // The context's game files reach the layers below io, and the canvas
  // element can make both kinds of rendering context.
  ASSERT_NE(context.files, nullptr);
  // Both sides are brought to the base type, so this checks identity: the lower layers read
  // through the very object the context holds as its game files.
  EXPECT_EQ(context.resourceFiles().get(), static_cast<ResourceFiles*>(context.files.get()));
  ASSERT_NE(context.canvasKinds, nullptr);
  EXPECT_NE(context.canvasKinds->maker(kCanvasContext2D), nullptr);
  EXPECT_NE(context.canvasKinds->maker(kCanvasContextWebGL), nullptr);
  const uint8_t pixel[4] = {255, 0, 0, 255};
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // encoded bytes open. The input is one opaque red pixel, 1 by 1.
  EXPECT_EQ(context.canvasKinds->encodePixels(pixel, 1, 1).rfind("data:image/png;base64,", 0), 0u)
      << "the pixel encoder is given";
}

TEST(Runtime, TheListNamesEachFamilyOnceWithTheDocumentParserFirstAndOnlyForPages) {
  const ScriptInstallers& families = scriptFamilies();
  ASSERT_FALSE(families.classes.empty());
  EXPECT_STREQ(families.classes.front().name, "DomParser");
  // insert().second is false when the value is already in the set, so a repeated name or installer
  // fails at the family that repeats it.
  std::set<std::string> names;
  std::set<ScriptInstaller> installers;
  for (const ScriptClassFamily& family : families.classes) {
    EXPECT_TRUE(names.insert(family.name).second) << family.name << " twice";
    EXPECT_TRUE(installers.insert(family.install).second) << family.name << " shares an installer";
    // Comparing two booleans checks both directions: DomParser must be marked page-only, and a
    // family with another name must not be.
    EXPECT_EQ(family.pageOnly, std::string(family.name) == "DomParser") << family.name;
  }
  // A set drops duplicates, so its size falls below the list's as soon as one installer is listed
  // twice.
  std::set<ScriptInstaller> functions(families.nativeFunctions.begin(), families.nativeFunctions.end());
  EXPECT_EQ(functions.size(), families.nativeFunctions.size()) << "a function group listed twice";
}

TEST_F(AssembledEngine, InstallsEveryClassAndFunctionGroupOfTheBindings) {
  for (int32_t mode : {0, 1}) {
    // Each mode gets a fresh host, and the mode has to be set before start() installs the bindings
    // from it.
    ScriptEngineHost host = test::assembledEngineHost();
    host.runtimeMode = mode;
    start(host);
    // Asks just that the name is defined, which also admits entries that are plain objects; the
    // function names below must be callable.
    for (const char* name : kClasses) {
      EXPECT_EQ(eval(std::string("vorel_native.") + name + " !== undefined"), "true")
          << name << " in mode " << mode;
    }
    for (const char* name : kFunctions) {
      EXPECT_EQ(eval(std::string("typeof vorel_native.") + name), "function")
          << name << " in mode " << mode;
    }
    // The page-only mark at work: mode 0 has the parser, mode 1 goes without it. It is checked
    // apart from kClasses because those names must exist in both modes.
    EXPECT_EQ(eval("vorel_native.DomParser !== undefined"), mode == 1 ? "false" : "true");
    // The engine of this mode is shut down and released before the next round starts another in
    // the same member, so nothing installed for mode 0 can satisfy the checks for mode 1.
    engine->destroy();
    engine.reset();
  }
}

}  // namespace
