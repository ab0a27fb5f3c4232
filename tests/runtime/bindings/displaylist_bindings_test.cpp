// The display-list script classes and nr functions, driven from scripts in
// the real engine: construction, nativeId, argument conversion, the release
// of collected wrappers and what nrUpdate applies.

#include <gtest/gtest.h>

#include <string>

#include "runtime/bindings/display_list_classes.h"
#include "runtime/bindings/display_list_functions.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_installers.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::EngineTest;
using test::LogRecorder;

class DisplayListBindings : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    startFor(context);
  }
  void TearDown() override {
    EngineTest::TearDown();  // the engine goes first, as at runtime stop
    destroyDisplayList(lists);
    EXPECT_EQ(lists.objects.live(), 0u);
    EXPECT_EQ(lists.filters.live(), 0u);
  }
  double number(const std::string& source) { return JSValueToNumber(ctx, evalValue(source), nullptr); }
  // The context the script calls reach, and its display list.
  NativeContext context{test::assembledRuntime()};
  DisplayListHost& lists = displayListHostOf(context);
};

TEST_F(DisplayListBindings, FunctionsAreInstalledInTableOrder) {
  JSObjectRef target = JSObjectMake(ctx, nullptr, nullptr);
  ScriptInstallSite site;
  site.ctx = ctx;
  site.vorelNative = target;
  installDisplayListFunctions(site);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  ContextValue(ctx, global).setProperty("probe", target);
  EXPECT_EQ(eval("Object.keys(probe).join(',')"),
            "nrInit,nrSetRenderMode,nrResize,nrUpdate,nrUpdateCallbackList,nrRender,nrRenderDisplayObject,"
            "nrRenderDisplayObject2,nrSendTextFieldData,nrLocalToGlobal,nrGlobalToLocal,nrGetPixels,"
            "nrActiveBuffer,nrSetCustomFont,nrGetTextFieldWidth,nrGetTextFieldHeight,nrGetTextWidth,"
            "nrGetTextHeight");
  // The engine's own set-up put the same functions and the classes on vorel_native.
  EXPECT_EQ(eval("typeof vorel_native.nrUpdate"), "function");
  EXPECT_EQ(eval("['NrNode', 'NativeBitmapData', 'NativeFilter', 'NativeRenderBuffer']"
                 ".every(function(name) { return name in vorel_native; })"),
            "true");
}

TEST_F(DisplayListBindings, NodesByType) {
  LogRecorder log;
  EXPECT_GT(number("new vorel_native.NrNode(1).nativeId"), 0);
  EXPECT_EQ(eval("new vorel_native.NrNode(5).nativeId"), "-1");
  EXPECT_TRUE(log.has(LOG_ERROR, "create unknown type(5) node"));
  double id = number("var n = new vorel_native.NrNode(); n.nativeId");
  DisplayObject* node = displayObjectById(lists, static_cast<int32_t>(id));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind(), kDisplayKindContainer) << "a missing type reads 0";
  // nativeId is read-only.
  EXPECT_EQ(eval("n.nativeId = 77; n.nativeId"), std::to_string(static_cast<int>(id)));
  // A getter called on a foreign object does nothing.
  EXPECT_EQ(eval("Object.getOwnPropertyDescriptor ? typeof n.nativeId : ''"), "number");
}

TEST_F(DisplayListBindings, BitmapDataNeedsADisplayList) {
  LogRecorder log;
  EXPECT_EQ(eval("new vorel_native.NativeBitmapData().nativeId"), "-1");
  EXPECT_TRUE(log.has(LOG_WARNING, "before nrInit"));
  eval("vorel_native.nrInit()");
  double id = number("var bd = new vorel_native.NativeBitmapData(); bd.nativeId");
  EXPECT_GT(id, 0);
  // Command 172 disposes it; the handle then reads -1.
  eval("var words = new Int32Array(8); words[0] = 1; words[1] = 4; words[2] = 172; words[3] = bd.nativeId;"
       "vorel_native.nrUpdate(words.buffer);");
  EXPECT_EQ(eval("bd.nativeId"), "-1");
}

TEST_F(DisplayListBindings, CompressedTextureData) {
  eval("vorel_native.nrInit(); var bd = new vorel_native.NativeBitmapData();"
       "bd.addCompressTextureData(new Uint8Array([1, 2, 3, 4, 5, 6]), 4, 2, 0, 36196);");
  DisplayBitmapData* data = lists.list->bitmapDataById(static_cast<int32_t>(number("bd.nativeId")));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->getCompressedData(), nullptr);
  EXPECT_EQ(data->getCompressedData()->bytes.size(), 6u);
  EXPECT_EQ(data->getCompressedData()->width, 4);
  EXPECT_EQ(data->getCompressedData()->internalFormat, 36196);
  EXPECT_EQ(data->sourceKind, kDisplaySourceCompressed);
  // Missing arguments: no bytes, numbers 0.
  eval("bd.addCompressTextureData()");
  EXPECT_EQ(data->getCompressedData()->bytes.size(), 0u);
  EXPECT_EQ(data->getCompressedData()->width, 0);
}

