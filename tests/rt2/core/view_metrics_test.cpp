// The view metrics: the view's geometry, the canvas and style box, and the
// derived canvas-to-view scale and offset.

#include "rt2/core/view_metrics.h"

#include <gtest/gtest.h>

namespace vorel {
namespace {

class ViewMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override { ViewMetrics::reset(nullptr); }
};

TEST_F(ViewMetricsTest, ResetGivesTheDefaults) {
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

TEST_F(ViewMetricsTest, StyleSizeFollowsTheCanvasOnceWithoutTransform) {
  ViewMetrics::setViewSize(400, 300, 2);
  ViewMetrics::setCanvasWidth(800);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 800);
  ViewMetrics::setCanvasWidth(1600);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 800);
  ViewMetrics::setCanvasHeight(600);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleHeight(), 600);
  ViewMetrics::setStyleWidth(-320);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 320);
  // scale x = pixels / canvas * style / window = 800 / 1600 * 320 / 400
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 0.4f);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleY(), 600.0f / 600 * 600 / 300);
}

TEST_F(ViewMetricsTest, OffsetsComeFromStylePositionAndTranslation) {
  ViewMetrics::setViewSize(200, 100, 2);
  ViewMetrics::setStyleLeft(10);
  ViewMetrics::setStyleTop(5);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), 20);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetY(), 10);
  ViewMetrics::setCanvasWidth(100);
  ViewMetrics::setCanvasHeight(50);
  ViewMetrics::setStyleTransform(2, 0, 0, 3, 4, 1);
  EXPECT_TRUE(ViewMetrics::hasTransform());
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 200);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleHeight(), 150);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), (10 + 4) / 200.0f * 400);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetY(), (5 + 1) / 100.0f * 200);
  // With a transform the style size follows each canvas size change.
  ViewMetrics::setCanvasWidth(50);
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 100);
}

TEST_F(ViewMetricsTest, ARotatedTransformChangesNoMetric) {
  ViewMetrics::setViewSize(200, 100, 1);
  ViewMetrics::setCanvasWidth(100);
  float before = ViewMetrics::getViewportScaleX();
  ViewMetrics::setStyleTransform(0, 1, -1, 0, 0, 0);
  EXPECT_FALSE(ViewMetrics::hasTransform());
  EXPECT_FLOAT_EQ(ViewMetrics::getStyleWidth(), 100);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), before);
}

TEST_F(ViewMetricsTest, CanvasScaleFactorDoesNotMarkDirty) {
  ViewMetrics::setCanvasScaleFactor(9, 1.5f, 2.5f);
  EXPECT_FLOAT_EQ(ViewMetrics::getCanvasScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(ViewMetrics::getCanvasScaleY(), 2.5f);
  EXPECT_FALSE(ViewMetrics::isDirty());
}

TEST_F(ViewMetricsTest, NoDivisionByZeroBeforeTheViewHasASize) {
  ViewMetrics::setCanvasWidth(100);
  ViewMetrics::setStyleLeft(10);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportScaleX(), 1);
  EXPECT_FLOAT_EQ(ViewMetrics::getViewportOffsetX(), 0);
}

}  // namespace
}  // namespace vorel
