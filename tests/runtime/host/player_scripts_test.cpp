// The player's start with the built-in scripts: the web game gets the XML
// parser and the web adapter from the program's own bundle, and a script's
// frame rate reaches the display-link ticker. Headless, on a small view.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/files/game_files.h"
#include "runtime/host/game_player.h"
#include "runtime/host/render_ticker.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "runtime/render/image/image_cache.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

// Exported by the engine for tests: a collection that runs finalizers now.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace vorel {
namespace {

// A PNG of one colour (0xRRGGBB), written row by row (an 8000 x 8000 one
// is a few hundred kilobytes on disk and 256 MB once decoded).
bool writeOneColourPng(const std::string& path, uint32_t width, uint32_t height, uint32_t rgb = 0x606060) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  auto chunk = [file](const char* type, const std::string& data) {
    unsigned char head[8] = {static_cast<unsigned char>(data.size() >> 24), static_cast<unsigned char>(data.size() >> 16),
                             static_cast<unsigned char>(data.size() >> 8), static_cast<unsigned char>(data.size()),
                             static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1]),
                             static_cast<unsigned char>(type[2]), static_cast<unsigned char>(type[3])};
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    unsigned char tail[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                             static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    fwrite(head, 1, 8, file);
    fwrite(data.data(), 1, data.size(), file);
    fwrite(tail, 1, 4, file);
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
  chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
  std::string row(1, '\0');  // no filter
  for (uint32_t x = 0; x < width; ++x) {
    row += {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
  }
  z_stream z{};
  deflateInit(&z, 6);
  std::string idat;
  char out[65536];
  for (uint32_t y = 0; y <= height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, flush);
      idat.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return fclose(file) == 0;
}

class PlayerScripts : public ::testing::Test {
 protected:
  // The test's player, made on first use with the parts the test program
  // assembled; deleting it destroys what it still runs.
  GamePlayer* thePlayer() {
    if (!player) {
      player = std::make_unique<GamePlayer>(
          test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>(), runOptions_), dir.path(),
                            dir.file("bundle")),
          keyboard, overlays, screens);
    }
    return player.get();
  }
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  // The options of the test's player and its contexts.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  std::unique_ptr<GamePlayer> player;

  void SetUp() override {
    test::writeFile(dir.file("bundle/readme.txt"), "bundle");
    test::writeFile(dir.file("game/index.html"), "<html><body><canvas></canvas></body></html>");
  }
  void TearDown() override { player.reset(); }

  GamePlayer* startedPlayer() {
    GamePlayer* p = thePlayer();
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    p->setViewOptions(options, true);
    EXPECT_NE(p->createNativeView(false), nullptr);
    runOptions_->set("Entry", "file://" + dir.file("game/index.html"));
    p->start();
    return p;
  }

  // A mini-game (runtime mode 1) of one game.js, from a package.
  GamePlayer* startedMiniGame(const std::string& gameJs) {
    EXPECT_TRUE(test::writeZip(dir.file("game.zip"), {{"game.js", gameJs}, {"game.json", "{}"}}));
    GamePlayer* p = thePlayer();
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    p->setViewOptions(options, true);
    EXPECT_NE(p->createNativeView(false), nullptr);
    runOptions_->set("runtime.mode", "1");
    runOptions_->set("Entry", dir.file("game.zip"));
    p->start();
    return p;
  }

  std::string eval(GamePlayer* p, const std::string& source) {
    ScriptEngine* engine = p->getContext()->scriptEngine.get();
    ScriptValue v = engine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine->globalContext(), v.rawValue()) : "<error>";
  }

  // Ages every handed-out wrapper past its protection and collects twice,
  // so objects only the dropped wrappers held are gone.
  void collectDroppedWrappers(GamePlayer* p) {
    ScriptEngine& engine = *p->getContext()->scriptEngine;
    JSGlobalContextRef ctx = engine.globalContext();
    for (int i = 0; i < 6; ++i) engine.wrappers().age();
    JSSynchronousGarbageCollectForDebugging(ctx);
    JSSynchronousGarbageCollectForDebugging(ctx);
  }

  test::TempDir dir;
};