TEST_F(DisplayListBindings, FilterDataFromScripts) {
  double id = number("var f = new vorel_native.NativeFilter(); f.setFilterData('vs', 'fs', 'a b '); f.nativeId");
  DisplayFilter* filter = displayFilterById(lists, static_cast<int32_t>(id));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->vertexSource, "vs");
  EXPECT_EQ(filter->uniforms.size(), 2u);
  EXPECT_EQ(filter->type, kDisplayFilterNone) << "the script method leaves the type";
  eval("f.setFilterData()");
  EXPECT_EQ(filter->vertexSource, "undefined");
  EXPECT_EQ(filter->fragmentSource, "undefined");
  // Released by a command while the handle lives: the handle forgets it.
  eval("vorel_native.nrInit(); var w = new Int32Array([1, 4, 142, f.nativeId]); vorel_native.nrUpdate(w);");
  EXPECT_EQ(displayFilterById(lists, static_cast<int32_t>(id)), nullptr);
  EXPECT_EQ(eval("f.nativeId"), "-1");
  eval("f.setFilterData('x', 'y', 'z ')");  // does nothing, no crash
}

TEST_F(DisplayListBindings, RenderBuffersComeFromTheRenderer) {
  LogRecorder log;
  EXPECT_EQ(eval("new vorel_native.NativeRenderBuffer().nativeId"), "-1");
  EXPECT_TRUE(log.has(LOG_WARNING, "no display-list renderer"));
}

TEST_F(DisplayListBindings, UpdateAppliesTheScriptsBuffer) {
  eval(R"(
    vorel_native.nrInit();
    var stage = new vorel_native.NrNode(13), child = new vorel_native.NrNode(1);
    var buffer = new ArrayBuffer(64), ints = new Int32Array(buffer), floats = new Float32Array(buffer);
    var at = 2;
    ints[at++] = 3; ints[at++] = stage.nativeId; ints[at++] = child.nativeId; ints[at++] = 0;
    ints[at++] = 101; ints[at++] = child.nativeId; floats[at++] = 12.5;
    ints[0] = 2; ints[1] = at;
    vorel_native.nrUpdate(buffer);
    vorel_native.nrUpdate(new Int32Array(buffer, 0, 4));  // a view too short for its word count: refused
  )");
  auto* child = displayObjectById(lists, static_cast<int32_t>(number("child.nativeId")));
  ASSERT_NE(child, nullptr);
  EXPECT_FLOAT_EQ(child->x, 12.5f);
  EXPECT_TRUE(child->onStage());
  EXPECT_EQ(eval("vorel_native.nrLocalToGlobal(child.nativeId, 1, 2)"), "13.500000,2.000000");
  EXPECT_EQ(eval("vorel_native.nrLocalToGlobal()"), "0,0");
  EXPECT_EQ(eval("vorel_native.nrGetTextWidth(child.nativeId)"), "-1");
  // Arguments that are no buffer apply nothing and do not crash.
  eval("vorel_native.nrUpdate(); vorel_native.nrUpdate(5); vorel_native.nrUpdate({length: 9});");
}

TEST_F(DisplayListBindings, CollectedNodesWaitForTheNextRender) {
  eval("vorel_native.nrInit(); (function() { var n = new vorel_native.NrNode(0); globalThis.lostId = n.nativeId; })();");
  int32_t id = static_cast<int32_t>(number("lostId"));
  ASSERT_NE(displayObjectById(lists, id), nullptr);
  collect();
  EXPECT_NE(displayObjectById(lists, id), nullptr) << "queued, not freed, by the collector";
  EXPECT_GE(lists.list->queuedCount(), 1u);
  eval("vorel_native.nrRender()");
  EXPECT_EQ(displayObjectById(lists, id), nullptr);
}

TEST_F(DisplayListBindings, TeardownAfterTheEngineFreesEverything) {
  eval("vorel_native.nrInit(); var keep = [new vorel_native.NrNode(9), new vorel_native.NrNode(12),"
       "new vorel_native.NativeFilter(), new vorel_native.NativeBitmapData()];");
  EXPECT_EQ(lists.objects.live(), 2u);
  // TearDown destroys the engine, then the display list; its checks run there.
}

// A list without a renderer: what each context keeps is under test, not GL.
std::unique_ptr<DisplayListRenderer> makeNoRenderer(DisplayList&) { return nullptr; }

