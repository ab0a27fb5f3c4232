// Framebuffer names are each platform context's own in GL ES: a WebGL
// context with a GL context of its own hands out the same numbers as the
// main context, so letting go of one of its framebuffers must not touch the
// main context's. Mesa numbers framebuffers across the share group, so
// there the numbers never meet; every glDeleteFramebuffers of the test
// binary is recorded with the EGL context it ran in, which shows where a
// delete went on any driver.

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/gl/platform_gl_context.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/assembled_runtime.h"

using namespace vorel;
using vorel::test::WebGLTest;

namespace vorel::test {

struct FramebufferDelete {
  EGLContext context;
  GLuint name;
};

std::vector<FramebufferDelete>& framebufferDeletes() {
  static std::vector<FramebufferDelete> deletes;
  return deletes;
}

}  // namespace vorel::test

// Takes the place of the driver's entry point in this binary and forwards
// to it.
extern "C" GL_APICALL void GL_APIENTRY glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  using Delete = void(GL_APIENTRY*)(GLsizei, const GLuint*);
  static const auto driver = reinterpret_cast<Delete>(dlsym(RTLD_NEXT, "glDeleteFramebuffers"));
  for (GLsizei i = 0; framebuffers && i < n; ++i)
    vorel::test::framebufferDeletes().push_back({eglGetCurrentContext(), framebuffers[i]});
  driver(n, framebuffers);
}

namespace {

// The EGL contexts in which `name` was deleted, in order.
std::vector<EGLContext> deletesOf(GLuint name) {
  std::vector<EGLContext> where;
  for (const auto& d : vorel::test::framebufferDeletes())
    if (d.name == name) where.push_back(d.context);
  return where;
}

enum class OwnFramebufferEnd {
  kCollectedWhileMainIsCurrent,
  kCollectedAfterItsContextIsGone,
  kDeletedThroughTheMainCanvas,
};

}  // namespace

TEST_F(WebGLTest, AnOwnContextsFramebufferGoesWithoutTheMainCanvasFramebufferOfTheSameName) {
  struct Case {
    const char* what;
    OwnFramebufferEnd end;
  };
  const Case cases[] = {
      {"collected while the main context is current", OwnFramebufferEnd::kCollectedWhileMainIsCurrent},
      {"collected after its WebGL context is gone", OwnFramebufferEnd::kCollectedAfterItsContextIsGone},
      {"deleted through the main canvas's context", OwnFramebufferEnd::kDeletedThroughTheMainCanvas},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The engine's probe takes the main context; the game's canvas gets one
    // of its own.
    WebGLRenderingContext* probe = makeContext();
    ASSERT_TRUE(probe->isDirect());
    auto* canvas = new HTMLCanvasElement(context);
    canvas->setWidth(kSize);
    canvas->setHeight(kSize);
    auto* own = static_cast<WebGLRenderingContext*>(
        canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, 7));
    ASSERT_NE(own, nullptr);
    own->retain();
    own->makeCurrent();
    ASSERT_FALSE(own->isDirect());
    WebGLFramebuffer* ownFb = own->createFramebuffer();
    own->bindFramebuffer(GL_FRAMEBUFFER, ownFb);
    own->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    const uint32_t number = ownFb->name;
    ASSERT_NE(number, 0u);

    const EGLContext ownEgl = own->getGLContext()->getPlatformContext()->eglContext();
    ASSERT_NE(ownEgl, EGL_NO_CONTEXT);

    // The main canvas renders into a framebuffer of the same number where
    // the driver numbers each context's framebuffers apart.
    std::vector<WebGLFramebuffer*> others;
    WebGLFramebuffer* target = nullptr;
    for (int i = 0; i < 16 && !target; ++i) {
      WebGLFramebuffer* fb = probe->createFramebuffer();
      if (fb->name == number || i == 15) target = fb;
      else others.push_back(fb);
    }
    WebGLTexture* colour = probe->createTexture();
    probe->bindTexture(GL_TEXTURE_2D, colour);
    probe->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    probe->bindFramebuffer(GL_FRAMEBUFFER, target);
    probe->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    probe->bindFramebuffer(GL_FRAMEBUFFER, nullptr);

    vorel::test::framebufferDeletes().clear();
    std::vector<EGLContext> expectedDeletes;
    switch (c.end) {
      case OwnFramebufferEnd::kCollectedWhileMainIsCurrent:
        main->makeCurrent();
        ownFb->release();
        EXPECT_EQ(GLContext::current(), main);
        expectedDeletes = {ownEgl};  // where it lived
        break;
      case OwnFramebufferEnd::kCollectedAfterItsContextIsGone:
        // The canvas and the script let go of the context first.
        own->release();
        own = nullptr;
        canvas->release();
        canvas = nullptr;
        main->makeCurrent();
        vorel::test::framebufferDeletes().clear();
        ownFb->release();
        EXPECT_EQ(GLContext::current(), main);
        break;  // its name went with its context: nothing to delete
      case OwnFramebufferEnd::kDeletedThroughTheMainCanvas:
        probe->deleteFramebuffer(ownFb);
        EXPECT_EQ(probe->getError(), GLenum(GL_INVALID_OPERATION));
        probe->bindFramebuffer(GL_FRAMEBUFFER, ownFb);
        EXPECT_EQ(probe->getError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_FALSE(probe->isFramebuffer(ownFb));
        EXPECT_TRUE(deletesOf(number).empty());
        main->makeCurrent();
        ownFb->release();
        expectedDeletes = {ownEgl};
        break;
    }
    EXPECT_EQ(deletesOf(number), expectedDeletes);

    // The main canvas's framebuffer still is one, and still draws.
    main->makeCurrent();
    EXPECT_TRUE(glIsFramebuffer(target->name));
    probe->bindFramebuffer(GL_FRAMEBUFFER, target);
    EXPECT_EQ(probe->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    probe->viewport(0, 0, kSize, kSize);
    probe->clearColor(0, 1, 0, 1);
    probe->clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(probe->getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(readTexture(colour->name, 1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
    probe->bindFramebuffer(GL_FRAMEBUFFER, nullptr);

    for (WebGLFramebuffer* fb : others) fb->release();
    target->release();
    colour->release();
    if (own) own->release();
    if (canvas) canvas->release();
    probe->release();
  }
}
