// The script-side display-list writer in the real engine: the words it
// writes (recorded by a script stand-in for nrUpdate) and what the real
// decoder makes of them (with the real nr functions).

#include <gtest/gtest.h>

#include <string>

#include "runtime/bindings/display_list_classes.h"
#include "runtime/bindings/display_list_functions.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/core/native_context.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::EngineTest;
using test::LogRecorder;

class DisplayListWriter : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    startFor(context);
    // The classes and functions the writer stands on (their installers are
    // the engine's; naming them here also links them into this test).
    ASSERT_NE(displayNodeClass(), nullptr);
    (void)&installDisplayListFunctions;
  }
  void TearDown() override {
    EngineTest::TearDown();
    destroyDisplayList(lists);
  }

  // Evaluates the module as the bundle would, with the global nativeRender
  // and the modules it needs: vorel_native, the global object, UTF-8.
  void load(bool nativeRender = true) {
    std::string dir = test::sourceDir() + "/runtime/scripts/webgame/";
    std::string utf8 = test::readFile(test::sourceDir() + "/runtime/scripts/shared/utf8.js");
    std::string source = test::readFile(dir + "display_list_writer.js");
    ASSERT_FALSE(utf8.empty());
    ASSERT_FALSE(source.empty());
    eval(std::string("globalThis.nativeRender = ") + (nativeRender ? "true" : "false") + ";");
    eval("globalThis.utf8Module = {exports: {}};"
         "(function (module, exports, require) {\n" + utf8 + "\n})(utf8Module, utf8Module.exports);");
    eval("globalThis.writerModule = {exports: {}};"
         "(function (module, exports, require) {\n" + source +
             "\n})(writerModule, writerModule.exports, function (n) {"
             "  return n === 0 ? vorel_native : n === 2 ? globalThis : n === 'utf8' ? utf8Module.exports :"
             "  undefined; });",
         "vorel://native/WebGame.js");
  }

  // Replaces nrUpdate by a recorder of the words in use of every send.
  void record() {
    eval(R"(
      globalThis.sent = [];
      globalThis.realUpdate = vorel_native.nrUpdate;
      vorel_native.nrUpdate = function (buf) {
        var w = new Int32Array(buf);
        sent.push(Array.prototype.slice.call(w, 0, w[1]));
      };
      globalThis.asFloat = function (i) { var b = new Int32Array(1); b[0] = i; return new Float32Array(b.buffer)[0]; };
      globalThis.asDouble = function (lo, hi) {
        var b = new Int32Array([lo, hi]); return new Float64Array(b.buffer)[0]; };
    )");
  }

  DisplayObject* nodeOf(const std::string& expr) {
    return displayObjectById(lists, static_cast<int32_t>(JSValueToNumber(ctx, evalValue(expr + ".id"), nullptr)));
  }

  // The context the script calls reach, and its display list.
  NativeContext context{test::assembledRuntime()};
  DisplayListHost& lists = displayListHostOf(context);
};

TEST_F(DisplayListWriter, InstallsOnlyWithNativeRender) {
  load(false);
  EXPECT_EQ(eval("typeof vorel_native.initNativeRender"), "undefined");
  EXPECT_EQ(eval("typeof writerModule.exports.NativeDisplayObject"), "function");
  load(true);
  EXPECT_EQ(eval("[typeof vorel_native.initNativeRender, typeof vorel_native.updateNativeRender,"
                 " typeof vorel_native.activateBuffer, typeof vorel_native.addModuleCallback,"
                 " typeof vorel_native.NativeDisplayObject, typeof vorel_native.NativeRenderSurface,"
                 " typeof vorel_native.nrCreateArmatureDisplay].join()"),
            "function,function,function,function,function,function,function");
  EXPECT_EQ(eval("vorel_native.nrABIVersion + ' ' + vorel_native.nrMinVorelVersion + ' ' +"
                 " vorel_native.nrParticleABIVersion"),
            "5 5.2.14 1");
}

