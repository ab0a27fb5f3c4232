// The canvas element with real rendering contexts: one context per canvas
// (a request for the other kind gets none and changes nothing), size
// changes reaching the context and, for the main canvas, the view metrics,
// and the main-canvas rule for canvases of the page.

#include <gtest/gtest.h>

#include "runtime/dom/dom_node.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/dom/parse_state.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using CanvasElementTest = test::WebGLTest;

TEST_F(CanvasElementTest, OneContextPerCanvasOfTheKindItWasMadeWith) {
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(context));
  canvas->setWidth(8);
  canvas->setHeight(4);
  CanvasRenderingContext* webgl = canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7);
  ASSERT_NE(webgl, nullptr);
  EXPECT_EQ(webgl->getContextType(), kCanvasContextWebGL);
  EXPECT_EQ(canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContext2D, 0), nullptr);
  EXPECT_EQ(canvas->renderingContext(), webgl);
  // Asking again for the same kind returns the first context, even though the last argument now
  // differs from the one it was made with.
  EXPECT_EQ(canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 0), webgl);
  EXPECT_EQ(canvas->getContext(test::assembledRuntime().canvasKinds, 2, 0), nullptr);
  // With a context the picture is the context's own.
  std::string url = canvas->toDataURL(test::assembledRuntime().canvasKinds);
  // Matches only at position 0, so just the type and encoding are checked, not the picture's
  // bytes.
  EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
}

TEST_F(CanvasElementTest, SizeReachesTheContextAndTheMainCanvasReachesTheViewMetrics) {
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(context));
  // The cast fits because the WebGL kind was asked for. A null result stays null through it, so
  // the assertion below still catches a failure before gl is used.
  auto* gl = static_cast<WebGLRenderingContext*>(
      canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7));
  ASSERT_NE(gl, nullptr);
  // The canvas has to be the main one before it is resized, since only then do the new sizes go on
  // to the view metrics as well as to the context.
  canvas->addToDocument();
  ASSERT_TRUE(canvas->isMainCanvas);
  EXPECT_EQ(context->mainCanvas.get(), canvas.get());
  canvas->setWidth(20);
  canvas->setHeight(10);
  EXPECT_EQ(context->viewMetrics.getCanvasWidth(), 20);
  EXPECT_EQ(context->viewMetrics.getCanvasHeight(), 10);
  EXPECT_EQ(gl->getWidth(), 20);
  EXPECT_EQ(gl->getHeight(), 10);
  // Clears the main canvas so that the context does not go on naming this one after the test.
  context->mainCanvas.reset();
}

TEST_F(CanvasElementTest, PageCanvasAskedForAContextBecomesTheMainCanvas) {
  ParseState page(nullptr, context);
  page.begin("http://127.0.0.1/index.html", "<body><canvas id='stage'></canvas></body>");
  auto* stage = static_cast<HTMLCanvasElement*>(page.getElementById("stage"));
  ASSERT_NE(stage, nullptr);
  // made keeps the new element alive; detached is a plain pointer into it and valid only as long
  // as made is.
  ObjectRef<Node> made = page.createElement("canvas");
  auto* detached = static_cast<HTMLCanvasElement*>(made.get());
  ASSERT_NE(detached, nullptr);
  // A canvas out of the page does not take the place.
  ASSERT_NE(detached->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7), nullptr);
  // The place is still free at this point, so the detached canvas was passed over for being out of
  // the page, not because stage already held it. That is why it is asked first.
  EXPECT_EQ(context->mainCanvas.get(), nullptr);
  ASSERT_NE(stage->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7), nullptr);
  EXPECT_EQ(context->mainCanvas.get(), stage);
  EXPECT_TRUE(stage->isMainCanvas);
  EXPECT_FALSE(detached->isMainCanvas);
  // Called while page and made still hold the two canvases, which go only when the test returns.
  HTMLCanvasElement::releaseAllRenderingContexts(*context);
  context->mainCanvas.reset();
}

// A page that sizes its canvas in the markup draws at that size.
TEST_F(CanvasElementTest, MarkupCanvasesTakeTheirWidthAndHeightAttributes) {
  struct Case {
    const char* attributes;
    int32_t width;
    int32_t height;
  };
  // Blanks and a plus sign in front are skipped, and reading stops at the first character that is
  // no digit: " +64px" gives 64 and "7.9" gives 7. Zero counts as a size. A missing, empty,
  // negative or non-numeric value, or one too large for 32 bits, gives the default of 300 for the
  // width or 150 for the height.
  const Case cases[] = {
      {"width=200 height=120", 200, 120},
      {"width=' +64px' height='0'", 64, 0},
      {"", 300, 150},
      {"width='-5' height='abc'", 300, 150},
      {"width='' height='99999999999'", 300, 150},
      {"width='7.9' height=' 12 '", 7, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A new page for each row, so that the id finds this row's canvas.
    ParseState page(nullptr, context);
    page.begin("http://127.0.0.1/index.html",
               std::string("<body><canvas id='stage' ") + c.attributes + "></canvas></body>");
    auto* stage = static_cast<HTMLCanvasElement*>(page.getElementById("stage"));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->width, c.width);
    EXPECT_EQ(stage->height, c.height);
  }

  // Here no setter is called once the page is parsed: the size was read before a context existed,
  // so getContext has to hand it to the new context, and to the view metrics as the canvas becomes
  // the main one.
  ParseState page(nullptr, context);
  page.begin("http://127.0.0.1/index.html", "<body><canvas id='stage' width=200 height=120></canvas></body>");
  auto* stage = static_cast<HTMLCanvasElement*>(page.getElementById("stage"));
  auto* gl = static_cast<WebGLRenderingContext*>(
      stage->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7));
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(gl->getWidth(), 200);
  EXPECT_EQ(gl->getHeight(), 120);
  ASSERT_TRUE(stage->isMainCanvas);
  EXPECT_EQ(context->viewMetrics.getCanvasWidth(), 200);
  EXPECT_EQ(context->viewMetrics.getCanvasHeight(), 120);
  HTMLCanvasElement::releaseAllRenderingContexts(*context);
  context->mainCanvas.reset();
}

}  // namespace
}  // namespace vorel
