// The script class CanvasRenderingContext2D in the real engine: its methods
// as scripts call them, argument conversions and counts, and calls on
// objects that are no 2D context.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/bindings/image_binding.h"
#include "runtime/core/core_object.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/canvas2d/canvas_render_target.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class Canvas2DBinding : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A root GL context for a view of no size: canvases draw into their own
    // textures, nothing is presented.
    root = std::make_unique<GLContext>(view, nullptr, kGLAttributeAlpha | kGLAttributeStencil);
    start(test::assembledEngineHost());
    canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
    canvas->setWidth(40);
    canvas->setHeight(30);
    context = static_cast<CanvasRenderingContext2D*>(canvas->getContext(test::assembledRuntime().canvasKinds, 0, 0));
    ASSERT_NE(context, nullptr);
    JSValueRef wrapper = coreObjectToJSValue(ctx, context);
    ASSERT_NE(wrapper, nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("c");
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, wrapper, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
  }
  void TearDown() override {
    eval("c = null;");
    context = nullptr;
    EngineTest::TearDown();
    canvas.reset();  // its context goes with it
    root.reset();
  }
  std::string pixel(int x, int y) {
    uint8_t p[4] = {};
    context->nativeGetImageData(x, y, 1, 1, p, 4);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
  }

  ViewMetrics view;
  std::unique_ptr<GLContext> root;
  ObjectRef<HTMLCanvasElement> canvas;
  CanvasRenderingContext2D* context = nullptr;
};

TEST_F(Canvas2DBinding, TheClassCannotBeConstructedAndHasItsMethods) {
  EXPECT_EQ(eval("typeof vorel_native.CanvasRenderingContext2D"), "function");
  EXPECT_EQ(eval("try { new vorel_native.CanvasRenderingContext2D(); 'made' } catch (e) { String(e) }"),
            "TypeError: Failed to construct 'CanvasRenderingContext2D': Illegal constructor");
  const char* methods[] = {"scale", "rotate", "translate", "transform", "setTransform", "save", "restore",
                           "nativeDrawImage", "nativeDrawCanvas", "nativeSetComposite", "nativeSetGlobalAlpha",
                           "nativeSetFillStyle", "nativeSetLineWidth", "nativeSetLineCap", "nativeSetStrokeStyle",
                           "nativeSetFontInfo", "clearRect", "beginPath", "closePath", "clip", "fill", "fillRect",
                           "stroke", "rect", "moveTo", "lineTo", "quadraticCurveTo", "bezierCurveTo", "nativeArc",
                           "nativeSetFontPath", "nativeGetTextWidth", "nativeMeasureText", "nativeSetTextBaseline",
                           "nativeSetTextAlign", "strokeText", "fillText", "nativeGetImageData",
                           "nativePutImageData", "toTempFilePathSync", "nativeSetImageSmoothing",
                           "nativeSetLineJoin", "nativeSetMiterLimit"};
  EXPECT_EQ(sizeof(methods) / sizeof(methods[0]), 42u);
  for (const char* method : methods) {
    EXPECT_EQ(eval(std::string("typeof c.") + method), "function") << method;
  }
  EXPECT_EQ(eval("c instanceof vorel_native.CanvasRenderingContext2D"), "true");
}

TEST_F(Canvas2DBinding, DrawingFromScript) {
  eval("c.nativeSetFillStyle(0xFF0000FF); c.fillRect(0, 0, 10.5, 10);"
       "c.nativeSetFillStyle(0x00FF00FF); c.translate(20, 0); c.beginPath(); c.rect(0, 0, 10, 10); c.fill();");
  EXPECT_EQ(pixel(5, 5), "255,0,0,255");
  EXPECT_EQ(pixel(25, 5), "0,255,0,255");
  EXPECT_GT(context->currentTransform()[4], 19.0f);
  // clearRect keeps fractions, as fillRect does: a pixel it half covers
  // keeps half its alpha.
  eval("c.setTransform(1, 0, 0, 1, 0, 0); c.clearRect(2.5, 2.5, 4, 4);");
  EXPECT_EQ(pixel(3, 3), "0,0,0,0");
  EXPECT_EQ(pixel(5, 5), "0,0,0,0");
  EXPECT_EQ(pixel(7, 7), "255,0,0,255");
  const std::string edge = pixel(2, 4);
  EXPECT_NE(edge, "0,0,0,0");
  EXPECT_NE(edge, "255,0,0,255");
  EXPECT_NE(pixel(10, 5), "0,0,0,0");  // the half pixel of the 10.5 wide rectangle
}