TEST_F(DisplayListWriter, InitRunsOnceAndCallsModuleCallbacks) {
  load();
  eval(R"(
    globalThis.order = [];
    var owner = {name: 'engine'};
    vorel_native.addModuleCallback(function () { order.push('early:' + this.name); }, owner);
    vorel_native.initNativeRender();
    vorel_native.initNativeRender();
    vorel_native.addModuleCallback(function () { order.push('late:' + this.name); }, owner);
  )");
  EXPECT_EQ(eval("order.join()"), "early:engine,late:engine");
  EXPECT_EQ(eval("vorel_native.nativeRenderActive"), "true");
  ASSERT_NE(lists.list.get(), nullptr);
  DisplayList* first = lists.list.get();
  eval("vorel_native.updateNativeRender()");
  EXPECT_EQ(lists.list.get(), first) << "nrInit ran once";
}

TEST_F(DisplayListWriter, TreeAndStateReachTheNativeNodes) {
  load();
  eval(R"(
    var N = vorel_native.NativeDisplayObject;
    var stage = new N(13), box = new N(0), pic = new N(1), mask = new N(0);
    stage.addChildAt(box, 0);
    box.addChildAt(pic.id, 0);
    pic.setX(10); pic.setY(20); pic.setScaleX(2); pic.setAlpha(0.5); pic.setVisible(false);
    pic.setTint(0x112233); pic.setMask(mask); pic.setWidth(30); pic.setAnchorOffsetX(3);
    box.setChildrenSortMode('decreaseY'); box.setSortableChildren(true);
    box.setBlendMode('add'); box.setScrollRect(1, 2, 3, 4);
    vorel_native.updateNativeRender();
  )");
  DisplayObject* stage = nodeOf("stage");
  DisplayObject* box = nodeOf("box");
  DisplayObject* pic = nodeOf("pic");
  ASSERT_TRUE(stage && box && pic);
  EXPECT_EQ(static_cast<DisplayObject*>(lists.list->stage()), stage);
  EXPECT_EQ(box->parent(), stage);
  EXPECT_EQ(pic->parent(), box);
  EXPECT_TRUE(pic->onStage());
  EXPECT_FLOAT_EQ(pic->x, 10);
  EXPECT_FLOAT_EQ(pic->y, 20);
  EXPECT_FLOAT_EQ(pic->scaleX, 2);
  EXPECT_FLOAT_EQ(pic->alpha, 0.5f);
  EXPECT_FALSE(pic->visible);
  EXPECT_EQ(pic->tint, 0x332211);
  EXPECT_EQ(pic->mask(), nodeOf("mask"));
  EXPECT_FLOAT_EQ(pic->getWidth(), 30);
  EXPECT_FLOAT_EQ(pic->anchorOffsetX, 3);
  EXPECT_EQ(box->childSortMode, kDisplaySortDescendingY);
  EXPECT_TRUE(box->sortableChildren);
  EXPECT_EQ(box->blendMode, 1);
  EXPECT_FLOAT_EQ(box->scrollRect.height, 4);

  eval("pic.setMask(null); box.removeChild(pic); vorel_native.updateNativeRender();");
  EXPECT_EQ(pic->mask(), nullptr);
  EXPECT_EQ(pic->parent(), nullptr);
}

TEST_F(DisplayListWriter, WordsOfSimpleCommands) {
  load();
  record();
  eval(R"(
    var n = new vorel_native.NativeDisplayObject(0);
    n.setX(1.5);
    n.setChildrenSortMode('increaseY'); n.setChildrenSortMode('sideways');
    n.setVisible(1);
    n.setMask(undefined);
    vorel_native.updateNativeRender();
    vorel_native.updateNativeRender();  // empty: nothing is sent
  )");
  EXPECT_EQ(eval("sent.length"), "1");
  EXPECT_EQ(eval("var w = sent[0]; [w[0], w[1], w[2], w[3] === n.id, asFloat(w[4])].join()"), "5,17,101,true,1.5");
  EXPECT_EQ(eval("sent[0].slice(5).map(function (v, i) { return i % 3 === 0 ? v : i % 3 === 1 ? 'id' : v; })"
                 ".join()"),
            "5,id,1,5,id,0,118,id,1,131,id,-1");
}