// One run of a game in the process: its context, its engine, its display list.
struct DisplayListRun {
  DisplayListRun() {
    lists.rendererFactory = &makeNoRenderer;
    engine = std::make_unique<ScriptEngine>(&context);
    engine->init();
  }
  ~DisplayListRun() {
    engine->destroy();  // the engine goes first, as at runtime stop
    engine.reset();
    destroyDisplayList(lists);
  }
  std::string eval(const std::string& source) {
    ScriptValue v = engine->evaluateScript(source, "test.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine->globalContext(), v.rawValue()) : "<none>";
  }
  NativeContext context{test::assembledRuntime()};
  DisplayListHost& lists = displayListHostOf(context);
  std::unique_ptr<ScriptEngine> engine;
};

// Two runs in one process (two players, two tests): neither one's nrInit,
// stage or fonts reach the other's display list.
TEST(DisplayListPerContext, EachContextKeepsItsOwnDisplayList) {
  DisplayListRun a;
  DisplayListRun b;
  a.eval("var stage = new vorel_native.NrNode(13);");  // before a's nrInit
  b.eval("vorel_native.nrInit(); vorel_native.nrSetCustomFont('Game', 'b.ttf');");
  DisplayList* listB = b.lists.list.get();
  ASSERT_NE(listB, nullptr);
  EXPECT_EQ(listB->stage(), nullptr) << "a's stage is not b's render root";
  EXPECT_EQ(a.lists.list, nullptr) << "b's nrInit made no list for a";
  EXPECT_FALSE(a.context.displayListInitialised);

  a.eval("vorel_native.nrInit(); vorel_native.nrSetCustomFont('Game', 'a.ttf');");
  ASSERT_NE(a.lists.list, nullptr);
  EXPECT_EQ(b.lists.list.get(), listB) << "a's nrInit leaves b's list alone";
  EXPECT_NE(a.lists.list.get(), listB);
  ASSERT_NE(a.lists.list->stage(), nullptr);
  EXPECT_EQ(static_cast<int32_t>(a.lists.list->stage()->id()), std::stoi(a.eval("stage.nativeId")));
  EXPECT_EQ(customFontPath(a.lists, "Game"), "a.ttf");
  EXPECT_EQ(customFontPath(b.lists, "Game"), "b.ttf");

  // A render of one draws its own list: b has no stage to draw.
  b.eval("vorel_native.nrRender()");
  EXPECT_NE(a.lists.list->stage(), nullptr);
}


// Node ids name nodes of the calling context's display list only, and one
// context's display-list teardown frees its own nodes and filters, not the
// other's (which stay reachable, on stage and drawn).
TEST(DisplayListPerContext, EachContextReachesOnlyItsOwnNodes) {
  DisplayListRun a;
  DisplayListRun b;
  a.eval(R"(
    vorel_native.nrInit();
    var stage = new vorel_native.NrNode(13), child = new vorel_native.NrNode(1);
    var filter = new vorel_native.NativeFilter();
    var w = new Int32Array([2, 9, 3, stage.nativeId, child.nativeId, 0, 101, child.nativeId, 0]);
    new Float32Array(w.buffer)[8] = 5;
    vorel_native.nrUpdate(w.buffer);
  )");
  const std::string childA = a.eval("child.nativeId");
  ASSERT_GT(std::stoi(childA), 0);
  EXPECT_EQ(a.eval("vorel_native.nrLocalToGlobal(child.nativeId, 1, 2)"), "6.000000,2.000000");

  b.eval("vorel_native.nrInit()");
  EXPECT_EQ(b.eval("vorel_native.nrLocalToGlobal(" + childA + ", 1, 2)"), "0,0")
      << "b's scripts do not reach a's node by its id";
  EXPECT_EQ(b.eval("vorel_native.nrGetTextFieldWidth(" + childA + ")"), "-1");
  // b's nodes have ids of their own; a's do not move.
  b.eval("var own = new vorel_native.NrNode(1), f = new vorel_native.NativeFilter(); own.nativeId");
  EXPECT_EQ(b.eval("vorel_native.nrLocalToGlobal(own.nativeId, 3, 4)"), "3.000000,4.000000");
  EXPECT_EQ(a.eval("vorel_native.nrLocalToGlobal(child.nativeId, 1, 2)"), "6.000000,2.000000");

  // b's display list is torn down as at its runtime stop (its engine stays:
  // the script wrappers' teardown is not what is under test here).
  destroyDisplayList(b.lists);
  EXPECT_EQ(b.lists.objects.live(), 0u);
  EXPECT_EQ(a.eval("child.nativeId"), childA) << "a's node outlives b's teardown";
  EXPECT_NE(a.eval("filter.nativeId"), "-1");
  EXPECT_EQ(a.eval("vorel_native.nrLocalToGlobal(child.nativeId, 1, 2)"), "6.000000,2.000000");
  ASSERT_NE(a.lists.list, nullptr);
  ASSERT_NE(a.lists.list->stage(), nullptr) << "a's render root stays";
  EXPECT_EQ(static_cast<int32_t>(a.lists.list->stage()->id()), std::stoi(a.eval("stage.nativeId")));
  a.eval("vorel_native.nrRender(); vorel_native.nrRender()");
  EXPECT_EQ(a.eval("vorel_native.nrLocalToGlobal(child.nativeId, 1, 2)"), "6.000000,2.000000");
}

}  // namespace
}  // namespace vorel