TEST_F(PlayerScripts, WebGameStartsWithTheXmlParserAndTheWebAdapter) {
  GamePlayer* p = startedPlayer();
  ASSERT_NE(p->getContext(), nullptr);
  EXPECT_EQ(eval(p, "typeof DOMParser + ',' + typeof document + ',' + typeof vorel_native.onTick"),
            "function,object,function");
  EXPECT_EQ(eval(p, "new DOMParser().parseFromString('<a b=\"c\"/>', 'text/xml').documentElement.getAttribute('b')"),
            "c");
}

// The canvases of the player's run still alive.
size_t liveCanvases(GamePlayer* p) { return HTMLCanvasElement::liveCount(*p->getContext()); }

// Canvases a page makes with the runtime's createCanvas (the mini-game
// API's wx.createCanvas) and drops go, with their contexts and pixels, once
// the collector takes their script objects; a context the page keeps keeps
// its canvas, which still draws.
TEST_F(PlayerScripts, DroppedCanvasesAreReclaimedAndKeptContextsKeepTheirCanvas) {
  GamePlayer* p = startedPlayer();
  collectDroppedWrappers(p);
  const size_t before = liveCanvases(p);
  EXPECT_EQ(eval(p, "var kept = (function () { for (var i = 0; i < 40; ++i) {"
                    "  var c = vorel_native.createCanvas(false); c.width = 256; c.height = 256;"
                    "  c.getContext('2d').fillRect(0, 0, 8, 8); }"
                    "  var k = vorel_native.createCanvas(false); k.width = 64; k.height = 32;"
                    "  return k.getContext('2d'); })(); typeof kept"),
            "object");
  EXPECT_GE(liveCanvases(p), before + 41);
  collectDroppedWrappers(p);
  EXPECT_LE(liveCanvases(p), before + 5) << "the dropped canvases are gone";
  EXPECT_EQ(eval(p, "kept.canvas.width + 'x' + kept.canvas.height"), "64x32");
  EXPECT_EQ(eval(p, "kept.fillStyle = '#00ff00'; kept.fillRect(0, 0, 64, 32);"
                    "Array.prototype.slice.call(kept.getImageData(1, 1, 1, 1).data).join()"),
            "0,255,0,255");
}

// The same for canvases made with document.createElement: the dropped ones
// go with their pixels; one put into the page stays (found again, with
// what it drew) and one kept in a variable still draws.
TEST_F(PlayerScripts, DroppedDocumentCanvasesAreReclaimedAndThoseInThePageOrKeptStay) {
  runOptions_->set("preloadPath", dir.file("game"));  // lets the player read the page from its folder
  GamePlayer* p = startedPlayer();
  p->startMainLoop();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return eval(p, "document.readyState") == "complete"; }))
      << eval(p, "document.readyState");
  collectDroppedWrappers(p);
  const size_t before = liveCanvases(p);
  EXPECT_EQ(eval(p, "var kept = (function () { for (var i = 0; i < 40; ++i) {"
                    "  var c = document.createElement('canvas'); c.width = 256; c.height = 256;"
                    "  c.getContext('2d').fillRect(0, 0, 8, 8); }"
                    "  var shown = document.createElement('canvas'); shown.id = 'shown';"
                    "  shown.setAttribute('id', 'shown'); shown.width = 16; shown.height = 8;"
                    "  var g = shown.getContext('2d'); g.fillStyle = '#0000ff'; g.fillRect(0, 0, 16, 8);"
                    "  document.body.appendChild(shown);"
                    "  var k = document.createElement('canvas'); k.width = 64; k.height = 32;"
                    "  return k; })(); typeof kept"),
            "object");
  EXPECT_GE(liveCanvases(p), before + 42);
  collectDroppedWrappers(p);
  EXPECT_LE(liveCanvases(p), before + 6) << "the dropped canvases are gone";
  EXPECT_EQ(eval(p, "var s = document.getElementById('shown'); s.width + 'x' + s.height + ':' +"
                    "Array.prototype.slice.call(s.getContext('2d').getImageData(15, 7, 1, 1).data).join()"),
            "16x8:0,0,255,255");
  EXPECT_EQ(eval(p, "var g = kept.getContext('2d'); g.fillStyle = '#00ff00'; g.fillRect(0, 0, 64, 32);"
                    "kept.width + 'x' + kept.height + ':' +"
                    "Array.prototype.slice.call(g.getImageData(1, 1, 1, 1).data).join()"),
            "64x32:0,255,0,255");
}

