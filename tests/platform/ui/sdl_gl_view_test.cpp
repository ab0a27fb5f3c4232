// The SDL window back end, on SDL's offscreen video driver (CTest sets
// SDL_VIDEODRIVER=offscreen): presenting leaves the runtime's context and
// bindings intact, and SDL's mouse, finger, window and quit events become
// the view's events.

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gl/platform_gl_context.h"
#include "platform/ui/gl_view.h"

namespace vorel {
namespace {

std::unique_ptr<GLView> openWindow(int32_t w, int32_t h, bool transparent = false) {
  GLViewOptions options;
  options.width = w;
  options.height = h;
  options.vsync = false;
  options.transparent = transparent;
  std::string error;
  auto view = GLView::createWindow(options, &error);
  EXPECT_NE(view, nullptr) << error;
  return view;
}

// A framebuffer of the context whose colour is the view's renderbuffer,
// as the runtime draws into it; bound while it lives.
struct ViewFramebuffer {
  ViewFramebuffer(PlatformGLContext& context, GLView* view) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    ok = context.renderbufferStorage(GL_RENDERBUFFER, view);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  }
  ~ViewFramebuffer() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
  }
  GLuint fbo = 0, color = 0;
  bool ok = false;
};

TEST(SdlGLViewTest, PresentingKeepsTheRuntimeContextAndItsBindings) {
  auto view = openWindow(64, 32);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isHeadless());
  EXPECT_GT(view->refreshInterval(), 0);
  PlatformGLContext context;
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&context));
  {
    ViewFramebuffer target(context, view.get());
    ASSERT_TRUE(target.ok);
    GLuint fbo = target.fbo, color = target.color;
    view->setKeepPresentedFrames(true);
    for (int frame = 0; frame < 3; ++frame) {
      glClearColor(frame == 2 ? 1.0f : 0.0f, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER)) << frame;
      // The window's own context came and went: ours is current again with
      // its framebuffer still bound.
      EXPECT_EQ(PlatformGLContext::currentContext(), &context);
      EXPECT_EQ(eglGetCurrentContext(), context.eglContext());
      GLint bound = 0;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), fbo) << frame;
    }
    RgbaImage frame;
    ASSERT_TRUE(view->presentedFrame(&frame));
    EXPECT_EQ(frame.pixel(0, 0), 0xFF00FFFFu);
    EXPECT_EQ(view->presentCount(), 3u);
  }
  PlatformGLContext::setCurrentContext(nullptr);
}

// A frame with nothing drawn (alpha 0) shows black in an opaque window and
// keeps its alpha 0 in a transparent one.
TEST(SdlGLViewTest, OnlyATransparentWindowKeepsTheFramesAlpha) {
  struct Case {
    bool transparent;
    uint32_t shown;
  } cases[] = {{false, 0x000000FFu}, {true, 0x00000000u}};
  for (const Case& c : cases) {
    auto view = openWindow(16, 16, c.transparent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isTransparent(), c.transparent);
    view->setKeepPresentedFrames(true);
    PlatformGLContext context;
    ASSERT_TRUE(PlatformGLContext::setCurrentContext(&context));
    {
      ViewFramebuffer target(context, view.get());
      ASSERT_TRUE(target.ok);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
      uint32_t shown = 0;
      ASSERT_TRUE(view->shownCornerPixel(&shown));
      EXPECT_EQ(shown, c.shown) << "transparent " << c.transparent << std::hex << " shown " << shown;
    }
    PlatformGLContext::setCurrentContext(nullptr);
  }
}

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event mouseButton(Uint32 type, Uint32 which, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = 1500;
  return e;
}

SDL_Event mouseMotion(Uint32 which, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

TEST(SdlGLViewTest, PlatformEventsBecomeViewEvents) {
  auto view = openWindow(64, 32);
  ASSERT_NE(view, nullptr);
  view->pollEvents();
  ViewEvent event;
  while (view->nextEvent(&event)) {
  }
  push(mouseMotion(0, 1, 1));  // no button held: nothing
  push(mouseButton(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_RIGHT, 3, 3));  // not the left button
  push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, SDL_BUTTON_LEFT, 3, 3));  // a finger's echo
  push(mouseButton(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_LEFT, 10, 5));
  push(mouseMotion(0, 12, 6));
  push(mouseButton(SDL_MOUSEBUTTONUP, 0, SDL_BUTTON_LEFT, 12, 6));
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 7;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  push(finger);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  view->pollEvents();

  // Mouse positions are points (times the content scale); finger
  // positions are fractions of the window's pixels.
  float scale = view->contentScaleFactor();
  struct Expected {
    ViewEventType type;
    float x, y;
    bool mouse;
  } expected[] = {
      {ViewEventType::TouchesBegan, 10 * scale, 5 * scale, true},
      {ViewEventType::TouchesMoved, 12 * scale, 6 * scale, true},
      {ViewEventType::TouchesEnded, 12 * scale, 6 * scale, true},
      {ViewEventType::TouchesBegan, 0.5f * view->pixelWidth(), 0.25f * view->pixelHeight(), false},
  };
  uint64_t mouseKey = 0;
  for (const Expected& e : expected) {
    ASSERT_TRUE(view->nextEvent(&event));
    EXPECT_EQ(event.type, e.type);
    ASSERT_EQ(event.touches.size(), 1u);
    EXPECT_FLOAT_EQ(event.touches[0].x, e.x);
    EXPECT_FLOAT_EQ(event.touches[0].y, e.y);
    EXPECT_EQ(event.touches[0].mouse, e.mouse);
    if (e.mouse && mouseKey == 0) mouseKey = event.touches[0].key;
    if (e.mouse) {
      EXPECT_EQ(event.touches[0].key, mouseKey);
    }
  }
  EXPECT_EQ(event.touches[0].key, 7u);  // the finger keeps its own id
  EXPECT_NE(mouseKey, 7u);
  ASSERT_TRUE(view->nextEvent(&event));
  EXPECT_EQ(event.type, ViewEventType::Quit);
}

TEST(SdlGLViewTest, NoVideoDriverMeansNoWindowAndAReason) {
  const char* old = getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::string error;
  auto view = GLView::createWindow(GLViewOptions(), &error);
  EXPECT_EQ(view, nullptr);
  EXPECT_NE(error.find("SDL"), std::string::npos) << error;
  if (old)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace vorel
