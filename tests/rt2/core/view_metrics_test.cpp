// The view metrics: the view's geometry, the canvas and style box, and the
// derived canvas-to-view scale and offset.

#include "rt2/core/view_metrics.h"

#include <gtest/gtest.h>

namespace vorel {
namespace {

// The metrics are static and outlive a test, so each test starts from a reset.
class ViewMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override { ViewMetrics::reset(nullptr); }
};

TEST_F(ViewMetricsTest, ResetGivesTheDefaults) {
  // Moves the values away from their defaults first, so that the reset has something to undo,
  // including the dirty mark a new view size sets.
  ViewMetrics::setViewSize(100, 100, 2);
  ViewMetrics::setCanvasScaleFactor(0, 3, 4);
  ViewMetrics::reset(nullptr);
  EXPECT_EQ(ViewMetrics::getWindowWidth(), 0);
  EXPECT_EQ(ViewMetrics::getCanvasWidth(), 1);
  EXPECT_FLOAT_EQ(ViewMetrics::getDevicePixelRatio(), 1);
  EXPECT_FLOAT_EQ(ViewMetrics::getCanvasScaleX(), 1);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 1);
  EXPECT_FALSE(ViewMetrics::isDirty());
  EXPECT_FALSE(ViewMetrics::hasTransform());
}

// Pixels are points times scale, and fractions are cut: 414.5 points at scale 3 are 1243.5, so
// 1243 pixels, and the window width reads 414.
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
    ViewMetrics::setViewSize(c.w, c.h, c.scale);
    EXPECT_EQ(ViewMetrics::getPixelWidth(), c.pw);
    EXPECT_EQ(ViewMetrics::getPixelHeight(), c.ph);
    EXPECT_EQ(ViewMetrics::getWindowWidth(), c.ww);
    EXPECT_EQ(ViewMetrics::getWindowHeight(), c.wh);
    EXPECT_TRUE(ViewMetrics::isDirty());
  }
}

// The canvas's box on the view: the style size given, one side following
// the canvas's aspect, or the whole view; the scale maps the canvas's
// pixels onto it and the offset is its lower-left corner in GL's terms.
TEST_F(ViewMetricsTest, TheCanvasBoxComesFromTheStyleOrFillsTheView) {
  // Worked through for the placed row: 120x100 points at scale 2 are 240x200 pixels, so a 60x50
  // canvas is scaled by 4 both ways. The left offset is 40 * 2 = 80, and the bottom one is 600 -
  // (20 + 100) * 2 = 360. With only a width of 200, the height follows the 100x50 canvas and
  // becomes 100 points.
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
    // Without this, a style side set by one row would carry into the next.
    ViewMetrics::reset(nullptr);
    ViewMetrics::setViewSize(400, 300, 2);
    ViewMetrics::setCanvasWidth(c.canvasWidth);
    ViewMetrics::setCanvasHeight(c.canvasHeight);
    ViewMetrics::setStyleWidth(c.styleWidth);
    ViewMetrics::setStyleHeight(c.styleHeight);
    ViewMetrics::setStyleLeft(c.styleLeft);
    ViewMetrics::setStyleTop(c.styleTop);
    // The style width reads back without its sign. A side left at 0 still reads 0, even where the
    // box uses a size derived from the aspect.
    EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), c.styleWidth < 0 ? -c.styleWidth : c.styleWidth);
    EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), c.scaleX);
    EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleY(), c.scaleY);
    EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), c.offsetX);
    EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetY(), c.offsetY);
    // The box states the same placement in whole pixels: its corner is the offset, and its size is
    // the canvas size times the scale.
    ViewMetrics::PixelBox box = ViewMetrics::canvasPixelBox();
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

// Without a transform or style, only the scale reacts to the canvas: the view is 800 pixels wide,
// so a canvas of 800 gives 1 and one of 1600 gives 0.5.
TEST_F(ViewMetricsTest, TheCanvasSizeLeavesTheStyleAloneWithoutTransform) {
  ViewMetrics::setViewSize(400, 300, 2);
  ViewMetrics::setCanvasWidth(800);
  ViewMetrics::setCanvasHeight(600);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 0);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleHeight(), 0);
  // Stretched over the view whatever the canvas's size.
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 1);
  ViewMetrics::setCanvasWidth(1600);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 0.5f);
}

TEST_F(ViewMetricsTest, OffsetsComeFromStylePositionAndTranslation) {
  ViewMetrics::setViewSize(200, 100, 2);
  ViewMetrics::setStyleLeft(10);
  ViewMetrics::setStyleTop(5);
  ViewMetrics::setStyleWidth(100);
  ViewMetrics::setStyleHeight(50);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), 20);
  // GL's rows count from the bottom: 200 - (5 + 50) * 2.
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetY(), 90);
  ViewMetrics::setCanvasWidth(100);
  ViewMetrics::setCanvasHeight(50);
  // The transform scales by 2 and 3 and moves by 4 and 1. The style size now comes from the
  // canvas, 100 * 2 by 50 * 3, and replaces the 100x50 set above.
  ViewMetrics::setStyleTransform(2, 0, 0, 3, 4, 1);
  EXPECT_TRUE(ViewMetrics::hasTransform());
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 200);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleHeight(), 150);
  // The translation adds to the style position: 14 of 200 points across 400 pixels is 28.
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), (10 + 4) / 200.0f * 400);
  // The box's bottom edge lies at 156 points in a view of 100, so the offset is negative: 200 -
  // 312 = -112.
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetY(), 200 - (5 + 1 + 150) / 100.0f * 200);
  // With a transform the style size follows each canvas size change.
  ViewMetrics::setCanvasWidth(50);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 100);
}

// A quarter turn has no scale on its diagonal. It is not taken as a transform, and the style size
// and scale stay as they were.
TEST_F(ViewMetricsTest, ARotatedTransformChangesNoMetric) {
  ViewMetrics::setViewSize(200, 100, 1);
  ViewMetrics::setCanvasWidth(100);
  float before = ViewMetrics::getViewportScaleX();
  ViewMetrics::setStyleTransform(0, 1, -1, 0, 0, 0);
  EXPECT_FALSE(ViewMetrics::hasTransform());
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 0);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), before);
}

// The canvas scale factor is stored separately from the view's geometry; setting it after the
// fixture's reset leaves the metrics unmarked.
TEST_F(ViewMetricsTest, CanvasScaleFactorDoesNotMarkDirty) {
  ViewMetrics::setCanvasScaleFactor(9, 1.5f, 2.5f);
  EXPECT_FLOAT_EQ(ViewMetrics::getCanvasScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(ViewMetrics::getCanvasScaleY(), 2.5f);
  EXPECT_FALSE(ViewMetrics::isDirty());
}

// The view is still 0 wide here, so a scale or offset taken relative to it has no meaning. The
// results stay at 1 and 0, even with a canvas width and a left position set.
TEST_F(ViewMetricsTest, NoDivisionByZeroBeforeTheViewHasASize) {
  ViewMetrics::setCanvasWidth(100);
  ViewMetrics::setStyleLeft(10);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 1);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), 0);
}

}  // namespace
}  // namespace vorel