// Without any collection forced: the frames that follow a burst of large
// canvases, dropped at once, give their memory back.
TEST_F(PlayerScripts, TheFramesAfterABurstOfDroppedCanvasesReclaimThem) {
  GamePlayer* p = startedPlayer();
  collectDroppedWrappers(p);
  const size_t before = liveCanvases(p);
  // 72 canvases of 1024 x 1024: more native memory than one collection budget.
  EXPECT_EQ(eval(p, "(function () { for (var i = 0; i < 72; ++i) {"
                    "  var c = vorel_native.createCanvas(false); c.width = 1024; c.height = 1024;"
                    "  c.getContext('2d'); } return 'made'; })()"),
            "made");
  ASSERT_GE(liveCanvases(p), before + 72);
  for (int frame = 0; frame < 2 * ScriptEngine::kFollowUpTicks && liveCanvases(p) > before + 5;
       ++frame) {
    p->update();
  }
  EXPECT_LE(liveCanvases(p), before + 5) << "the dropped canvases are gone";
}

// A page of the native display list that renders into a new 512 x 512
// render surface every frame, shows it as a bitmap and disposes the bitmap
// data of the frame before, making no other script garbage: the surfaces it
// drops are taken by collections their GL storage prompts, so no more of
// them stay alive than one collection budget of storage holds.
TEST_F(PlayerScripts, RenderSurfacesAPageDropsEveryFrameAreReclaimed) {
  runOptions_->set(kNativeRenderOption, "true");
  GamePlayer* p = startedPlayer();
  ASSERT_EQ(eval(p, R"(
    var N = vorel_native;
    N.initNativeRender();
    var stage = new N.NativeDisplayObject(13);
    var shape = new N.NativeDisplayObject(8);
    shape.setBeginFill(0xff0000, 1); shape.setDrawRect(0, 0, 512, 512); shape.setEndFill();
    var shown = new N.NativeDisplayObject(1);
    stage.addChildAt(shown, 0);
    var previous = null, frames = 0;
    function frame() {
      var surface = new N.NativeRenderSurface(false);
      N.updateNativeRender();
      N.activateBuffer({surface: surface, width: 512, height: 512});
      N.nrRenderDisplayObject(shape.id, 1, false, 0, 0, 0, 0);
      N.activateBuffer(null);
      var data = new N.NativeBitmapData();
      N.NativeDisplayObject.setSourceToNativeBitmapData(data, surface);
      shown.setTexture({$bitmapData: {$nativeBitmapData: data, source: surface},
        $bitmapX: 0, $bitmapY: 0, $bitmapWidth: 512, $bitmapHeight: 512, $offsetX: 0, $offsetY: 0,
        $textureWidth: 512, $textureHeight: 512, $sourceWidth: 512, $sourceHeight: 512, $rotated: false});
      if (previous) N.NativeDisplayObject.disposeNativeBitmapData(previous);
      previous = data;
      N.updateNativeRender();
      N.nrRender();
      ++frames;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
    typeof N.NativeRenderSurface)"),
            "function");
  constexpr uint64_t kSurfaceBytes = 512 * 512 * 4;
  // Twice the surfaces one budget holds: without collections they would all stay.
  const int frames = int(2 * ScriptEngine::kNativeCollectionBudget / kSurfaceBytes);
  uint64_t mostAlive = 0;
  ASSERT_NE(p->getContext(), nullptr);
  const DisplayListHost& lists = displayListHostOf(*p->getContext());
  for (int i = 0; i < 8 * frames && std::stoi(eval(p, "frames")) < frames; ++i) {
    p->update();
    mostAlive = std::max(mostAlive, lists.renderBuffers.live());
  }
  ASSERT_GE(std::stoi(eval(p, "frames")), frames);
  // One budget's worth, and the frames a fresh wrapper stays protected.
  EXPECT_LE(mostAlive * kSurfaceBytes, ScriptEngine::kNativeCollectionBudget + 32 * kSurfaceBytes)
      << mostAlive << " render surfaces alive at once";
}

// A context's canvas is read-only and always its own canvas, in a web page
// and a mini-game, for WebGL and 2D: an assignment does not stick (strict
// code gets a TypeError), so a page's canvas stand-in whose width asks the
// context's drawingBufferWidth does not recurse.
TEST_F(PlayerScripts, AContextsCanvasIsReadOnly) {
  const std::string check = R"(
    (function (c, type) {
      var g = c.getContext(type);
      var shim = { get width() { return g.drawingBufferWidth; }, height: 1 };
      var answers = [];
      g.canvas = shim;
      answers.push(g.canvas === c, Object.prototype.hasOwnProperty.call(g, 'canvas'));
      answers.push((function () { 'use strict';
        try { g.canvas = shim; return 'kept'; } catch (e) { return e.constructor.name; } })());
      if (type === 'webgl') {
        try { answers.push(g.drawingBufferWidth === c.width); } catch (e) { answers.push(String(e)); }
      }
      return answers.join();
    }))";
  struct Case {
    bool miniGame;
    const char* canvas;
  };
  const Case cases[] = {{false, "document.createElement('canvas')"}, {true, "wx.createCanvas()"}};
  for (const Case& c : cases) {
    GamePlayer* p = c.miniGame ? startedMiniGame("") : startedPlayer();
    eval(p, "var contextCanvasCheck = " + check);
    EXPECT_EQ(eval(p, std::string("contextCanvasCheck(") + c.canvas + ", 'webgl')"), "true,false,TypeError,true")
        << c.canvas;
    EXPECT_EQ(eval(p, std::string("contextCanvasCheck(") + c.canvas + ", '2d')"), "true,false,TypeError")
        << c.canvas;
    p->destroy();
    player.reset();
  }
}

