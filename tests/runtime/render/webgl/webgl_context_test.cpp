// The WebGL context's life, its two drawing modes, the canvas-as-image
// operations, the queries, programs and uniforms, and the extensions.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/util/text_codec.h"
#include "runtime/core/native_context.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/gl/screen_multisample.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/webgl/webgl_extensions.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/current_gl_calls.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::ImageLogCapture;
using vorel::test::WebGLTest;

namespace {

const char* kVS = "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }";
const char* kUniformFS =
    "precision mediump float; uniform vec3 u_list[3]; uniform mat4 u_m; uniform vec4 u_color;"
    "void main() { gl_FragColor = u_color + vec4(u_list[0] + u_list[1] + u_list[2], 0.0) + u_m[0]; }";

std::vector<uint8_t> decodeDataUrl(const std::string& url, int* w, int* h) {
  std::string png = base64Decode(dataURLPayload(url));
  void* p = decodeImageFromMemory(reinterpret_cast<const uint8_t*>(png.data()), png.size(), w, h,
                                  GL_UNSIGNED_BYTE, 4, false, false, kDefaultMaxImagePixels);
  std::vector<uint8_t> out;
  if (p) out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(*w) * *h * 4);
  freeImageData(p);
  return out;
}

}  // namespace

TEST_F(WebGLTest, FirstContextDrawsDirectSecondGetsItsOwn) {
  WebGLRenderingContext* first = makeContext();
  WebGLRenderingContext* second = makeCanvasContext(8, 8);
  EXPECT_EQ(second->getGLContext(), nullptr);  // until its first operation
  second->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(first->isDirect());
  EXPECT_FALSE(second->isDirect());
  ASSERT_NE(second->getGLContext(), nullptr);
  EXPECT_EQ(second->getGLContext()->getShareParent(), main);
  ASSERT_NE(second->getDrawingTexture(), nullptr);
  // Alpha and depth as asked; drawn into its own texture it is not
  // multisampled, so it does not answer antialias.
  EXPECT_EQ(second->getContextAttributes(), kGLAttributeAlpha | kGLAttributeDepth);
  EXPECT_EQ(first->getVersion(), 1);
  // A context without a canvas (the display list's) always takes the main
  // GL context.
  WebGLRenderingContext* third = makeContext();
  EXPECT_TRUE(third->isDirect());
  third->release();
  second->release();
  first->release();
}

// An own context draws into its texture; drawToDrawingBuffer shows it.
TEST_F(WebGLTest, OwnContextShowsItsTextureThroughTheDrawingBuffer) {
  WebGLRenderingContext* blocker = makeContext();
  WebGLRenderingContext* own = makeCanvasContext(kSize, kSize);
  own->makeCurrent();
  ASSERT_FALSE(own->isDirect());
  own->viewport(0, 0, kSize, kSize);
  own->clearColor(0, 0.5f, 1, 1);
  own->clear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> px(4);
  own->readPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), 4, kElementUint8);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 255);
  // The main context is taken: the own context becomes the shown one.
  blocker->release();
  EXPECT_EQ(main->attachedContext, nullptr);
  own->drawToDrawingBuffer();
  EXPECT_EQ(main->attachedContext, own);
  EXPECT_TRUE(main->hasFrameContent);
  main->blitDrawingBuffer();
  main->makeCurrent();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, main->getDefaultFramebuffer());
  std::vector<uint8_t> shown = pixelAt(kSize / 2, kSize / 2);
  EXPECT_NEAR(shown[1], 128, 1);
  EXPECT_EQ(shown[2], 255);
  // Asking again changes nothing.
  own->drawToDrawingBuffer();
  EXPECT_EQ(main->attachedContext, own);
  own->release();
}

// An engine probes WebGL on a scratch canvas (asks for its attributes, a
// parameter, an extension) and never draws there: its questions took the
// screen, and the game's canvas made next takes it over and draws straight
// on it. The probe still works when drawn into again, on a context of its
// own.
TEST_F(WebGLTest, ACanvasOnlyAskedGivesTheScreenToTheNextCanvas) {
  const int32_t opaque = kGLAttributeDepth | kGLAttributeStencil;  // no alpha
  WebGLRenderingContext* probe = makeCanvasContext(kSize, kSize, opaque);
  probe->getContextAttributes();
  EXPECT_GT(probe->getParameter(GL_MAX_TEXTURE_SIZE).toNumber(), 0);
  EXPECT_EQ(probe->getExtension("WEBGL_lose_context"), nullptr);
  EXPECT_FALSE(probe->getSupportedExtensions().empty());
  EXPECT_EQ(probe->getError(), static_cast<uint32_t>(GL_NO_ERROR));
  ASSERT_TRUE(probe->isDirect());

  // The game's canvas keeps alpha: the probe's opaque screen is not its.
  WebGLRenderingContext* game = makeCanvasContext(kSize, kSize);
  game->viewport(0, 0, kSize, kSize);
  EXPECT_TRUE(game->isDirect());
  EXPECT_FALSE(probe->isDirect());
  EXPECT_EQ(main->attachedContext, game);
  EXPECT_FALSE(main->opaqueScreen);
  EXPECT_EQ(pixelAt(1, 1)[3], 0);
  game->clearColor(0, 0, 1, 1);
  game->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 255, 255}));

  probe->clearColor(1, 0, 0, 1);
  probe->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(probe->isDirect());
  ASSERT_NE(probe->getDrawingTexture(), nullptr);
  std::vector<uint8_t> px(4);
  probe->readPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), 4, kElementUint8);
  EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(main->attachedContext, game);
  main->makeCurrent();
  main->calls().bindFramebuffer(GL_FRAMEBUFFER, main->getDefaultFramebuffer());
  EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  probe->release();
  game->release();
}

