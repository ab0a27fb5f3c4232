// The main canvas as engines make it: sized before it joins the document.
// Its size must reach the view metrics when it becomes the main canvas, or
// the screen mapping scales its drawing wrongly.

#include <gtest/gtest.h>

#include "runtime/dom/html_canvas_element.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"

namespace vorel {
namespace {

using MainCanvasSizeTest = test::WebGLTest;

TEST_F(MainCanvasSizeTest, SizeGivenBeforeJoiningTheDocumentReachesTheViewMetrics) {
  struct Case {
    int width, height;
    float scaleX, scaleY;  // the screen mapping: a kSize view over the canvas
  };
  const Case cases[] = {{16, 8, 2.0f, 4.0f}, {32, 32, 1.0f, 1.0f}, {64, 16, 0.5f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    setViewScale(1);
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(context));
    canvas->setWidth(c.width);
    canvas->setHeight(c.height);
    ASSERT_FALSE(canvas->isMainCanvas);
    canvas->addToDocument();
    ASSERT_TRUE(canvas->isMainCanvas);
    EXPECT_EQ(context->viewMetrics.getCanvasWidth(), c.width);
    EXPECT_EQ(context->viewMetrics.getCanvasHeight(), c.height);
    EXPECT_FLOAT_EQ(context->viewMetrics.getViewportScaleX(), c.scaleX);
    EXPECT_FLOAT_EQ(context->viewMetrics.getViewportScaleY(), c.scaleY);
    context->mainCanvas.reset();
  }
}

}  // namespace
}  // namespace vorel