TEST_F(PlayerScripts, ScriptedFrameRateSetsTheTickerInterval) {
  GamePlayer* p = startedPlayer();
  p->startMainLoop();
  eval(p, "vorel_native.setFrameRate(30)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  eval(p, "vorel_native.setFrameRate(0)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  eval(p, "vorel_native.setFrameRate(20)");
  EXPECT_EQ(p->getDirectorCaller()->interval(), 3);
}

// The game hears every change of the view's size, also of one side only,
// and the view metrics follow it.
TEST_F(PlayerScripts, AResizeOfOneSideUpdatesTheMetricsAndTellsTheGame) {
  GamePlayer* p = startedPlayer();  // 32 x 24 points
  eval(p, "var sizes = []; var seen = vorel_native.onResize;"
          "vorel_native.onResize = function (w, h) { sizes.push(w + 'x' + h);"
          "  if (seen) seen.apply(vorel_native, arguments); }");
  struct Step {
    int32_t w, h;
    const char* heard;
  } steps[] = {{32, 40, "32x40"}, {50, 40, "32x40,50x40"}, {60, 30, "32x40,50x40,60x30"}};
  for (const Step& step : steps) {
    p->view()->setSize(step.w, step.h);
    ASSERT_TRUE(p->processViewEvents());
    EXPECT_EQ(eval(p, "sizes.join()"), step.heard);
    EXPECT_EQ(p->getContext()->viewMetrics.getWindowWidth(), step.w);
    EXPECT_EQ(p->getContext()->viewMetrics.getWindowHeight(), step.h);
    EXPECT_EQ(p->getContext()->viewMetrics.getPixelHeight(), step.h);
    EXPECT_EQ(eval(p, "vorel_native.getWindowInnerHeight()"), std::to_string(step.h));
  }
}

// A quarter-turned canvas style fits the view into the screen once: the
// same call gives the same size, and the metrics take the fitted view.
TEST_F(PlayerScripts, ARotatedCanvasStyleFitsTheViewOnceWhateverTheCalls) {
  GamePlayer* p = startedPlayer();  // a 32 x 24 screen
  const char* calls[] = {"vorel_native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0)",
                         "vorel_native.setCanvasStyleTransform(0, -1, 1, 0, 0, 0)",
                         "vorel_native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0)"};
  for (const char* call : calls) {
    eval(p, call);
    p->update();  // the fit runs from the frame's main-thread drain
    ASSERT_TRUE(p->processViewEvents());
    EXPECT_EQ(p->view()->width(), 18) << call;  // (int)(24 * 24 / 32)
    EXPECT_EQ(p->view()->height(), 24) << call;
    EXPECT_EQ(p->getContext()->viewMetrics.getWindowWidth(), 18) << call;
    EXPECT_EQ(p->getContext()->viewMetrics.getPixelWidth(), 18) << call;
  }
  // A size the user gives is the screen of the next fit.
  p->view()->setSize(40, 30);
  ASSERT_TRUE(p->processViewEvents());
  eval(p, calls[0]);
  p->update();
  ASSERT_TRUE(p->processViewEvents());
  EXPECT_EQ(p->view()->width(), 22);  // (int)(30 * 30 / 40)
  EXPECT_EQ(p->view()->height(), 30);
}

// The system information tells the screen (the headless view is its own)
// in portrait and the orientation from the view's sides.
TEST_F(PlayerScripts, SystemInfoReportsTheScreenAndTheViewsOrientation) {
  GamePlayer* p = startedPlayer();  // 32 x 24
  auto info = [&] {
    return eval(p, "var i = vorel_native.getSystemInfo(); if (typeof i === 'string') i = JSON.parse(i);"
                   "i.physicalScreen.width + 'x' + i.physicalScreen.height + ' ' + i.orientation");
  };
  EXPECT_EQ(info(), "24x32 landscapeRight");
  p->view()->setSize(20, 40);
  ASSERT_TRUE(p->processViewEvents());
  EXPECT_EQ(info(), "24x32 portrait");
}

// The system's memory warnings reach a mini-game's wx.onMemoryWarning, once
// each, with their level.
TEST_F(PlayerScripts, EachMemoryWarningReachesTheMiniGameOnce) {
  GamePlayer* p = startedMiniGame(
      "globalThis.heard = [];"
      "wx.onMemoryWarning(function (r) { heard.push(r.level); });");
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    p->update();
    return eval(p, "typeof heard") == "object";
  })) << "the game ran";
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "") << "no warning yet";
  Notification warning;
  warning.name = device::kMemoryWarningNotification;
  p->bus().post(warning);
  p->update();
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "10");
  p->bus().post(warning);
  p->update();
  EXPECT_EQ(eval(p, "heard.join(',')"), "10,10");
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// Every image a page loads fires exactly one of load and error, even one no
// script keeps a reference to, while the collector runs again and again
// and large pictures keep the decoding workers busy: large and small,
// broken, cut short, missing, and one URL asked for by several images.
TEST_F(PlayerScripts, EveryImageFiresExactlyOneOfLoadAndErrorWhileTheCollectorRuns) {
  ASSERT_TRUE(writeOneColourPng(dir.file("game/large.png"), 4000, 4000));
  ASSERT_TRUE(writeOneColourPng(dir.file("game/small.png"), 8, 8));
  const std::string small = test::readFile(dir.file("game/small.png"));
  test::writeFile(dir.file("game/cut.png"), small.substr(0, 40));
  test::writeFile(dir.file("game/text.png"), "this is no picture");
  runOptions_->set("preloadPath", dir.file("game"));
  GamePlayer* p = startedPlayer();
  p->startMainLoop();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return eval(p, "document.readyState") == "complete"; }));

  // Each image is made inside a function and dropped: only its own
  // handlers know it. fired[i] counts its events, kinds[i] names them.
  const std::vector<std::pair<std::string, std::string>> images = {
      {"large.png", "load"}, {"small.png", "load"},   {"cut.png", "error"},   {"text.png", "error"},
      {"missing.png", "error"}, {"large.png?2", "load"}, {"small.png", "load"}, {"small.png?3", "load"},
      {"large.png?4", "load"}, {"cut.png", "error"},  {"small.png?5", "load"}, {"missing.png", "error"},
  };
  std::string list;
  for (const auto& image : images) list += "'" + image.first + "',";
  EXPECT_EQ(eval(p, "var fired = [], kinds = [];"
                    "[" + list + "].forEach(function (name, i) {"
                    "  fired[i] = 0; kinds[i] = '';"
                    "  (function () { var img = new Image();"
                    "    img.onload = function () { fired[i]++; kinds[i] += 'load'; };"
                    "    img.onerror = function () { fired[i]++; kinds[i] += 'error'; };"
                    "    img.src = name; })(); });"
                    "fired.length"),
            std::to_string(images.size()));
  auto allFired = [&] { return eval(p, "fired.every(function (n) { return n > 0; })") == "true"; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!allFired() && std::chrono::steady_clock::now() < deadline) {
    collectDroppedWrappers(p);
    test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  // Events that would come twice have had time to.
  test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].first);
    EXPECT_EQ(eval(p, "fired[" + std::to_string(i) + "]"), "1");
    EXPECT_EQ(eval(p, "kinds[" + std::to_string(i) + "]"), images[i].second);
  }
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// A page drawing picture-file textures as engines do: one with drawArrays
// (a hand-written loop), two through a batch whose sampler array reads
// units 0 and 1 while the texture bound last sits on unit 2 (drawElements),
// and, once asked, one it loaded but never drew. The machine's memory
// figure (MemAvailable of a meminfo of the test's own, under 256 MiB)
// gives the memory warning: the textures drawn stay drawn, and the one
// drawn only after the warning shows on the very frame that draws it.
const char kTexturePage[] = R"(<html><body style="margin:0">
<canvas id="c" width="32" height="24"></canvas><script>
var gl = document.getElementById('c').getContext('webgl');
function program(vs, fs) {
  var p = gl.createProgram();
  [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]].forEach(function (s) {
    var sh = gl.createShader(s[0]); gl.shaderSource(sh, s[1]); gl.compileShader(sh); gl.attachShader(p, sh);
  });
  gl.bindAttribLocation(p, 0, 'p'); gl.bindAttribLocation(p, 1, 'id');
  gl.linkProgram(p); return p;
}
var single = program('attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }',
  'precision mediump float; uniform sampler2D u; void main() { gl_FragColor = texture2D(u, vec2(0.5)); }');