// A canvas holding the screen that did more than ask keeps it, and so does
// the screen's own canvas.
TEST_F(WebGLTest, ACanvasThatActedKeepsTheScreen) {
  const std::vector<std::pair<const char*, std::function<void(WebGLRenderingContext*)>>> acts = {
      {"clear", [](WebGLRenderingContext* gl) { gl->clear(GL_COLOR_BUFFER_BIT); }},
      {"state", [](WebGLRenderingContext* gl) { gl->enable(GL_BLEND); }},
      {"object", [](WebGLRenderingContext* gl) { gl->createTexture()->release(); }},
      {"extension", [](WebGLRenderingContext* gl) {
         gl->getExtension(gl->getSupportedExtensions().at(0))->release();
       }},
      {"shown", [](WebGLRenderingContext* gl) {
         gl->getError();
         gl->getCanvas()->isMainCanvas = true;
       }},
  };
  // Destroys a canvas and its context, which lets the screen go.
  auto drop = [this](WebGLRenderingContext* gl) {
    auto* canvas = static_cast<HTMLCanvasElement*>(gl->getCanvas());
    canvas->isMainCanvas = false;
    canvases.erase(std::find(canvases.begin(), canvases.end(), canvas));
    gl->release();
    canvas->release();
  };
  for (const auto& [name, act] : acts) {
    WebGLRenderingContext* first = makeCanvasContext(kSize, kSize);
    act(first);
    ASSERT_TRUE(first->isDirect()) << name;
    WebGLRenderingContext* second = makeCanvasContext(kSize, kSize);
    second->viewport(0, 0, kSize, kSize);
    EXPECT_TRUE(first->isDirect()) << name;
    EXPECT_FALSE(second->isDirect()) << name;
    drop(second);
    drop(first);
    EXPECT_EQ(main->attachedContext, nullptr) << name;
  }
}

// The screen's samples a canvas on it asked for are made when it first
// does more than ask, or is asked how many there are: an engine's probe
// (default attributes, so anti-aliased) that only asks questions and gives
// the screen up makes none. On a main GL context over a view, as the
// player's, which multisamples where the GL can: the machine's own GL
// version, not the strict ES 2 the tests hold the GL to (the driver reads
// that once, at the process's first context: this suite runs alone in its
// process under CTest, elsewhere it may skip).
TEST(WebGLScreenSamples, WaitForTheCanvasToDoMoreThanAsk) {
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  const int32_t antialiased = kGLAttributeAlpha | kGLAttributeAntialias | kGLAttributeDepth;
  struct Road {
    const char* name;
    std::function<void(WebGLRenderingContext*)> act;
    bool samples;
  };
  const Road roads[] = {
      {"only asks", [](WebGLRenderingContext* gl) {
         gl->getContextAttributes();
         EXPECT_EQ(gl->getExtension("WEBGL_lose_context"), nullptr);
         EXPECT_GT(gl->getParameter(GL_MAX_TEXTURE_SIZE).toNumber(), 0);
       }, false},
      {"clears", [](WebGLRenderingContext* gl) { gl->clear(GL_COLOR_BUFFER_BIT); }, true},
      {"sets state", [](WebGLRenderingContext* gl) { gl->enable(GL_BLEND); }, true},
      {"asks the samples", [](WebGLRenderingContext* gl) {
         EXPECT_GT(gl->getParameter(GL_SAMPLES).toNumber(), 0);
       }, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    test::MainGL screen(32, 32);
    ASSERT_TRUE(screen.attached);
    NativeContext* context = new NativeContext(test::assembledRuntime());
    MainGLContext* main = screen.context.release();
    context->glContext = ownLayer<GLContext>(main);
    if (ScreenMultisample::samplesOffered(main->gl3()) == 0) {
      delete context;
      GTEST_SKIP() << "the GL has no multisampled renderbuffers";
    }
    auto* canvas = new HTMLCanvasElement(context);
    canvas->setWidth(32);
    canvas->setHeight(32);
    auto* gl = static_cast<WebGLRenderingContext*>(
        canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, antialiased));
    ASSERT_NE(gl, nullptr);
    road.act(gl);
    EXPECT_TRUE(gl->isDirect());
    ScreenMultisample* samples = main->screenMultisample();
    EXPECT_EQ(samples != nullptr && samples->active(), road.samples);
    HTMLCanvasElement::releaseAllRenderingContexts(*context);
    canvas->release();
    delete context;
  }
}

