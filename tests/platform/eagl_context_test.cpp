// The platform GL context over surfaceless EGL: current-context handling,
// share groups and renderbuffer storage from a drawable.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include "platform/gl/eagl_context.h"
#include "platform/gl/egl_display.h"
#include "platform/gl/headless_gl.h"

namespace vorel {
namespace {

TEST(EAGLContextTest, HeadlessContextIsStrictEs2AndDraws) {
  HeadlessGL gl(8, 4);
  ASSERT_TRUE(gl.ok()) << gl.error();
  // CTest holds Mesa to ES 2.0 so that ES 3 only calls fail here too.
  EXPECT_NE(HeadlessGL::versionString().find("OpenGL ES 2.0"), std::string::npos) << HeadlessGL::versionString();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Opaque red is the bytes FF 00 00 FF, which make the same number in either byte order. The two
  // pixels are opposite corners of the 8 by 4 surface, so the clear must have reached all of its
  // extent.
  EXPECT_EQ(HeadlessGL::pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(HeadlessGL::pixel(7, 3), 0xFF0000FFu);
}

TEST(EAGLContextTest, CurrentContextSwitchesOnlyWhenItChanges) {
  EAGLContext a, b;
  ASSERT_TRUE(a.isValid());
  ASSERT_TRUE(EAGLContext::setCurrentContext(&a));
  // The count is taken once a is current, so the comparisons below see only later switches: none
  // for setting a again, one for b.
  uint64_t switches = EAGLContext::switchCount();
  EXPECT_TRUE(EAGLContext::setCurrentContext(&a));
  EXPECT_EQ(EAGLContext::switchCount(), switches);
  EXPECT_TRUE(EAGLContext::setCurrentContext(&b));
  EXPECT_EQ(EAGLContext::currentContext(), &b);
  EXPECT_EQ(EAGLContext::switchCount(), switches + 1);
  EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
  EXPECT_EQ(EAGLContext::currentContext(), nullptr);
}

TEST(EAGLContextTest, DestroyingTheCurrentContextLeavesNoneCurrent) {
  {
    EAGLContext a;
    ASSERT_TRUE(EAGLContext::setCurrentContext(&a));
  }
  // A stale entry here would be a pointer to a destroyed object, so the destructor has to clear
  // it.
  EXPECT_EQ(EAGLContext::currentContext(), nullptr);
}

TEST(EAGLContextTest, ShareGroupSharesTexturesOnlyWithinTheGroup) {
  EAGLContext root;
  // Passing a group joins it; root and stranger pass none and each get their own. That is why the
  // root's group counts two contexts, not three.
  EAGLContext child(kEAGLRenderingAPIOpenGLES2, root.sharegroup());
  EAGLContext stranger;
  ASSERT_TRUE(child.isValid());
  EXPECT_EQ(child.sharegroup(), root.sharegroup());
  EXPECT_NE(stranger.sharegroup(), root.sharegroup());
  EXPECT_EQ(root.sharegroup()->contextCount(), 2u);

  ASSERT_TRUE(EAGLContext::setCurrentContext(&root));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures only reserves a name. The texture exists from its first bind, and glIsTexture
  // would answer false without it.
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t green[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // Work done in one context must be complete before another context of the group relies on it.
  glFinish();

  ASSERT_TRUE(EAGLContext::setCurrentContext(&child));
  EXPECT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(EAGLContext::setCurrentContext(&stranger));
  // The same number means nothing in another group, so it is not a texture here.
  EXPECT_FALSE(glIsTexture(texture));
  EAGLContext::setCurrentContext(nullptr);
}

TEST(EAGLContextTest, AChildOutlivingTheFirstContextStillSharesWithNewOnes) {
  auto first = std::make_unique<EAGLContext>();
  // The group is held separately, so it can be handed to a new context after the one that created
  // it is gone.
  auto group = first->sharegroup();
  EAGLContext second(kEAGLRenderingAPIOpenGLES2, group);
  ASSERT_TRUE(EAGLContext::setCurrentContext(&second));
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  // The bind creates the buffer object; a name that was only generated would fail the glIsBuffer
  // check at the end.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
  glFinish();
  EAGLContext::setCurrentContext(nullptr);
  first.reset();
  // EGL shares objects through an existing context, so the group must still offer a usable one
  // with the first context destroyed. Finding the buffer here shows that third joined the same
  // objects.
  EAGLContext third(kEAGLRenderingAPIOpenGLES2, group);
  ASSERT_TRUE(third.isValid());
  ASSERT_TRUE(EAGLContext::setCurrentContext(&third));
  EXPECT_TRUE(glIsBuffer(buffer));
  EAGLContext::setCurrentContext(nullptr);
}

TEST(EAGLContextTest, OnlyEs2IsOffered) {
  // The cast forces in a value outside the offered API. Construction still returns an object, so
  // callers have to ask isValid(), and such a context cannot be made current.
  EAGLContext context(static_cast<EAGLRenderingAPI>(3));
  EXPECT_FALSE(context.isValid());
  EXPECT_FALSE(EAGLContext::setCurrentContext(&context));
}

// A drawable with a fixed 6 by 5 size that remembers which renderbuffer it was last asked to
// present.
class FixedDrawable : public EAGLDrawable {
 public:
  bool allocateRenderbufferStorage(EAGLContext&, uint32_t target) override {
    // GL gives the storage to whatever renderbuffer is bound in the current context, so the caller
    // must have bound the right one before.
    glRenderbufferStorage(target, GL_RGBA8_OES, 6, 5);
    return true;
  }
  bool presentRenderbuffer(EAGLContext&, uint32_t renderbuffer) override {
    presented = renderbuffer;
    return true;
  }
  // Zero is never a generated renderbuffer name, so it stands for nothing presented yet.
  uint32_t presented = 0;
};

TEST(EAGLContextTest, PresentReachesTheDrawableThatGaveStorage) {
  EAGLContext context;
  ASSERT_TRUE(EAGLContext::setCurrentContext(&context));
  GLuint rb[2] = {0, 0};
  glGenRenderbuffers(2, rb);
  FixedDrawable drawable;
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, &drawable));
  GLint width = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  // The width of 6 is known only to the drawable, so it proves that the storage came from there.
  EXPECT_EQ(width, 6);
  EXPECT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(drawable.presented, rb[0]);

  // A renderbuffer without a drawable cannot be presented; nor can any
  // after its drawable is gone.
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
  {
    FixedDrawable shortLived;
    ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, &shortLived));
  }
  // rb[1] is still bound and only its drawable has gone, so the context must notice that and not
  // call through the old pointer.
  EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, nullptr));
  glDeleteRenderbuffers(2, rb);
  EAGLContext::setCurrentContext(nullptr);
}

TEST(EAGLContextTest, StorageNeedsTheContextCurrent) {
  EAGLContext context, other;
  ASSERT_TRUE(EAGLContext::setCurrentContext(&other));
  FixedDrawable drawable;
  // The context itself is valid, but GL calls would act on other, the current one, so the request
  // must be refused before storage is allocated.
  EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, &drawable));
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace vorel