var batch = program('attribute vec2 p; attribute float id; varying float v;' +
    'void main() { v = id; gl_Position = vec4(p, 0.0, 1.0); }',
  'precision mediump float; uniform sampler2D s[2]; varying float v;' +
    'void main() { if (v < 0.5) gl_FragColor = texture2D(s[0], vec2(0.5));' +
    '  else gl_FragColor = texture2D(s[1], vec2(0.5)); }');
gl.useProgram(single); gl.uniform1i(gl.getUniformLocation(single, 'u'), 2);
gl.useProgram(batch); gl.uniform1iv(gl.getUniformLocation(batch, 's'), [0, 1]);
function buffer(target, data) {
  var b = gl.createBuffer(); gl.bindBuffer(target, b); gl.bufferData(target, data, gl.STATIC_DRAW); return b;
}
// Left third: one quad; middle and right thirds: two quads of the batch.
var left = buffer(gl.ARRAY_BUFFER, new Float32Array([-1, -1, -1/3, -1, -1, 1, -1/3, 1]));
var both = buffer(gl.ARRAY_BUFFER, new Float32Array([
  -1/3, -1, 0,  1/3, -1, 0,  -1/3, 1, 0,  1/3, 1, 0,
   1/3, -1, 1,  1,   -1, 1,   1/3, 1, 1,  1,   1, 1]));
