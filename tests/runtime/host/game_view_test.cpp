// The runtime side of the GL view: view touches reach the touch system in
// points, size changes reach the view metrics only when both sides change,
// and layout gives the main context a complete framebuffer of the view.

#include "runtime/host/game_view.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/game_overlays.h"
#include "runtime/core/native_context.h"
#include "runtime/core/touch_system.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

struct Seen {
  int32_t type;
  int64_t id;
  float x, y;
};

ViewEvent touchEvent(ViewEventType type, uint64_t key, float x, float y, double time = 0) {
  ViewEvent event;
  event.type = type;
  event.touches.push_back(ViewTouch{key, x, y, time});
  return event;
}

TEST(GameViewTest, ViewTouchesReachTheTouchSystemInPoints) {
  GLViewOptions options;
  options.width = 200;
  options.height = 100;
  options.scale = 2;
  auto platform = GLView::createHeadless(options);
  NativeContext context{test::assembledRuntime()};
  context.viewMetrics.setViewSize(200, 100, 2);
  std::vector<Seen> seen;
  auto record = [&seen](int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys) {
    for (int32_t i = 0; i < count; ++i) seen.push_back(Seen{type, ids[i], xs[i], ys[i]});
  };
  context.touch = std::make_unique<TouchSystem>(context.viewMetrics, record);
  context.touch->reset();
  GameOverlays overlays;  // nothing over the game
  GameView view(platform.get(), overlays);
  EXPECT_FALSE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesBegan, 1, 10, 10)));  // no context yet
  view.setCtx(&context);

  EXPECT_TRUE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesBegan, 77, 100, 60, 1.0)));
  EXPECT_TRUE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesMoved, 77, 120, 60, 1.1)));
  EXPECT_TRUE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesEnded, 77, 120, 60, 1.2)));
  EXPECT_TRUE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesBegan, 78, 0, 0)));
  EXPECT_TRUE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesCancelled, 78, 4, 4)));
  ViewEvent resized;
  resized.type = ViewEventType::Resized;
  EXPECT_FALSE(view.handleTouchEvent(resized));

  ASSERT_EQ(seen.size(), 5u);  // start, move, end, start, cancel (the drag is no tap)
  EXPECT_EQ(seen[0].type, kTouchStart);
  EXPECT_FLOAT_EQ(seen[0].x, 50);
  EXPECT_FLOAT_EQ(seen[0].y, 30);
  EXPECT_EQ(seen[1].type, kTouchMove);
  EXPECT_FLOAT_EQ(seen[1].x, 60);
  EXPECT_EQ(seen[2].type, kTouchEnd);
  EXPECT_EQ(seen[3].id, 0);  // the freed id is taken again
  EXPECT_EQ(seen[4].type, kTouchCancel);
  EXPECT_FLOAT_EQ(seen[4].x, 2);

  view.destroy();
  EXPECT_FALSE(view.isAvailable());
  EXPECT_FALSE(view.handleTouchEvent(touchEvent(ViewEventType::TouchesBegan, 1, 10, 10)));
}

TEST(GameViewTest, MetricsFollowAnyChangeOfAWholeSide) {
  GLViewOptions options;
  options.width = 320;
  options.height = 480;
  options.scale = 2;
  auto platform = GLView::createHeadless(options);
  NativeContext context{test::assembledRuntime()};
  ViewMetrics& metrics = context.viewMetrics;
  metrics.setViewSize(320, 480, 2);
  GameOverlays overlays;  // nothing over the game
  GameView view(platform.get(), overlays);
  EXPECT_EQ(view.getWidth(), 640);
  view.setFrame(320, 400);  // no context: only the frame
  EXPECT_EQ(view.getHeight(), 800);
  EXPECT_EQ(metrics.getWindowHeight(), 480);
  view.setCtx(&context);
  view.setFrame(320.5f, 300);  // a window dragged shorter: only the height changed
  EXPECT_EQ(metrics.getWindowWidth(), 320);
  EXPECT_EQ(metrics.getWindowHeight(), 300);
  EXPECT_EQ(metrics.getPixelHeight(), 600);
  metrics.setWindowSize(1, 1);
  view.setFrame(320.9f, 300.2f);  // no whole side changed: nothing to tell
  EXPECT_EQ(metrics.getWindowWidth(), 1);
  view.setFrame(480, 320);  // a rotation
  EXPECT_EQ(metrics.getWindowWidth(), 480);
  EXPECT_EQ(metrics.getWindowHeight(), 320);
  EXPECT_EQ(metrics.getPixelWidth(), 960);
  EXPECT_FLOAT_EQ(metrics.getDevicePixelRatio(), 2);
}

TEST(GameViewTest, LayoutGivesTheMainContextAFramebufferOfTheView) {
  GLViewOptions options;
  options.width = 30;
  options.height = 20;
  options.scale = 2;
  auto platform = GLView::createHeadless(options);
  NativeContext context{test::assembledRuntime()};
  GameOverlays overlays;  // nothing over the game
  GameView view(platform.get(), overlays);
  EXPECT_FALSE(view.layoutSubviews());  // no context
  view.setCtx(&context);
  EXPECT_FALSE(view.layoutSubviews());  // no GL context
  context.glContext = ownLayer<GLContext>(new MainGLContext(context.viewMetrics));
  ASSERT_TRUE(view.layoutSubviews());
  GLint width = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  EXPECT_EQ(width, 60);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  view.destroy();
  EXPECT_FALSE(view.layoutSubviews());
}

}  // namespace
}  // namespace vorel