// A canvas larger than the device draws gets a drawing buffer of the same
// aspect ratio within the largest texture and viewport and within the
// pixels a frame can afford; a side never falls below 1.
TEST_F(WebGLTest, ResizeFitsTheDrawingBufferKeepingItsAspectRatio) {
  WebGLRenderingContext* gl = makeContext();
  int32_t limit = gl->drawingBufferLimit();
  ASSERT_GE(limit, 4096);
  const int32_t budgetSide = 4096;  // kMaxDrawingBufferPixels is its square
  struct Case { int32_t w, h; int32_t wantW, wantH; bool warned; };
  const Case cases[] = {
      {limit + 1, 100, limit, int32_t(100.0 * limit / (limit + 1)), true},
      {65536, 50, limit, std::max(1, int32_t(50.0 * limit / 65536)), true},
      {65536, 65536, budgetSide, budgetSide, true},
      {65536, 1, limit, 1, true},
      {8192, 4096, int32_t(budgetSide * 1.4142135623730951), int32_t(budgetSide * 0.7071067811865476), true},
      {-1, 100, 0, 100, true},
      {64, 48, 64, 48, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ImageLogCapture log;
    gl->resize(c.w, c.h);
    EXPECT_EQ(gl->getWidth(), c.wantW);
    EXPECT_EQ(gl->getHeight(), c.wantH);
    EXPECT_LE(int64_t(gl->getWidth()) * gl->getHeight(), WebGLRenderingContext::kMaxDrawingBufferPixels);
    std::string warning = "CanvasResize(" + std::to_string(c.w) + ", " + std::to_string(c.h) +
                          ") exceeds the limitted size(" + std::to_string(limit) + ") of this device.";
    EXPECT_EQ(log.has(LOG_WARNING, warning), c.warned) << log.all();
  }
  gl->release();
}

// The screen canvas's context, which takes the screen at once, warns only
// where a side of the canvas passes what the device draws.
TEST_F(WebGLTest, AScreenCanvasWarnsOnlyOfASidePastTheLimit) {
  WebGLRenderingContext* probe = makeContext();
  const int32_t limit = probe->drawingBufferLimit();
  probe->release();
  struct Case { int32_t w, h; bool warned; };
  const Case cases[] = {{480, 320, false}, {kSize, kSize, false}, {limit, 2, false}, {limit + 5, 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ImageLogCapture log;
    auto* canvas = new HTMLCanvasElement(context);
    canvas->setWidth(c.w);
    canvas->setHeight(c.h);
    canvas->isMainCanvas = true;
    auto* gl = static_cast<WebGLRenderingContext*>(
        canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7));
    ASSERT_NE(gl, nullptr);
    EXPECT_TRUE(gl->isDirect());
    EXPECT_EQ(log.count("exceeds the limitted size"), c.warned ? 1u : 0u) << log.all();
    if (c.warned) EXPECT_EQ(log.count("CanvasResize(" + std::to_string(c.w) + ", " + std::to_string(c.h) + ")"), 1u);
    canvas->isMainCanvas = false;
    canvas->release();  // and its context with it
  }
}

// The main canvas asked to be 65536 x 65536 draws on the screen: its
// drawing buffer is smaller, the first viewport is the drawing buffer, and
// a triangle over the clip space covers the whole view, (0, 0) too.
TEST_F(WebGLTest, AHugeScreenCanvasDrawsOverTheWholeView) {
  // The view shows the canvas at its size in canvas pixels.
  context->viewMetrics.setCanvasWidth(65536);
  context->viewMetrics.setCanvasHeight(65536);
  WebGLRenderingContext* direct = makeCanvasContext(65536, 65536);
  direct->clear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(direct->isDirect());
  const int32_t w = direct->drawingBufferWidth(), h = direct->drawingBufferHeight();
  EXPECT_LT(w, 65536);
  EXPECT_EQ(w, h);
  ScriptValue box = direct->getParameter(GL_VIEWPORT);
  auto* v = static_cast<int32_t*>(box.arrayData());
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, w, h}));
  WebGLProgram* program = buildProgram(direct, "attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }",
                                       "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }");
  ASSERT_NE(program, nullptr);
  direct->useProgram(program);
  WebGLBuffer* buffer = pointsOnAttribute0(direct, {-1, -1, 3, -1, -1, 3});
  direct->viewport(0, 0, w, h);
  direct->drawArrays(GL_TRIANGLES, 0, 3);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kSize - 1, 0}, std::pair{0, kSize - 1}, std::pair{kSize - 1, kSize - 1}}) {
    EXPECT_EQ(pixelAt(x, y), (std::vector<uint8_t>{0, 255, 0, 255})) << x << "," << y;
  }
  buffer->release();
  program->release();
  direct->release();
}

TEST_F(WebGLTest, ViewportIsMappedOntoTheScreenOnly) {
  setViewScale(2);
  WebGLRenderingContext* gl = makeContext();
  gl->viewport(0, 0, 16, 16);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, 32, 32}));
  EXPECT_TRUE(main->viewportScaled);
  // The script reads back the box it set, not the mapped one.
  ScriptValue box = gl->getParameter(GL_VIEWPORT);
  ASSERT_EQ(box.kind(), uint32_t(kScriptInt32Array));
  auto* v = static_cast<int32_t*>(box.arrayData());
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, 16, 16}));
  // Into a framebuffer object the box goes unchanged; back on the screen
  // the scaled box applies again.
  WebGLFramebuffer* fb = gl->createFramebuffer();
  gl->bindFramebuffer(GL_FRAMEBUFFER, fb);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, 16, 16}));
  gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, 32, 32}));
  fb->release();
  gl->release();
}

// A canvas's own context may outlive the screen's GL context (the root of
// its share tree): it still draws into its own texture, so its boxes are its
// own and never mapped as the screen's.
TEST_F(WebGLTest, AnOwnContextWhoseRootWentStaysOffscreen) {
  setViewScale(2);
  WebGLRenderingContext* first = makeContext();  // takes the screen
  WebGLRenderingContext* own = makeCanvasContext(8, 8);
  own->clear(GL_COLOR_BUFFER_BIT);
  ASSERT_FALSE(own->isDirect());
  first->release();
  context->glContext.reset();  // the root goes
  ASSERT_EQ(own->getGLContext()->getShareParent(), nullptr);

  own->viewport(1, 1, 4, 4);
  own->scissor(2, 2, 3, 3);
  GLint vp[4], sc[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glGetIntegerv(GL_SCISSOR_BOX, sc);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{1, 1, 4, 4}));
  EXPECT_EQ(std::vector<int32_t>(sc, sc + 4), (std::vector<int32_t>{2, 2, 3, 3}));

  // A root again for the runtime's own teardown.
  runtime->main = new GLContext(context->viewMetrics, nullptr, 13);
  context->glContext = ownLayer(runtime->main);
  own->release();
}