var indices = buffer(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7]));
var textures = {}, loaded = 0;
['red', 'green', 'blue', 'late'].forEach(function (name) {
  var image = new Image();
  image.onload = function () {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
    textures[name] = t; ++loaded;
  };
  image.src = name + '.png';
});
window.showLate = false; window.drawnFrames = 0;
function frame() {
  requestAnimationFrame(frame);
  if (loaded < 4) return;
  gl.clearColor(1, 1, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);
  gl.activeTexture(gl.TEXTURE0); gl.bindTexture(gl.TEXTURE_2D, textures.green);
  gl.activeTexture(gl.TEXTURE1); gl.bindTexture(gl.TEXTURE_2D, textures.blue);
  gl.activeTexture(gl.TEXTURE2); gl.bindTexture(gl.TEXTURE_2D, showLate ? textures.late : textures.red);
  gl.useProgram(single);
  gl.bindBuffer(gl.ARRAY_BUFFER, left);
  gl.enableVertexAttribArray(0); gl.disableVertexAttribArray(1);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  gl.useProgram(batch);
  gl.bindBuffer(gl.ARRAY_BUFFER, both);
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 12, 0);
  gl.vertexAttribPointer(1, 1, gl.FLOAT, false, 12, 8);
  gl.drawElements(gl.TRIANGLES, 12, gl.UNSIGNED_SHORT, 0);
  ++drawnFrames;
}
requestAnimationFrame(frame);
</script></body></html>)";