TEST_F(DisplayListWriter, StringsAndTextProperties) {
  load();
  record();
  eval(R"(
    var t = new vorel_native.NativeDisplayObject(7);
    t.setText('abcd');
    t.setText('');
    t.setText('é\u0000hidden');
    t.setFontFamily('');
    t.setTextAlign('center'); t.setVerticalAlign('middle'); t.setType('input'); t.setInputType('password');
    t.setTextFieldWidth(NaN);
    t.setTextFlow([{text: 'ab', style: {textColor: 255, bold: true, fontFamily: 'Sans'}}, {text: 'xyz'}]);
    vorel_native.updateNativeRender();
    var w = sent[0];
  )");
  // setText('abcd'): 151, id, n = 2 words, property 10, "abcd" + NUL word.
  EXPECT_EQ(eval("w.slice(2, 8).map(function (v, i) { return i === 1 ? 'id' : v; }).join()"),
            "151,id,2,10,1684234849,0");
  // setText(''): one zero word; the NUL cuts 'é\0hidden' to two bytes.
  EXPECT_EQ(eval("w.slice(8, 13).join() === [151, t.id, 1, 10, 0].join()"), "true");
  EXPECT_EQ(eval("[w[13], w[15], w[16], w[17]].join()"), "151,1,10," + std::to_string(0xA9C3));
  // No command for an empty font family; then align codes.
  EXPECT_EQ(eval("[w[18], w[21], w[22], w[26], w[27], w[31], w[32], w[36], w[37]].join()"),
            "151,8,2,9,2,16,1,26,2");
  EXPECT_EQ(eval("[w[40], w[41], asFloat(w[42])].join()"), "1,3,-1");
  // The run list: n counts every word after the property word.
  EXPECT_EQ(eval("var f = w.slice(43); [f[0], f[2], f[3], f[4], f[5], f[6]].join()"), "151,14,27,2,1,255");
  EXPECT_EQ(eval("f.length"), "18") << "4 header words and the 14 counted ones";
  EXPECT_EQ(eval("[f[7], asFloat(f[8]), f[10], f[11], f[12], f[16]].join()"), "-1,-1,1,-1,0,0")
      << "absent members read -1; the second run has no style";
}

TEST_F(DisplayListWriter, DoublesArePaddedToEvenWords) {
  load();
  record();
  eval(R"(
    var F = vorel_native.NativeDisplayObject;
    var glow = {type: 'glow', uniforms: {color: [1, 0, 0, 1], alpha: 0.5}};
    F.setDataToFilter(glow);
    var n = new vorel_native.NativeDisplayObject(0);
    n.setX(0);  // 3 words: the next doubles start the other way round
    F.setDataToFilter(glow);
    vorel_native.updateNativeRender();
    var w = sent[0];
    // 174 takes 9 words here (three strings of 1, 1 and 4 words); the first
    // 175 follows at word 11, then 17 words, setX, another 174, the second 175.
    var found = [11, 40].map(function (at) {
      var pad = (at + 3) & 1;
      return [w[at], pad, w[at + 2], asDouble(w[at + 3 + pad], w[at + 4 + pad])];
    });
  )");
  EXPECT_EQ(eval("found[0][0] + ',' + found[1][0]"), "175,175");
  EXPECT_EQ(eval("found[0][1] + ',' + found[1][1]"), "0,1") << "the second needed a pad word";
  EXPECT_EQ(eval("found[0][2] + ',' + found[0][3] + ',' + found[1][3]"), "7,4,4")
      << "color's count leads its values";
  // And the real decoder reads both.
  eval("sent.forEach(function (words) { realUpdate(new Int32Array(words).buffer); });");
  DisplayFilter* filter = nullptr;
  lists.filters.forEach([&](uint32_t, void* p) { filter = static_cast<DisplayFilter*>(p); });
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->type, kDisplayFilterGlow);
  EXPECT_EQ(filter->values, (std::vector<double>{4, 1, 0, 0, 1, 1, 0.5}));
  ASSERT_EQ(filter->uniforms.size(), 2u);
  EXPECT_EQ(filter->uniforms[1].offset, 6);
}