// Before the game sets a viewport, a canvas's context draws over its whole
// drawing buffer: the screen for the main canvas (mapped onto the view),
// its own texture for another canvas.
TEST_F(WebGLTest, ViewportStartsAtTheDrawingBufferSize) {
  setViewScale(2);
  glViewport(0, 0, 1, 1);  // whatever was left before
  WebGLRenderingContext* direct = makeCanvasContext(kSize / 2, kSize / 2);
  direct->clear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(direct->isDirect());
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, kSize, kSize}));
  // The script reads the drawing buffer's size; GL has it mapped.
  ScriptValue box = direct->getParameter(GL_VIEWPORT);
  auto* v = static_cast<int32_t*>(box.arrayData());
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, kSize / 2, kSize / 2}));
  // A triangle over the whole clip space reaches every corner of the screen.
  WebGLProgram* program = buildProgram(direct, "attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }",
                                       "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
  ASSERT_NE(program, nullptr);
  direct->useProgram(program);
  WebGLBuffer* buffer = pointsOnAttribute0(direct, {-1, -1, 3, -1, -1, 3});
  direct->drawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(pixelAt(kSize - 1, kSize - 1), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  buffer->release();
  program->release();
  // Another canvas: its own size, unscaled.
  WebGLRenderingContext* own = makeCanvasContext(12, 10);
  own->clear(GL_COLOR_BUFFER_BIT);
  ASSERT_FALSE(own->isDirect());
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, 12, 10}));
  own->release();
  direct->release();
}

// A page reads the viewport and scissor box right after getContext, before
// the context's first operation gives it a GL context: they are the drawing
// buffer's box already (a huge canvas's fitted one), and reading them makes
// no GL context (the first drawing settles which canvas is the screen's).
TEST_F(WebGLTest, BoxesReadBeforeTheFirstOperationAreTheDrawingBuffers) {
  WebGLRenderingContext* screen = makeContext();
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{12, 10}, Case{65536, 50}, Case{65536, 65536}}) {
    WebGLRenderingContext* gl = makeCanvasContext(c.width, c.height);
    ASSERT_EQ(gl->getGLContext(), nullptr);
    const int32_t w = gl->drawingBufferWidth(), h = gl->drawingBufferHeight();
    for (uint32_t pname : {uint32_t(GL_VIEWPORT), uint32_t(GL_SCISSOR_BOX)}) {
      ScriptValue box = gl->getParameter(pname);
      ASSERT_EQ(box.kind(), uint32_t(kScriptInt32Array));
      auto* v = static_cast<int32_t*>(box.arrayData());
      EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, w, h})) << c.width << "x" << c.height;
    }
    EXPECT_EQ(gl->getGLContext(), nullptr);
    // Once it has a GL context the boxes are still the ones read.
    gl->clear(GL_COLOR_BUFFER_BIT);
    ScriptValue box = gl->getParameter(GL_VIEWPORT);
    auto* v = static_cast<int32_t*>(box.arrayData());
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, w, h})) << c.width << "x" << c.height;
    gl->release();
  }
  screen->release();
}

// Engines size their batch shaders by the texture units: at most 16 are
// reported, whatever the driver has.
TEST_F(WebGLTest, AtMostSixteenTextureUnitsAreReported) {
  WebGLRenderingContext* gl = makeContext();
  GLint driver = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &driver);
  double reported = gl->getParameter(GL_MAX_TEXTURE_IMAGE_UNITS).numberValue();
  EXPECT_EQ(reported, double(std::min(driver, 16)));
  EXPECT_GE(reported, 8);
  gl->release();
}

// Scaled onto the screen, a script's extreme box saturates instead of
// overflowing the conversion back to int (an overflowed width comes out
// negative, GL refuses it and keeps the old box).
TEST_F(WebGLTest, ExtremeViewportAndScissorSaturateOnTheScreen) {
  setViewScale(2);
  WebGLRenderingContext* gl = makeContext();
  gl->viewport(0, 0, 16, 16);
  gl->scissor(0, 0, 16, 16);
  while (glGetError() != GL_NO_ERROR) {
  }
  gl->viewport(0, 0, INT32_MAX, INT32_MAX);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint vp[4], maxDims[2];
  glGetIntegerv(GL_VIEWPORT, vp);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxDims);
  EXPECT_EQ(vp[2], maxDims[0]);  // clamped by GL to its largest viewport
  EXPECT_EQ(vp[3], maxDims[1]);
  gl->scissor(0, 0, INT32_MAX, INT32_MAX);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint sc[4];
  glGetIntegerv(GL_SCISSOR_BOX, sc);
  EXPECT_GT(sc[2], 32);
  EXPECT_GT(sc[3], 32);
  gl->viewport(0, 0, 16, 16);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 32);
  gl->release();
}

