// Handing the thread from one context of a share group to the next: what
// the outgoing context drew into a shared texture is what the incoming
// context reads, without the thread waiting for the driver.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gl/context_handover.h"
#include "platform/gl/platform_gl_context.h"

namespace vorel {
namespace {

constexpr int kSize = 256;

// A framebuffer of the current context with `texture` as its colour.
GLuint framebufferOn(GLuint texture) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return fbo;
}

TEST(ContextHandoverTest, TheNextContextReadsWhatTheLastOneDrew) {
  PlatformGLContext root;
  PlatformGLContext child(kGLRenderingAPIOpenGLES2, root.sharegroup());
  ASSERT_TRUE(child.isValid());
  ContextHandover handover;
  EXPECT_TRUE(handover.usesFences());

  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&child));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint childFbo = framebufferOn(texture);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&root));
  GLuint rootFbo = framebufferOn(texture);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

  // Several rounds, each ending on another colour, so a read that saw an
  // earlier round's pixels shows.
  const uint8_t colours[][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (const auto& c : colours) {
    ASSERT_TRUE(PlatformGLContext::setCurrentContext(&child));
    glBindFramebuffer(GL_FRAMEBUFFER, childFbo);
    glViewport(0, 0, kSize, kSize);
    for (int i = 0; i < 32; ++i) {
      glClearColor(i / 31.0f, 0.5f, 1 - i / 31.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    handover.leave();

    ASSERT_TRUE(PlatformGLContext::setCurrentContext(&root));
    handover.enter();
    glBindFramebuffer(GL_FRAMEBUFFER, rootFbo);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t wrong = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) {
      if (pixels[p] != c[0] || pixels[p + 1] != c[1] || pixels[p + 2] != c[2] || pixels[p + 3] != c[3]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
  glDeleteFramebuffers(1, &rootFbo);
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&child));
  glDeleteFramebuffers(1, &childFbo);
  glDeleteTextures(1, &texture);
  PlatformGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace vorel