TEST_F(DisplayListWriter, GraphicsWords) {
  load();
  record();
  eval(R"(
    var g = new vorel_native.NativeDisplayObject(8);
    g.setLineStyle(2.9, 0xFF0000, 0.5);
    g.setLineStyle(NaN);
    g.setLineStyle(-3, 5);
    g.setBeginFill(0x00FF00);
    g.setBeginGradientFill('radial', [0xFF0000, 0x0000FF], [1, 0.5], [0, 255], {a: 1, b: 0, c: 0, d: 2, tx: 5, ty: 6});
    g.setDrawArc(0, 0, 10, 0, 1, true);
    vorel_native.updateNativeRender();
    var w = sent[0];
  )");
  EXPECT_EQ(eval("[w[2], w[4], w[5], asFloat(w[6])].join()"), "155,2,16711680,0.5");
  EXPECT_EQ(eval("[w[9], w[10], asFloat(w[11])].join()"), "0,0,1") << "NaN thickness, colour 0, alpha 1";
  EXPECT_EQ(eval("[w[14], w[15]].join()"), "0,5");
  EXPECT_EQ(eval("[w[17], w[19], asFloat(w[20])].join()"), "152,65280,1");
  // 153: type 1, n 2, matrix a..d × 819.2, tx, ty; stops (ratio / 255, rgba).
  EXPECT_EQ(eval("var s = w.slice(21); [s[0], s[2], s[3]].join()"), "153,1,2");
  EXPECT_EQ(eval("[asFloat(s[4]), asFloat(s[7]), asFloat(s[8]), asFloat(s[9])].map(function (v) {"
                 " return Math.round(v * 10) / 10; }).join()"),
            "819.2,1638.4,5,6");
  EXPECT_EQ(eval("[asFloat(s[10]), (s[11] >>> 0).toString(16), asFloat(s[12]), (s[13] >>> 0).toString(16)].join()"),
            "0,ff0000ff,1,ff7f");
  EXPECT_EQ(eval("[s[14], s[21]].join()"), "164,1");
  // The real decoder takes the same words.
  eval("realUpdate(new Int32Array(w).buffer)");
  auto* graphics = static_cast<DisplayGraphics*>(nodeOf("g"));
  ASSERT_NE(graphics, nullptr);
  ASSERT_EQ(graphics->paths().size(), 3u);
  EXPECT_EQ(static_cast<StrokePath*>(graphics->paths()[0].get())->thickness, 2);
  EXPECT_EQ(graphics->paths()[2]->type, GraphicsPath::kGradientFill);
}