TEST_F(WebGLTest, GetParameterTable) {
  WebGLRenderingContext* gl = makeContext();
  gl->enable(GL_BLEND);
  gl->clearColor(0.25f, 0.5f, 0.75f, 1);
  gl->lineWidth(1);
  EXPECT_EQ(gl->getParameter(GL_BLEND).kind(), uint32_t(kScriptBool));
  EXPECT_TRUE(gl->getParameter(GL_BLEND).boolValue());
  EXPECT_FALSE(gl->getParameter(GL_DEPTH_TEST).boolValue());
  EXPECT_EQ(gl->getParameter(GL_LINE_WIDTH).numberValue(), 1.0);
  EXPECT_EQ(gl->getParameter(GL_MAX_TEXTURE_SIZE).numberValue(), main->maxTextureSize);
  EXPECT_EQ(gl->getParameter(GL_ACTIVE_TEXTURE).numberValue(), double(GL_TEXTURE0));
  ScriptValue clear = gl->getParameter(GL_COLOR_CLEAR_VALUE);
  ASSERT_EQ(clear.kind(), uint32_t(kScriptFloat32Array));
  ASSERT_EQ(clear.count(), 4u);
  EXPECT_FLOAT_EQ(static_cast<float*>(clear.arrayData())[2], 0.75f);
  ScriptValue mask = gl->getParameter(GL_COLOR_WRITEMASK);
  ASSERT_EQ(mask.kind(), uint32_t(kScriptUint8Array));
  EXPECT_EQ(static_cast<uint8_t*>(mask.arrayData())[3], 1);
  EXPECT_EQ(gl->getParameter(GL_MAX_VIEWPORT_DIMS).count(), 2u);
  std::string version(gl->getParameter(GL_VERSION).stringView());
  EXPECT_EQ(version.rfind("WebGL 1.0 (", 0), 0u) << version;
  EXPECT_EQ(version.back(), ')');
  EXPECT_EQ(gl->getParameter(GL_VENDOR).kind(), uint32_t(kScriptString));
  // Bound objects come back as the objects themselves.
  WebGLBuffer* buffer = gl->createBuffer();
  gl->bindBuffer(GL_ARRAY_BUFFER, buffer);
  EXPECT_EQ(gl->getParameter(GL_ARRAY_BUFFER_BINDING).object(), buffer);
  EXPECT_EQ(gl->getParameter(GL_ELEMENT_ARRAY_BUFFER_BINDING).object(), nullptr);
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  EXPECT_EQ(gl->getParameter(GL_TEXTURE_BINDING_2D).object(), texture);
  // Every capability answers a boolean; unlisted names give undefined.
  ScriptValue alphaToCoverage = gl->getParameter(GL_SAMPLE_ALPHA_TO_COVERAGE);
  EXPECT_FALSE(alphaToCoverage.isNone());
  EXPECT_FALSE(alphaToCoverage.toBool());
  EXPECT_TRUE(gl->getParameter(0x12345).isNone());
  // Texture parameters: the four filters and wraps only.
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_EQ(gl->getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(gl->getTexParameter(GL_TEXTURE_2D, kTextureMaxAnisotropyEXT), -1);
  gl->bufferData(GL_ARRAY_BUFFER, ScriptValue::number(24), GL_STATIC_DRAW);
  EXPECT_EQ(gl->getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 24);
  texture->release();
  buffer->release();
  gl->release();
}

TEST_F(WebGLTest, ProgramsShadersAndUniformCounts) {
  WebGLRenderingContext* gl = makeContext();
  WebGLProgram* program = buildProgram(gl, kVS, kUniformFS);
  ASSERT_NE(program, nullptr);
  gl->useProgram(program);
  EXPECT_EQ(gl->getParameter(GL_CURRENT_PROGRAM).object(), program);
  EXPECT_EQ(gl->getUniformLocation(program, "u_nothing"), nullptr);
  GLint glList = glGetUniformLocation(program->name, "u_list");
  ASSERT_GE(glList, 0);
  EXPECT_EQ(test::uniformLocationOf(gl, program, "u_list"), glList);
  // uniform3fv with 7 floats sets two vectors; the third stays 0.
  const float seven[7] = {1, 2, 3, 4, 5, 6, 7};
  gl->uniform3fv(glList, seven, 7);
  GLfloat third[3] = {9, 9, 9}, second[3] = {0, 0, 0};
  glGetUniformfv(program->name, glGetUniformLocation(program->name, "u_list[2]"), third);
  glGetUniformfv(program->name, glGetUniformLocation(program->name, "u_list[1]"), second);
  EXPECT_EQ(std::vector<float>(third, third + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(second, second + 3), (std::vector<float>{4, 5, 6}));
  // uniformMatrix4fv with 20 floats sets one matrix.
  std::vector<float> twenty(20, 2.0f);
  GLint m = glGetUniformLocation(program->name, "u_m");
  gl->uniformMatrix4fv(m, false, twenty.data(), 20);
  GLfloat got[16] = {};
  glGetUniformfv(program->name, m, got);
  EXPECT_EQ(got[15], 2.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // vertexAttrib3fv with two floats issues nothing.
  gl->vertexAttrib4f(1, 0, 0, 0, 0);
  const float two[2] = {5, 6};
  gl->vertexAttrib3fv(1, two, 2);
  GLfloat attrib[4];
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, attrib);
  EXPECT_EQ(attrib[0], 0.0f);
  gl->vertexAttrib2fv(1, two, 2);
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, attrib);
  EXPECT_EQ(attrib[0], 5.0f);
  // Active uniforms and precision.
  WebGLActiveInfo info;
  EXPECT_TRUE(gl->getActiveUniform(program, 0, &info));
  EXPECT_FALSE(info.name.empty());
  EXPECT_FALSE(gl->getActiveAttrib(nullptr, 0, &info));
  int32_t lo = 0, hi = 0, precision = 0;
  gl->getShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, &lo, &hi, &precision);
  EXPECT_GT(hi, 0);
  // Deleting the program in use leaves GL's binding alone, and the program
  // stays the current one with its name, as in the browser, until another
  // replaces it; then GL lets its name go.
  GLuint name = program->name;
  gl->deleteProgram(program);
  EXPECT_EQ(program->name, name);
  EXPECT_EQ(gl->getCurrentProgram(), program);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), name);
  gl->useProgram(nullptr);
  EXPECT_EQ(program->name, 0u);
  EXPECT_FALSE(glIsProgram(name));
  program->release();
  gl->release();
}