TEST_F(PlayerScripts, TexturesAPageDrawsStayDrawnAfterTheMachinesMemoryWarning) {
  test::writeFile(dir.file("game/index.html"), kTexturePage);
  const std::pair<const char*, uint32_t> pictures[] = {
      {"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff}, {"late", 0xffff00}};
  for (const auto& [name, rgb] : pictures) {
    ASSERT_TRUE(writeOneColourPng(dir.file(std::string("game/") + name + ".png"), 4, 4, rgb));
  }
  const std::string meminfo = dir.file("meminfo");
  auto writeAvailable = [&](const char* kilobytes) {
    test::writeFile(meminfo, std::string("MemTotal:       16000000 kB\nMemAvailable:   ") + kilobytes + " kB\n");
  };
  writeAvailable("8000000");
  device::MemoryPressureSources sources;
  sources.meminfo = meminfo;
  sources.cgroupDir = dir.file("no-cgroup");  // no control group limits this test's figures
  thePlayer()->setMemoryFigureSources(sources);
  runOptions_->set("preloadPath", dir.file("game"));
  GamePlayer* p = startedPlayer();
  // The view is 32 x 24: one pixel in each third, as the screen shows it.
  auto shown = [&] {
    RgbaImage frame;
    if (!p->view()->presentedFrame(&frame)) return std::string("none");
    char text[64];
    snprintf(text, sizeof text, "%08x %08x %08x", frame.pixel(5, 12), frame.pixel(16, 12), frame.pixel(27, 12));
    return std::string(text);
  };
  const std::string drawn = "ff0000ff 00ff00ff 0000ffff";
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    p->update();
    return eval(p, "drawnFrames >= 3") == "true";
  })) << eval(p, "loaded + ' loaded'");
  ASSERT_EQ(shown(), drawn);
  ASSERT_FALSE(p->getContext()->imageCache->isLowMemory());

  writeAvailable("100000");  // 98 MiB
  ASSERT_TRUE(p->memoryPressure()->check()) << "the figure gives a warning";
  p->update();
  ASSERT_TRUE(p->getContext()->imageCache->isLowMemory());
  for (int i = 0; i < 3; ++i) {
    p->update();
    EXPECT_EQ(shown(), drawn) << "frame " << i << " after the warning";
  }
  // Loaded before the warning and never drawn, its storage was given back;
  // the first frame that draws it shows it.
  eval(p, "showLate = true");
  p->update();
  EXPECT_EQ(shown(), "ffff00ff 00ff00ff 0000ffff");
}

}  // namespace
}  // namespace vorel