TEST_F(DisplayListWriter, TexturesAndBitmapData) {
  load();
  eval(R"(
    vorel_native.initNativeRender();
    var N = vorel_native.NativeDisplayObject;
    var data = {$nativeBitmapData: new vorel_native.NativeBitmapData(), source: {$nrImageId: 7}};
    N.setSourceToNativeBitmapData(data.$nativeBitmapData, data.source);
    var texture = {$bitmapData: data, $bitmapX: 1, $bitmapY: 2, $bitmapWidth: 30, $bitmapHeight: 40,
                   $offsetX: 0, $offsetY: 0, $textureWidth: 30, $textureHeight: 40,
                   $sourceWidth: 64, $sourceHeight: 64, $rotated: true,
                   scale9Grid: {x: 5, y: 5, width: 10, height: 10}};
    var pic = new N(1), mesh = new N(12), quads = new N(11), bare = new N(1);
    pic.setTexture(texture);
    mesh.setBitmapDataToMesh(texture);
    mesh.setDataToMesh([0, 0, 10, 0, 0, 10], [0, 1, 2], [0, 0, 1, 0, 0, 1]);
    quads.setDataToBitmapNode(texture, [0, 0, 4, 4, 1, 2, 4, 4, 64, 64, 4, 0, 4, 4, 5, 6, 4, 4, 64, 64]);
    bare.setTexture({$bitmapData: {$nativeBitmapData: data.$nativeBitmapData}});  // no source: id 0
    pic.setBitmapFillMode('clip');
    vorel_native.updateNativeRender();
  )");
  DisplayBitmapData* data =
      lists.list->bitmapDataById(static_cast<int32_t>(JSValueToNumber(ctx, evalValue("data.$nativeBitmapData.nativeId"), nullptr)));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->sourceKind, kDisplaySourceImage);
  EXPECT_EQ(data->sourceId, 7);
  auto* pic = static_cast<DisplayBitmap*>(nodeOf("pic"));
  ASSERT_TRUE(pic->hasTextureData());
  EXPECT_FLOAT_EQ(pic->frame.bitmapWidth, 30);
  EXPECT_EQ(pic->frame.rotated, 1);
  EXPECT_TRUE(pic->scale9Enabled);
  EXPECT_FLOAT_EQ(pic->scale9Grid.width, 10);
  EXPECT_EQ(pic->fillMode, kDisplayFillClip);
  auto* mesh = static_cast<DisplayMesh*>(nodeOf("mesh"));
  EXPECT_TRUE(mesh->hasTextureData());
  EXPECT_EQ(mesh->drawableIndexCount(), 3u);
  auto* quads = static_cast<DisplayBitmapNode*>(nodeOf("quads"));
  ASSERT_EQ(quads->quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads->quads[1].values[4], 5);
  EXPECT_FALSE(static_cast<DisplayBitmap*>(nodeOf("bare"))->hasTextureData());

  // Other sources: a render surface, another bitmap data, compressed bytes,
  // bytes the writer ignores, and one it cannot use.
  eval(R"(
    globalThis.vorel = {errors: [], $error: function (t) { this.errors.push(t); }};
    var other = new vorel_native.NativeBitmapData();
    N.setSourceToNativeBitmapData(other, data);
    N.setSourceToNativeBitmapData(data.$nativeBitmapData, {glInternalFormat: 36196, width: 4, height: 4,
                                                           data: new Uint8Array(8)});
    N.setSourceToNativeBitmapData(other, new ArrayBuffer(4));
    N.setSourceToNativeBitmapData(other, {what: 'ever'});
    vorel_native.updateNativeRender();
  )");
  EXPECT_EQ(data->sourceKind, kDisplaySourceCompressed);
  EXPECT_EQ(eval("vorel.errors.join()"), "-----bitmapData source error-----");
  DisplayBitmapData* other =
      lists.list->bitmapDataById(static_cast<int32_t>(JSValueToNumber(ctx, evalValue("other.nativeId"), nullptr)));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->linkedBitmapDataId, data->id());

  eval("N.disposeNativeBitmapData(data); vorel_native.updateNativeRender();");
  EXPECT_EQ(eval("data.$nativeBitmapData.nativeId"), "-1");
  EXPECT_FALSE(pic->hasTextureData());
}

