// The view metrics: the view's geometry, the canvas and style box, and the
// derived canvas-to-view scale and offset.

#include "runtime/core/view_metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "runtime/core/async_tasks.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"

namespace vorel {
namespace {

// gtest builds a new fixture object for each test, so view starts out freshly constructed every
// time.
class ViewMetricsTest : public ::testing::Test {
 protected:
  ViewMetrics view;
};

TEST_F(ViewMetricsTest, ResetGivesTheDefaults) {
  // These calls move the values off their defaults first, so that the checks after reset() can
  // fail. The canvas goes back to a width of 1, not 0, which matters because the viewport scale
  // divides by the canvas size.
  view.setViewSize(100, 100, 2);
  view.setCanvasScaleFactor(0, 3, 4);
  view.setStyleTransform(2, 0, 0, 2, 0, 0);
  view.reset();
  EXPECT_EQ(view.getWindowWidth(), 0);
  EXPECT_EQ(view.getCanvasWidth(), 1);
  EXPECT_FLOAT_EQ(view.getDevicePixelRatio(), 1);
  EXPECT_FLOAT_EQ(view.getCanvasScaleX(), 1);
  EXPECT_FLOAT_EQ(view.getViewportScaleX(), 1);
  EXPECT_FALSE(view.isDirty());
  EXPECT_FALSE(view.hasTransform());
}

TEST_F(ViewMetricsTest, ViewSizeFromPointsAndScale) {
  struct Case {
    float w, h, scale;
    int32_t pw, ph, ww, wh;
  } cases[] = {
      {375, 667, 2, 750, 1334, 375, 667},
      {414.5f, 736, 3, 1243, 2208, 414, 736},
      {320, 480, 0, 320, 480, 320, 480},  // a nonsense scale counts as 1
  };
  for (const Case& c : cases) {
    view.setViewSize(c.w, c.h, c.scale);
    EXPECT_EQ(view.getPixelWidth(), c.pw);
    EXPECT_EQ(view.getPixelHeight(), c.ph);
    EXPECT_EQ(view.getWindowWidth(), c.ww);
    EXPECT_EQ(view.getWindowHeight(), c.wh);
    EXPECT_TRUE(view.isDirty());
  }
}

// The canvas's box on the view: the style size given, one side following
// the canvas's aspect, or the whole view; the scale maps the canvas's
// pixels onto it and the offset is its lower-left corner in GL's terms.
TEST_F(ViewMetricsTest, TheCanvasBoxComesFromTheStyleOrFillsTheView) {
  // Style values are in points, while offsets and the box are in pixels. In the placed row 120x100
  // points at scale 2 make a box of 240x200 pixels, so the canvas of 60x50 gets the scale 240 / 60
  // = 4. The left side is 40 * 2 = 80, and the bottom is 600 - (20 + 100) * 2 = 360. With only the
  // width of 200 given, the 100x50 canvas makes the height 200 * 50 / 100 = 100.
  struct Case {
    const char* name;
    int32_t canvasWidth, canvasHeight;
    float styleWidth, styleHeight, styleLeft, styleTop;
    float scaleX, scaleY, offsetX, offsetY;
    ViewMetrics::PixelBox box;
  } cases[] = {
      // View 400x300 points at scale 2: 800x600 pixels.
      {"no style: stretched over the view", 300, 150, 0, 0, 0, 0, 800.0f / 300, 600.0f / 150, 0, 0, {0, 0, 800, 600}},
      {"the view's own size", 400, 300, 0, 0, 0, 0, 2, 2, 0, 0, {0, 0, 800, 600}},
      {"both sides given", 100, 50, 200, 100, 0, 0, 4, 4, 0, 400, {0, 400, 400, 200}},
      {"the width only keeps the aspect", 100, 50, 200, 0, 0, 0, 4, 4, 0, 400, {0, 400, 400, 200}},
      {"the height only keeps the aspect", 100, 50, 0, 100, 0, 0, 4, 4, 0, 400, {0, 400, 400, 200}},
      {"placed: the offset counts from the bottom", 60, 50, 120, 100, 40, 20, 4, 4, 80, 360, {80, 360, 240, 200}},
      {"a negative width counts as its size", 100, 50, -200, 100, 0, 0, 4, 4, 0, 400, {0, 400, 400, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, so that no size or style of an earlier row is left behind.
    ViewMetrics metrics;
    metrics.setViewSize(400, 300, 2);
    metrics.setCanvasWidth(c.canvasWidth);
    metrics.setCanvasHeight(c.canvasHeight);
    metrics.setStyleWidth(c.styleWidth);
    metrics.setStyleHeight(c.styleHeight);
    metrics.setStyleLeft(c.styleLeft);
    metrics.setStyleTop(c.styleTop);
    // A negative width reads back as its size: -200 gives 200.
    EXPECT_FLOAT_EQ(metrics.getStyleWidth(), c.styleWidth < 0 ? -c.styleWidth : c.styleWidth);
    EXPECT_FLOAT_EQ(metrics.getViewportScaleX(), c.scaleX);
    EXPECT_FLOAT_EQ(metrics.getViewportScaleY(), c.scaleY);
    EXPECT_FLOAT_EQ(metrics.getViewportOffsetX(), c.offsetX);
    EXPECT_FLOAT_EQ(metrics.getViewportOffsetY(), c.offsetY);
    ViewMetrics::PixelBox box = metrics.canvasPixelBox();
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

TEST_F(ViewMetricsTest, TheCanvasSizeLeavesTheStyleAloneWithoutTransform) {
  view.setViewSize(400, 300, 2);
  view.setCanvasWidth(800);
  view.setCanvasHeight(600);
  EXPECT_FLOAT_EQ(view.getStyleWidth(), 0);
  EXPECT_FLOAT_EQ(view.getStyleHeight(), 0);
  // Stretched over the view whatever the canvas's size.
  EXPECT_FLOAT_EQ(view.getViewportScaleX(), 1);
  // The box stays 800 pixels wide, so twice as many canvas pixels halve the scale: 800 / 1600.
  view.setCanvasWidth(1600);
  EXPECT_FLOAT_EQ(view.getViewportScaleX(), 0.5f);
}

TEST_F(ViewMetricsTest, OffsetsComeFromStylePositionAndTranslation) {
  view.setViewSize(200, 100, 2);
  view.setStyleLeft(10);
  view.setStyleTop(5);
  view.setStyleWidth(100);
  view.setStyleHeight(50);
  EXPECT_FLOAT_EQ(view.getViewportOffsetX(), 20);
  // GL's rows count from the bottom: 200 - (5 + 50) * 2.
  EXPECT_FLOAT_EQ(view.getViewportOffsetY(), 90);
  view.setCanvasWidth(100);
  view.setCanvasHeight(50);
  // The factors 2 and 3 act on the canvas size, not on the style size set before: 100x50 becomes
  // 200x150 points. The last two values, 4 and 1, are added to the style's left and top.
  view.setStyleTransform(2, 0, 0, 3, 4, 1);
  EXPECT_TRUE(view.hasTransform());
  EXPECT_FLOAT_EQ(view.getStyleWidth(), 200);
  EXPECT_FLOAT_EQ(view.getStyleHeight(), 150);
  EXPECT_FLOAT_EQ(view.getViewportOffsetX(), (10 + 4) / 200.0f * 400);
  // The box is now taller than the view and reaches below it, so the offset is negative: 200 - 156
  // / 100 * 200 = -112.
  EXPECT_FLOAT_EQ(view.getViewportOffsetY(), 200 - (5 + 1 + 150) / 100.0f * 200);
  // With a transform the style size follows each canvas size change.
  view.setCanvasWidth(50);
  // The canvas width of 50 times the factor 2.
  EXPECT_FLOAT_EQ(view.getStyleWidth(), 100);
}

TEST_F(ViewMetricsTest, ARotatedTransformChangesNoMetric) {
  view.setViewSize(200, 100, 1);
  view.setCanvasWidth(100);
  float before = view.getViewportScaleX();
  // A quarter turn: both scale entries are 0, so taking it for a scaling would shrink the box to
  // nothing. The style width stays unset and the scale stays 200 / 100 = 2.
  view.setStyleTransform(0, 1, -1, 0, 0, 0);
  EXPECT_FALSE(view.hasTransform());
  EXPECT_FLOAT_EQ(view.getStyleWidth(), 0);
  EXPECT_FLOAT_EQ(view.getViewportScaleX(), before);
}

// A context with nothing assembled that records the refits its view asks
// for.
class RefitRecorder : public NativeContext {
 public:
  RefitRecorder() : NativeContext(RuntimeParts{}) {}
  // Overrides the call that a queued refit ends in, so refits holds one entry for each refit that
  // ran, in order.
  void fitViewToScreen(int32_t windowWidth, int32_t windowHeight) override {
    refits.emplace_back(windowWidth, windowHeight);
  }
  std::vector<std::pair<int32_t, int32_t>> refits;
};

TEST_F(ViewMetricsTest, ARotatedTransformAsksItsOwnContextToRefitFromTheQueue) {
  RefitRecorder kept;
  auto replaced = std::make_unique<RefitRecorder>();
  // The refit request goes through the context's own task system, so each recorder needs one
  // before its transform is set.
  kept.asyncTasks = std::make_unique<AsyncTaskSystem>(&kept);
  replaced->asyncTasks = std::make_unique<AsyncTaskSystem>(replaced.get());
  kept.viewMetrics.setViewSize(200, 100, 1);
  replaced->viewMetrics.setViewSize(300, 150, 1);
  // The context that is about to go asks first, so its request would be run ahead of the other one
  // if the two ever shared a queue.
  replaced->viewMetrics.setStyleTransform(0, 1, -1, 0, 0, 0);
  kept.viewMetrics.setStyleTransform(0, -1, 1, 0, 0, 0);
  EXPECT_TRUE(kept.refits.empty());  // not from inside the script's call
  // A reload deletes a context before the queue runs: its refit goes with it.
  replaced.reset();
  kept.asyncTasks->drainMainThreadQueue();
  // The two views differ in size, so the entry tells whose refit ran: exactly one, with the size
  // of kept, and none with 300x150.
  EXPECT_EQ(kept.refits, (std::vector<std::pair<int32_t, int32_t>>{{200, 100}}));
}

TEST_F(ViewMetricsTest, EachContextKeepsTheGeometryOfItsOwnView) {
  // Both contexts are alive at once. The second never sets a canvas width and must still read the
  // default of 1 after the first was given 640.
  RefitRecorder first, second;
  first.viewMetrics.setViewSize(320, 480, 2);
  first.viewMetrics.setCanvasWidth(640);
  second.viewMetrics.setViewSize(100, 50, 1);
  EXPECT_EQ(first.viewMetrics.getPixelWidth(), 640);
  EXPECT_EQ(first.viewMetrics.getCanvasWidth(), 640);
  EXPECT_EQ(second.viewMetrics.getPixelWidth(), 100);
  EXPECT_EQ(second.viewMetrics.getCanvasWidth(), 1);
  EXPECT_EQ(first.viewMetrics.owner(), &first);
  EXPECT_EQ(second.viewMetrics.owner(), &second);
}

TEST_F(ViewMetricsTest, CanvasScaleFactorDoesNotMarkDirty) {
  // The second and third values are what the two getters return. The view is fresh, so the dirty
  // flag could only come from this call.
  view.setCanvasScaleFactor(9, 1.5f, 2.5f);
  EXPECT_FLOAT_EQ(view.getCanvasScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(view.getCanvasScaleY(), 2.5f);
  EXPECT_FALSE(view.isDirty());
}

TEST_F(ViewMetricsTest, NoDivisionByZeroBeforeTheViewHasASize) {
  // No view size was set, so the window is 0 wide. The offset divides by that width, and the
  // metrics must fall back to a scale of 1 and an offset of 0 instead of infinity or NaN.
  view.setCanvasWidth(100);
  view.setStyleLeft(10);
  EXPECT_FLOAT_EQ(view.getViewportScaleX(), 1);
  EXPECT_FLOAT_EQ(view.getViewportOffsetX(), 0);
}

}  // namespace
}  // namespace vorel