TEST_F(WebGLTest, AttachAndDetachShaderSlots) {
  WebGLRenderingContext* gl = makeContext();
  WebGLProgram* program = gl->createProgram();
  WebGLShader* v1 = gl->createShader(GL_VERTEX_SHADER);
  WebGLShader* v2 = gl->createShader(GL_VERTEX_SHADER);
  WebGLShader* f = gl->createShader(GL_FRAGMENT_SHADER);
  WebGLShader* bogus = gl->createShader(0x1234);
  EXPECT_EQ(bogus->name, 0u);  // GL refused the type
  EXPECT_TRUE(program->attachShader(v1));
  EXPECT_FALSE(program->attachShader(v2));  // slot taken
  EXPECT_TRUE(program->attachShader(f));
  EXPECT_FALSE(program->attachShader(bogus));
  EXPECT_FALSE(program->attachShader(nullptr));
  EXPECT_FALSE(program->detachShader(v2));
  EXPECT_TRUE(program->detachShader(v1));
  EXPECT_EQ(program->vertexShader.get(), nullptr);
  // Through the context the refusal is a log line and GL is still asked.
  ImageLogCapture log;
  gl->attachShader(program, v2);
  gl->attachShader(program, v1);
  EXPECT_TRUE(log.has(LOG_ERROR, "attachShader attachShader error"));
  gl->detachShader(program, f);
  gl->detachShader(program, f);
  EXPECT_TRUE(log.has(LOG_ERROR, "detachShader detachShader error"));
  for (CoreObject* o : std::vector<CoreObject*>{bogus, f, v2, v1, program}) o->release();
  gl->release();
}

// Script offsets never reach GL as client memory addresses.
TEST_F(WebGLTest, DrawsAndPointersWithoutBuffersAreRefused) {
  WebGLRenderingContext* gl = makeContext();
  struct Case { std::function<void()> call; const char* message; };
  const Case cases[] = {
      {[&] { gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 64); },
       "WebGL.vertexAttribPointer: Error(GL_INVALID_OPERATION): no buffer bound to ARRAY_BUFFER"},
      {[&] { gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 4096); },
       "WebGL.drawElements: Error(GL_INVALID_OPERATION): no buffer bound to ELEMENT_ARRAY_BUFFER"},
  };
  for (const auto& c : cases) {
    ImageLogCapture log;
    uint32_t calls = GLContext::current()->drawCalls().sinceLatch;
    c.call();
    EXPECT_TRUE(log.has(LOG_ERROR, c.message)) << log.all();
    EXPECT_EQ(GLContext::current()->drawCalls().sinceLatch, calls);
  }
  WebGLBuffer* buffer = gl->createBuffer();
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  ImageLogCapture log;
  gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, -2);
  EXPECT_TRUE(log.contains("negative offset"));
  // A null buffer unbinds: drawing then has no indices.
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, nullptr);
  EXPECT_EQ(gl->getElementArrayBuffer(), nullptr);
  {
    ImageLogCapture unbound;
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_TRUE(unbound.contains("no buffer bound to ELEMENT_ARRAY_BUFFER"));
  }
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  EXPECT_EQ(gl->getElementArrayBuffer(), buffer);
  gl->deleteBuffer(buffer);
  EXPECT_EQ(gl->getElementArrayBuffer(), nullptr);
  EXPECT_EQ(buffer->name, 0u);
  buffer->release();
  gl->release();
}

TEST_F(WebGLTest, TextureObjectsBindAndDelete) {
  WebGLRenderingContext* gl = makeContext();
  WebGLTexture* texture = gl->createTexture();
  EXPECT_TRUE(gl->isTexture(texture) == false);  // a name is a texture once bound
  gl->bindTexture(GL_TEXTURE_2D, texture);
  EXPECT_TRUE(gl->isTexture(texture));
  EXPECT_EQ(context->imageCache->getCurrent(), texture);
  EXPECT_EQ(texture->refCount(), 2);  // ours and the shadow's
  gl->deleteTexture(texture);
  EXPECT_EQ(texture->name, 0u);
  EXPECT_EQ(texture->refCount(), 1);
  EXPECT_FALSE(gl->isTexture(texture));
  // A name read as a negative number is refused.
  WebGLTexture odd(context, 0x80000001u, false);
  odd.retain();  // on the stack: never let the count reach 0
  ImageLogCapture log;
  gl->bindTexture(GL_TEXTURE_2D, &odd);
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.bindTexture: Error(GL_INVALID_VALUE): texture id inValid"));
  odd.name = 0;
  texture->release();
  gl->release();
}