TEST_F(DisplayListWriter, FiltersAndWatchedUniforms) {
  load();
  eval(R"(
    vorel_native.initNativeRender();
    var N = vorel_native.NativeDisplayObject;
    var custom = {type: 'custom', vertexSrc: 'vs', fragmentSrc: 'fs',
                  uniforms: {amount: 0.5, tint: [1, 0, 0], offset: {x: 1, y: 2}}};
    N.setDataToFilter(custom);
    N.setFilterPadding(custom, 1, 2, 3, 4);
    var blurX = {type: 'blur', uniforms: {blur: {x: 4, y: 0}}};
    var blurY = {type: 'blur', uniforms: {blur: {x: 0, y: 4}}};
    var blur = {type: 'blur', blurX: 4, blurY: 4, blurXFilter: blurX, blurYFilter: blurY};
    var n = new N(0);
    n.setFilters([custom, blur]);
    vorel_native.updateNativeRender();
  )");
  DisplayObject* n = nodeOf("n");
  ASSERT_EQ(n->filterIds().size(), 3u) << "a blur with both amounts stands for two filters";
  DisplayFilter* custom = n->filterAt(0);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->type, kDisplayFilterCustom);
  EXPECT_EQ(custom->fragmentSource, "fs");
  EXPECT_FLOAT_EQ(custom->marginRight, 4);
  EXPECT_EQ(custom->values, (std::vector<double>{1, 0.5, 3, 1, 0, 0, 2, 1, 2}));

  record();
  eval(R"(
    custom.uniforms.amount = 0.25;
    custom.uniforms.tint[1] = 0.75;
    custom.uniforms.offset.y = 9;
    N.setDataToFilter(custom);  // sent once already: nothing
    blur.blurX = 0;
    n.setFilters([blur]);
    vorel_native.updateNativeRender();
    realUpdate(new Int32Array(sent[0]).buffer);
  )");
  EXPECT_EQ(eval("sent[0][0]"), "4") << "three uniform changes and the filter list";
  EXPECT_EQ(custom->values, (std::vector<double>{1, 0.25, 3, 1, 0.75, 0, 2, 1, 9}));
  EXPECT_EQ(n->filterIds().size(), 1u);
  eval("blur.blurY = 0; n.setFilters([blur]); n.setFilters(null); vorel_native.updateNativeRender();"
       "realUpdate(new Int32Array(sent[1]).buffer);");
  EXPECT_TRUE(n->filterIds().empty());
}

TEST_F(DisplayListWriter, AFullBufferIsSentBeforeTheCommandThatDoesNotFit) {
  load();
  record();
  eval(R"(
    var n = new vorel_native.NativeDisplayObject(0);
    for (var i = 0; i < 300000; i++) n.setX(i);
    vorel_native.updateNativeRender();
  )");
  EXPECT_EQ(eval("sent.length"), "2");
  EXPECT_EQ(eval("[sent[0][0], sent[0][1], sent[1][0], sent[1][1]].join()"), "266666,800000,33334,100004");
  EXPECT_EQ(eval("[sent[1][2], asFloat(sent[1][4])].join()"), "101,266666") << "no command straddles two sends";
}

TEST_F(DisplayListWriter, SurfacesArmaturesAndActiveBuffers) {
  load();
  eval(R"(
    globalThis.active = [];
    vorel_native.nrActiveBuffer = function (id, w, h) { active.push([id, w, h].join(':')); };
    vorel_native.rootWebGLBuffer = {width: 320, height: 240};
    var root = new vorel_native.NativeRenderSurface(true);
    var offscreen = new vorel_native.NativeRenderSurface(false);
    vorel_native.activateBuffer({surface: offscreen, width: 64, height: 32});
    vorel_native.activateBuffer();
    var arm = vorel_native.nrCreateArmatureDisplay();
  )");
  EXPECT_EQ(eval("root.id"), "0");
  EXPECT_EQ(eval("offscreen.id"), "-1") << "no renderer in this build to make a buffer on";
  EXPECT_EQ(eval("active.join()"), "-1:64:32,0:320:240");
  EXPECT_EQ(nodeOf("arm")->kind(), kDisplayKindArmature);
}

TEST_F(DisplayListWriter, WriterObjectsKeepTheirNodesAlive) {
  load();
  eval("vorel_native.initNativeRender(); globalThis.kept = (function () {"
       " return new vorel_native.NativeDisplayObject(0); })();");
  collect();
  eval("vorel_native.nrRender()");
  EXPECT_NE(nodeOf("kept"), nullptr);
}

}  // namespace
}  // namespace vorel