TEST_F(Canvas2DBinding, ArgumentCountsAndConversions) {
  // Three arguments to nativeSetFillStyle do nothing; a NaN makes the call
  // do nothing.
  eval("c.nativeSetFillStyle(0x0000FFFF); c.nativeSetFillStyle(1, 2, 3); c.fillRect(NaN, 0, 5, 5);");
  EXPECT_EQ(pixel(2, 2), "0,0,0,0");
  eval("c.fillRect(0, 0, 5, 5);");
  EXPECT_EQ(pixel(2, 2), "0,0,255,255");
  // An arc without its sixth argument is clockwise: through the bottom.
  eval("c.beginPath(); c.nativeSetFillStyle(0xFF0000FF); c.moveTo(30, 15);"
       "c.nativeArc(30, 15, 8, 0, Math.PI); c.fill();");
  EXPECT_EQ(pixel(30, 20), "255,0,0,255");
  EXPECT_EQ(pixel(30, 10), "0,0,0,0");
  // Gradients from typed arrays.
  eval("var g = new Float32Array(6); var u = new Uint32Array(g.buffer);"
       "g[0] = 0; g[1] = 0; g[2] = 40; g[3] = 0; g[4] = 0; u[5] = 0x00FF00FF;"
       "c.nativeSetFillStyle(0, g.buffer); c.fillRect(0, 25, 40, 5);");
  EXPECT_EQ(pixel(20, 27), "0,255,0,255");
  // Font info: size, bold, italic; the width comes back as a number.
  EXPECT_EQ(eval("c.nativeSetFontPath('DejaVu Sans'); c.nativeSetFontInfo(20, false, false);"
                 "typeof c.nativeGetTextWidth('Hello')"),
            "number");
  EXPECT_EQ(eval("c.nativeGetTextWidth('中文') > 39 && c.nativeGetTextWidth('中文') < 41"), "true");
  EXPECT_NE(eval("c.nativeGetTextWidth()"), "0");  // undefined reads as the text "undefined"
  // measureText's numbers: the same width, then the ink and font boxes.
  EXPECT_EQ(eval("var m = new Float32Array(10); c.nativeMeasureText('Hello', m);"
                 "m[0] === c.nativeGetTextWidth('Hello') && m[3] > 0 && m[5] >= m[3] && m[6] > 0"),
            "true");
  // An output too small for the numbers is left as it is.
  EXPECT_EQ(eval("var s = new Float32Array(9); c.nativeMeasureText('Hello', s); s.every(function (v) { return v === 0; })"),
            "true");
  eval("c.nativeSetTextBaseline('start'); c.nativeSetTextAlign('end');");
  EXPECT_EQ(context->textBaseline, 3);
  EXPECT_EQ(context->textAlign, 0);
}

TEST_F(Canvas2DBinding, ImagesAndPixelsFromScript) {
  test::LogRecorder log;
  // A first argument that is no image reaches the native side as no image.
  eval("c.nativeDrawImage(5, 0, 0); c.nativeDrawImage({}, 0, 0, 4, 4); c.nativeDrawImage('x', 0, 0, 1, 1, 0, 0, 1, 1);");
  EXPECT_EQ(log.count(LOG_ERROR, "nativeDrawImage: image is null"), 3u);
  // Other counts do nothing (and log nothing).
  eval("c.nativeDrawImage(null, 0, 0, 1); c.nativeDrawCanvas(null, 0);");
  EXPECT_EQ(log.count(LOG_ERROR, "nativeDrawImage: image is null"), 3u);

  eval("var data = new Uint8ClampedArray(4 * 4 * 4);"
       "for (var i = 0; i < data.length; i += 4) { data[i] = 10; data[i + 1] = 20; data[i + 2] = 30; data[i + 3] = 255; }"
       "c.nativePutImageData(data, 4, 4, 8, 8, 0, 0, 4, 4);"
       "var out = new Uint8Array(4 * 4 * 4);"
       "c.nativeGetImageData(8, 8, 4, 4, out);");
  EXPECT_EQ(eval("[out[0], out[1], out[2], out[3], out[63]].join(',')"), "10,20,30,255,255");
  // A plain array is no byte array: nothing is put.
  eval("c.nativePutImageData([1, 2, 3, 4], 1, 1, 0, 0, 0, 0, 1, 1);");
  EXPECT_EQ(pixel(0, 0), "0,0,0,0");
}

TEST_F(Canvas2DBinding, MethodsOnOtherObjectsDoNothing) {
  EXPECT_EQ(eval("String(c.fillRect.call({}, 0, 0, 10, 10))"), "undefined");
  EXPECT_EQ(eval("String(c.nativeGetTextWidth.call(vorel_native, 'abc'))"), "undefined");
  EXPECT_EQ(eval("String(c.toTempFilePathSync.call(new vorel_native.Image()))"), "undefined");
  EXPECT_FALSE(context->isFrameBegun());
  // toTempFilePathSync with missing arguments reads zeros: nothing to save.
  EXPECT_EQ(eval("c.toTempFilePathSync()"), "");
}

}  // namespace
}  // namespace vorel