// A picture of the canvas starts at its top row, on the screen and in a
// context of its own alike: red drawn over the bottom rows is the
// picture's last rows, as the browser gives it.
TEST_F(WebGLTest, PicturesOfTheCanvasAreUpright) {
  vorel::test::TempDir dir;
  GameFiles& files = *context->files;
  files.setWorkDirectory(dir.path());
  files.makeFileSystemRoots();
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "on the screen" : "offscreen");
    // Offscreen: another canvas holds the screen.
    WebGLRenderingContext* screenHolder = direct ? nullptr : makeCanvasContext(kSize, kSize);
    if (screenHolder) screenHolder->clear(GL_COLOR_BUFFER_BIT);
    WebGLRenderingContext* gl = direct ? makeContext() : makeCanvasContext(kSize, kSize);
    if (direct) gl->resize(kSize, kSize);
    gl->clearColor(0, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(gl->isDirect(), direct);
    gl->enable(GL_SCISSOR_TEST);
    gl->scissor(0, 0, kSize, 4);  // the bottom rows
    gl->clearColor(1, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->disable(GL_SCISSOR_TEST);
    auto expectUpright = [](const uint8_t* px, int w, int h) {
      ASSERT_EQ(w, kSize);
      ASSERT_EQ(h, kSize);
      EXPECT_EQ(px[(size_t(kSize - 1) * kSize) * 4], 255);  // the last row: red
      EXPECT_EQ(px[0], 0);                                   // the first: black
    };
    int w = 0, h = 0;
    std::vector<uint8_t> fromUrl = decodeDataUrl(gl->toDataURL(), &w, &h);
    expectUpright(fromUrl.data(), w, h);
    std::string path = gl->toTempFilePathSync(0, 0, kSize, kSize, kSize, kSize, false, 0);
    ASSERT_EQ(path.rfind("user://tmp/", 0), 0u) << path;
    std::string native = files.fileSystemRoot("tmp/") + path.substr(strlen("user://tmp/"));
    void* fromFile = decodeImageFromFile(nullptr, native.c_str(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false,
                                         kDefaultMaxImagePixels);
    ASSERT_NE(fromFile, nullptr);
    expectUpright(static_cast<uint8_t*>(fromFile), w, h);
    freeImageData(fromFile);
    gl->release();
    if (screenHolder) screenHolder->release();
  }
}

TEST_F(WebGLTest, ToTempFilePathSyncWritesPngAndJpeg) {
  vorel::test::TempDir dir;
  // The files the fixture's context reads and writes.
  GameFiles& files = *context->files;
  files.setWorkDirectory(dir.path());
  files.makeFileSystemRoots();
  WebGLRenderingContext* gl = makeContext();
  gl->clearColor(0, 1, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  struct Case { bool jpeg; const char* extension; };
  for (const Case& c : {Case{false, ".png"}, Case{true, ".jpg"}}) {
    std::string path = gl->toTempFilePathSync(0, 0, 8, 8, 4, 4, c.jpeg, 0.5);
    ASSERT_EQ(path.rfind("user://tmp/", 0), 0u) << path;
    ASSERT_EQ(path.substr(path.size() - 4), c.extension);
    std::string native = files.fileSystemRoot("tmp/") + path.substr(strlen("user://tmp/"));
    int w = 0, h = 0;
    void* pixels = decodeImageFromFile(nullptr, native.c_str(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false,
                                       kDefaultMaxImagePixels);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_GT(static_cast<uint8_t*>(pixels)[1], 240);
    freeImageData(pixels);
  }
  // Bad sizes and an unwritable folder: an empty path, logged, no file.
  ImageLogCapture log;
  EXPECT_EQ(gl->toTempFilePathSync(0, 0, -8, 8, 4, 4, false, 0), "");
  EXPECT_EQ(gl->toTempFilePathSync(0, 0, 8, 8, 0, 4, false, 0), "");
  std::filesystem::remove_all(files.fileSystemRoot("tmp/"));
  EXPECT_EQ(gl->toTempFilePathSync(0, 0, 8, 8, 4, 4, false, 0), "");
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.toTempFilePathSync: writing")) << log.all();
  gl->release();
}

// A canvas with a WebGL context of its own as a texture source.
TEST_F(WebGLTest, CanvasAsTextureSource) {
  WebGLRenderingContext* gl = makeContext();
  auto* canvas = new HTMLCanvasElement(context);
  canvas->setWidth(4);
  canvas->setHeight(2);
  auto* source = static_cast<WebGLRenderingContext*>(
      canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getGLContext(), nullptr);  // made on first use
  source->clearColor(1, 0, 1, 1);
  source->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(source->isDirect());
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  EXPECT_EQ(GLContext::current(), gl->getGLContext());
  std::vector<uint8_t> magenta;
  for (int i = 0; i < 8; ++i) magenta.insert(magenta.end(), {255, 0, 255, 255});
  EXPECT_EQ(readTexture(texture->name, 4, 2), magenta);
  // A sub-image from the canvas at an offset.
  std::vector<uint8_t> zeros(8 * 8 * 4, 0);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data(), zeros.size());
  gl->texSubImage2D(GL_TEXTURE_2D, 0, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  std::vector<uint8_t> back = readTexture(texture->name, 8, 8);
  EXPECT_EQ(back[(3 * 8 + 2) * 4], 255);
  EXPECT_EQ(back[(3 * 8 + 1) * 4], 0);
  // getTexture copies the content into a new texture.
  WebGLTexture* copy = source->getTexture();
  gl->makeCurrent();
  EXPECT_EQ(readTexture(copy->name, 1, 1), (std::vector<uint8_t>{255, 0, 255, 255}));
  copy->release();
  // Without a context the canvas only sizes the texture (0 counts as 1).
  auto* blank = new HTMLCanvasElement(context);
  blank->setWidth(0);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, blank);
  EXPECT_EQ(readTexture(texture->name, 1, 150).size(), size_t(1 * 150 * 4));
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<HTMLCanvasElement*>(nullptr));
  blank->release();
  texture->release();
  HTMLCanvasElement::releaseAllRenderingContexts(*context);
  canvas->release();
  gl->release();
}

TEST(WebGLExtensions, RegistryFromTheExtensionString) {
  WebGLExtensionRegistry registry;
  registry.build("GL_OES_standard_derivatives GL_EXT_foo GL_OES_texture_float");
  EXPECT_EQ(registry.supportedList(), (std::vector<std::string>{"OES_texture_float", "OES_standard_derivatives"}));
  struct Case { const char* name; int32_t id; };
  const Case cases[] = {
      {"OES_texture_float", kExtTextureFloat},
      {"MOZ_OES_texture_float", kExtTextureFloat},
      {"WEBKIT_OES_standard_derivatives", kExtStandardDerivatives},
      {"OP_OES_standard_derivatives", kExtStandardDerivatives},
      {"MOZ_WEBKIT_OES_texture_float", 0},  // one prefix at most
      {"WEBGL_compressed_texture_pvrtc", 0},
      {"OES_element_index_uint", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.lookup(c.name), c.id) << c.name;
  registry.build("GL_IMG_texture_compression_pvrtc GL_OES_compressed_ETC1_RGB8_texture ");
  EXPECT_TRUE(registry.hasGLExtension(""));  // the piece after the trailing space
  EXPECT_EQ(registry.lookup("WEBKIT_WEBGL_compressed_texture_pvrtc"), kExtCompressedPVRTC);
  EXPECT_EQ(registry.lookup("WEBGL_compressed_texture_etc1"), kExtCompressedETC1);
  registry.build(nullptr);
  EXPECT_TRUE(registry.supportedList().empty());
  for (int32_t id : {10, 12, 20, 21}) {
    WebGLExtension* e = WebGLExtensionRegistry::make(id, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getExtensionId(), id);
    e->release();
  }
  EXPECT_EQ(WebGLExtensionRegistry::make(11, nullptr), nullptr);
}

TEST_F(WebGLTest, GetExtensionMakesNewObjectsOrWarns) {
  WebGLRenderingContext* gl = makeContext();
  std::vector<std::string> supported = gl->getSupportedExtensions();
  for (const std::string& name : supported) {
    WebGLExtension* a = gl->getExtension(name);
    WebGLExtension* b = gl->getExtension(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a->getExtensionName()), name);
    a->release();
    b->release();
  }
  ImageLogCapture log;
  EXPECT_EQ(gl->getExtension("OES_element_index_uint"), nullptr);
  EXPECT_TRUE(log.has(LOG_WARNING, "gl.getExtension(OES_element_index_uint) not implemented!"));
  gl->release();
}

namespace {

// WebGL 1's texture rules on a page's canvas: a texture whose sides are
// not powers of two samples as incomplete (black) with a repeating wrap or
// a mipmap filter, and takes no mipmaps; a draw that samples the texture
// its framebuffer draws into is refused and draws nothing.
class WebGLRulesTest : public vorel::test::WebGLTest {
 protected:
  void SetUp() override {
    WebGLTest::SetUp();
    gl = makeCanvasContext(kSize, kSize);
    program = buildProgram(gl, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }",
                           "precision mediump float; uniform sampler2D t;"
                           "void main() { gl_FragColor = texture2D(t, vec2(0.3, 0.3)); }",
                           {{0, "p"}});
    ASSERT_NE(program, nullptr);
    gl->useProgram(program);
    quad = pointsOnAttribute0(gl, {-1, -1, 1, -1, -1, 1, 1, 1});
  }
  void TearDown() override {
    for (WebGLObject* o : objects) o->release();
    quad->release();
    if (program) program->release();
    gl->release();
    WebGLTest::TearDown();
  }
  WebGLTexture* redTexture(int side) {
    WebGLTexture* t = gl->createTexture();
    objects.push_back(t);
    gl->bindTexture(GL_TEXTURE_2D, t);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
    return t;
  }
  uint32_t errors() {
    uint32_t first = GL_NO_ERROR;
    for (uint32_t e = gl->getError(); e != GL_NO_ERROR; e = gl->getError()) {
      if (first == GL_NO_ERROR) first = e;
    }
    return first;
  }
  WebGLRenderingContext* gl = nullptr;
  WebGLProgram* program = nullptr;
  WebGLBuffer* quad = nullptr;
  std::vector<WebGLObject*> objects;
};

TEST_F(WebGLRulesTest, TexturesNotAPowerOfTwoSampleAsWebGL1Does) {
  struct Case {
    const char* name;
    int side;
    uint32_t wrap, minFilter;  // 0: the defaults (repeat, mipmaps)
    bool red;
  };
  const Case cases[] = {
      {"3x3 clamped, linear", 3, GL_CLAMP_TO_EDGE, GL_LINEAR, true},
      {"3x3 repeating", 3, GL_REPEAT, GL_LINEAR, false},
      {"3x3 mirrored", 3, GL_MIRRORED_REPEAT, GL_NEAREST, false},
      {"3x3 clamped, mipmap filter", 3, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR, false},
      {"3x3 defaults", 3, 0, 0, false},
      {"4x4 repeating, mipmapped", 4, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    redTexture(c.side);
    if (c.wrap) {
      gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, int32_t(c.wrap));
      gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, int32_t(c.wrap));
      gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, int32_t(c.minFilter));
    }
    errors();
    gl->generateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(errors(), c.side == 3 ? uint32_t(GL_INVALID_OPERATION) : uint32_t(GL_NO_ERROR));
    gl->clearColor(0, 0, 1, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), c.red ? (std::vector<uint8_t>{255, 0, 0, 255})
                                                   : (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(errors(), uint32_t(GL_NO_ERROR));
  }
  // The script's binding is what it was: the stand-in was for the draw.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), static_cast<WebGLTexture*>(objects.back())->name);
}

TEST_F(WebGLRulesTest, ADrawSamplingTheTextureItDrawsIntoIsRefused) {
  WebGLTexture* target = gl->createTexture();
  objects.push_back(target);
  gl->bindTexture(GL_TEXTURE_2D, target);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  WebGLFramebuffer* fb = gl->createFramebuffer();
  objects.push_back(fb);
  gl->bindFramebuffer(GL_FRAMEBUFFER, fb);
  gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  gl->viewport(0, 0, 4, 4);
  gl->clearColor(0, 1, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  errors();
  gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(errors(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(pixelAt(1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
  // Another texture on the unit: the draw goes ahead.
  redTexture(4);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(errors(), uint32_t(GL_NO_ERROR));
  EXPECT_EQ(pixelAt(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
  gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

}  // namespace
