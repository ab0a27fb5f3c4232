// The headless GL view: colour storage of the view's pixel size, presented
// frames read back top row first, PNG output, and its event queue.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>

#include "platform/device/device.h"
#include "platform/gl/platform_gl_context.h"
#include "platform/ui/gl_view.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

struct ViewFixture {
  explicit ViewFixture(GLViewOptions options) : view(GLView::createHeadless(options)) {
    PlatformGLContext::setCurrentContext(&context);
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    stored = context.renderbufferStorage(GL_RENDERBUFFER, view.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  }
  ~ViewFixture() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    PlatformGLContext::setCurrentContext(nullptr);
  }
  // Blue everywhere, red in the top rows (GL's y runs upwards).
  void drawRedTop(int rows) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, view->pixelHeight() - rows, view->pixelWidth(), rows);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  bool present() {
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    return context.presentRenderbuffer(GL_RENDERBUFFER);
  }
  PlatformGLContext context;
  std::unique_ptr<GLView> view;
  GLuint fbo = 0, color = 0;
  bool stored = false;
};

TEST(GLViewTest, StorageFollowsPointsTimesScale) {
  GLViewOptions options;
  options.width = 20;
  options.height = 10;
  options.scale = 2.0f;
  ViewFixture f(options);
  ASSERT_TRUE(f.stored);
  EXPECT_TRUE(f.view->isHeadless());
  EXPECT_EQ(f.view->pixelWidth(), 40);
  EXPECT_EQ(f.view->pixelHeight(), 20);
  GLint w = 0, h = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST(GLViewTest, StorageBeyondWhatGLOffersIsRefused) {
  GLViewOptions options;
  options.width = 100000;
  options.height = 2;
  ViewFixture f(options);
  EXPECT_FALSE(f.stored);
  glGetError();
  // Nothing to present from a renderbuffer without storage.
  EXPECT_FALSE(f.present());
  EXPECT_FALSE(f.view->presentedFrame(nullptr));
}

TEST(GLViewTest, PresentedFrameIsReadBackTopRowFirst) {
  GLViewOptions options;
  options.width = 16;
  options.height = 8;
  ViewFixture f(options);
  ASSERT_TRUE(f.stored);
  RgbaImage frame;
  EXPECT_FALSE(f.view->presentedFrame(&frame));
  f.drawRedTop(2);
  ASSERT_TRUE(f.present());
  ASSERT_TRUE(f.view->presentedFrame(&frame));
  EXPECT_EQ(f.view->presentCount(), 1u);
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 8);
  EXPECT_EQ(frame.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(frame.pixel(15, 1), 0xFF0000FFu);
  EXPECT_EQ(frame.pixel(0, 2), 0x0000FFFFu);
  EXPECT_EQ(frame.pixel(15, 7), 0x0000FFFFu);
  EXPECT_EQ(frame.pixel(16, 0), 0u);
  // The present leaves the caller's framebuffer bound.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), f.fbo);
}

TEST(GLViewTest, FramesAreNotKeptWhenSwitchedOff) {
  GLViewOptions options;
  options.width = 4;
  options.height = 4;
  ViewFixture f(options);
  f.view->setKeepPresentedFrames(false);
  f.drawRedTop(1);
  ASSERT_TRUE(f.present());
  EXPECT_EQ(f.view->presentCount(), 1u);
  EXPECT_FALSE(f.view->presentedFrame(nullptr));
}

TEST(GLViewTest, WritesThePresentedFrameAsPng) {
  GLViewOptions options;
  options.width = 12;
  options.height = 6;
  ViewFixture f(options);
  f.drawRedTop(3);
  ASSERT_TRUE(f.present());
  RgbaImage frame;
  ASSERT_TRUE(f.view->presentedFrame(&frame));
  test::TempDir dir;
  std::string path = dir.file("frame.png");
  std::string error;
  ASSERT_TRUE(writePng(path, frame, &error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(pixels[0], 255);                  // top-left red
  EXPECT_EQ(pixels[(5 * 12 + 11) * 4 + 2], 255);  // bottom-right blue
  stbi_image_free(pixels);
}

TEST(GLViewTest, WritePngRejectsEmptyImagesAndBadPaths) {
  std::string error;
  EXPECT_FALSE(writePng("/tmp/never.png", RgbaImage(), &error));
  EXPECT_FALSE(error.empty());
  RgbaImage tiny;
  tiny.width = 1;
  tiny.height = 1;
  tiny.pixels = {1, 2, 3, 4};
  error.clear();
  EXPECT_FALSE(writePng("/nonexistent-folder/x/y.png", tiny, &error));
  EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos);
  RgbaImage truncated = tiny;
  truncated.width = 2;
  EXPECT_FALSE(writePng("/tmp/never.png", truncated, &error));
}

TEST(GLViewTest, SizeChangesQueueOneResizedEvent) {
  GLViewOptions options;
  options.width = 10;
  options.height = 10;
  auto view = GLView::createHeadless(options);
  ViewEvent event;
  EXPECT_FALSE(view->nextEvent(&event));
  view->setSize(10, 10);  // unchanged
  view->setSize(0, 5);    // invalid
  view->setSize(-3, 5);
  EXPECT_FALSE(view->nextEvent(&event));
  view->setSize(30, 20);
  ASSERT_TRUE(view->nextEvent(&event));
  EXPECT_EQ(event.type, ViewEventType::Resized);
  EXPECT_EQ(event.width, 30);
  EXPECT_EQ(event.height, 20);
  EXPECT_EQ(view->width(), 30);
  EXPECT_FALSE(view->nextEvent(&event));
}

// A view reports its screen and the orientation of its sides into the
// device it is given, and only that one.
TEST(GLViewTest, ScreenAndOrientationGoToTheViewsDevice) {
  auto device = std::make_shared<device::Device>();
  auto other = std::make_shared<device::Device>();
  other->setOrientation(device::InterfaceOrientation::LandscapeLeft);
  GLViewOptions options;
  options.width = 30;
  options.height = 20;
  options.scale = 2.0f;
  options.device = device;
  auto view = GLView::createHeadless(options);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(device->screen().width, 30.0f);
  EXPECT_EQ(device->screen().height, 20.0f);
  EXPECT_EQ(device->screen().scale, 2.0f);
  EXPECT_EQ(device->orientation(), device::InterfaceOrientation::LandscapeRight);
  view->setSize(20, 40);
  EXPECT_EQ(device->orientation(), device::InterfaceOrientation::Portrait);
  EXPECT_EQ(other->orientation(), device::InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(other->screen().width, 0.0f);
}

TEST(GLViewTest, PostedEventsComeOutInOrder) {
  auto view = GLView::createHeadless(GLViewOptions());
  ViewEvent began;
  began.type = ViewEventType::TouchesBegan;
  began.touches.push_back(ViewTouch{7, 1.5f, 2.5f, 0.25});
  ViewEvent quit;
  quit.type = ViewEventType::Quit;
  view->postEvent(began);
  view->postEvent(quit);
  view->pollEvents();
  ViewEvent out;
  ASSERT_TRUE(view->nextEvent(&out));
  EXPECT_EQ(out.type, ViewEventType::TouchesBegan);
  ASSERT_EQ(out.touches.size(), 1u);
  EXPECT_EQ(out.touches[0].key, 7u);
  EXPECT_FLOAT_EQ(out.touches[0].y, 2.5f);
  ASSERT_TRUE(view->nextEvent(&out));
  EXPECT_EQ(out.type, ViewEventType::Quit);
  EXPECT_DOUBLE_EQ(view->refreshInterval(), 1.0 / 60.0);
  EXPECT_FALSE(view->presentWaitsForRefresh());
}

}  // namespace
}  // namespace vorel
