// The platform GL context over surfaceless EGL: current-context handling,
// share groups and renderbuffer storage from a drawable.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/gl/platform_gl_context.h"
#include "platform/gl/egl_display.h"
#include "platform/gl/headless_gl.h"

namespace vorel {
namespace {

// HeadlessGL has to report ok() before the clear, because the draw and both pixel reads act on the
// context it sets up.
TEST(PlatformGLContextTest, HeadlessContextIsStrictEs2AndDraws) {
  HeadlessGL gl(8, 4);
  ASSERT_TRUE(gl.ok()) << gl.error();
  // CTest holds Mesa to ES 2.0 so that ES 3 only calls fail here too.
  EXPECT_NE(HeadlessGL::versionString().find("OpenGL ES 2.0"), std::string::npos) << HeadlessGL::versionString();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // pixel() gives red in the highest byte and alpha in the lowest, so opaque red reads 0xFF0000FF.
  // (0, 0) and (7, 3) are opposite corners of the 8 by 4 surface, so a clear that reached only
  // part of it would show.
  EXPECT_EQ(HeadlessGL::pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(HeadlessGL::pixel(7, 3), 0xFF0000FFu);
}

TEST(PlatformGLContextTest, CurrentContextSwitchesOnlyWhenItChanges) {
  PlatformGLContext a, b;
  ASSERT_TRUE(a.isValid());
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&a));
  // Only differences from this value are compared, since earlier tests in the same process may
  // have switched contexts too. Setting `a` again must add nothing; going on to `b` must add
  // exactly one.
  uint64_t switches = PlatformGLContext::switchCount();
  EXPECT_TRUE(PlatformGLContext::setCurrentContext(&a));
  EXPECT_EQ(PlatformGLContext::switchCount(), switches);
  EXPECT_TRUE(PlatformGLContext::setCurrentContext(&b));
  EXPECT_EQ(PlatformGLContext::currentContext(), &b);
  EXPECT_EQ(PlatformGLContext::switchCount(), switches + 1);
  EXPECT_TRUE(PlatformGLContext::setCurrentContext(nullptr));
  EXPECT_EQ(PlatformGLContext::currentContext(), nullptr);
}

// The closing brace destroys `a` while it is current; the class must forget it then, or
// currentContext() would return a dangling pointer.
TEST(PlatformGLContextTest, DestroyingTheCurrentContextLeavesNoneCurrent) {
  {
    PlatformGLContext a;
    ASSERT_TRUE(PlatformGLContext::setCurrentContext(&a));
  }
  EXPECT_EQ(PlatformGLContext::currentContext(), nullptr);
}

TEST(PlatformGLContextTest, ShareGroupSharesTexturesOnlyWithinTheGroup) {
  PlatformGLContext root;
  PlatformGLContext child(kGLRenderingAPIOpenGLES2, root.sharegroup());
  // Built without a share group, so it gets one of its own and does not count among the two
  // contexts of root's group.
  PlatformGLContext stranger;
  ASSERT_TRUE(child.isValid());
  EXPECT_EQ(child.sharegroup(), root.sharegroup());
  EXPECT_NE(stranger.sharegroup(), root.sharegroup());
  EXPECT_EQ(root.sharegroup()->contextCount(), 2u);

  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&root));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // Binding is what creates the texture object: glIsTexture answers false for a name that was only
  // generated.
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t green[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // Finishes the upload in this context before another context of the group looks at the object.
  glFinish();

  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&child));
  EXPECT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&stranger));
  // The same number means nothing here, because a context outside the group has its own set of
  // texture names.
  EXPECT_FALSE(glIsTexture(texture));
  PlatformGLContext::setCurrentContext(nullptr);
}

// The buffer is made through `second`, then `first` goes while `second` lives on. If new contexts
// could share only by way of the first one, `third` would be invalid or would not know the buffer.
TEST(PlatformGLContextTest, AChildOutlivingTheFirstContextStillSharesWithNewOnes) {
  auto first = std::make_unique<PlatformGLContext>();
  auto group = first->sharegroup();
  PlatformGLContext second(kGLRenderingAPIOpenGLES2, group);
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&second));
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
  glFinish();
  PlatformGLContext::setCurrentContext(nullptr);
  first.reset();
  PlatformGLContext third(kGLRenderingAPIOpenGLES2, group);
  ASSERT_TRUE(third.isValid());
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&third));
  EXPECT_TRUE(glIsBuffer(buffer));
  PlatformGLContext::setCurrentContext(nullptr);
}

// An API value that is not offered does not fail loudly at construction: the context is left
// invalid, and making it current answers false.
TEST(PlatformGLContextTest, OnlyEs2IsOffered) {
  PlatformGLContext context(static_cast<GLRenderingAPI>(3));
  EXPECT_FALSE(context.isValid());
  EXPECT_FALSE(PlatformGLContext::setCurrentContext(&context));
}

// A drawable with a fixed 6 by 5 storage that notes the last renderbuffer presented on it. GL
// never gives out the name 0, so 0 means nothing was presented.
class FixedDrawable : public GLDrawable {
 public:
  bool allocateRenderbufferStorage(PlatformGLContext&, uint32_t target) override {
    // Acts on the renderbuffer bound in the current context, so the caller must have bound one
    // first.
    glRenderbufferStorage(target, GL_RGBA8_OES, 6, 5);
    return true;
  }
  bool presentRenderbuffer(PlatformGLContext&, uint32_t renderbuffer) override {
    presented = renderbuffer;
    return true;
  }
  uint32_t presented = 0;
};

TEST(PlatformGLContextTest, PresentReachesTheDrawableThatGaveStorage) {
  PlatformGLContext context;
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&context));
  GLuint rb[2] = {0, 0};
  glGenRenderbuffers(2, rb);
  FixedDrawable drawable;
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, &drawable));
  GLint width = 0;
  // A width of 6 can only come from the drawable's own allocation, so this shows that
  // renderbufferStorage passed the call on to it.
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  EXPECT_EQ(width, 6);
  EXPECT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(drawable.presented, rb[0]);

  // A renderbuffer without a drawable cannot be presented; nor can any
  // after its drawable is gone.
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
  {
    // Gives storage to rb[1], which is still bound, and is destroyed at the brace. The context
    // must then refuse to present instead of calling into the dead drawable.
    FixedDrawable shortLived;
    ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, &shortLived));
  }
  EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, nullptr));
  glDeleteRenderbuffers(2, rb);
  PlatformGLContext::setCurrentContext(nullptr);
}

// Two groups can hand out the same renderbuffer name, often 1 in both, so a drawable has to be
// looked up by group and name together. Looked up by name alone, the second storage call would
// replace the first drawable's entry.
TEST(PlatformGLContextTest, EachShareGroupPresentsOnItsOwnDrawables) {
  FixedDrawable first, second;
  PlatformGLContext one;
  auto two = std::make_unique<PlatformGLContext>();
  ASSERT_NE(one.sharegroup(), two->sharegroup());
  GLuint names[2] = {0, 0};
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&one));
  glGenRenderbuffers(1, &names[0]);
  glBindRenderbuffer(GL_RENDERBUFFER, names[0]);
  ASSERT_TRUE(one.renderbufferStorage(GL_RENDERBUFFER, &first));
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(two.get()));
  glGenRenderbuffers(1, &names[1]);
  glBindRenderbuffer(GL_RENDERBUFFER, names[1]);
  ASSERT_TRUE(two->renderbufferStorage(GL_RENDERBUFFER, &second));

  EXPECT_TRUE(two->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(second.presented, names[1]);
  // Still 0, because `one` has not presented yet; a present that went to the wrong group's
  // drawable would show here.
  EXPECT_EQ(first.presented, 0u);
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&one));
  EXPECT_TRUE(one.presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(first.presented, names[0]);

  // The second group goes before its drawable: the drawable's end finds
  // nothing of it to leave.
  two.reset();
  EXPECT_TRUE(one.presentRenderbuffer(GL_RENDERBUFFER));
  glDeleteRenderbuffers(1, &names[0]);
  PlatformGLContext::setCurrentContext(nullptr);
}

// GL calls act on whichever context is current, so allocating for `context` now would land in
// `other`. The call must refuse instead.
TEST(PlatformGLContextTest, StorageNeedsTheContextCurrent) {
  PlatformGLContext context, other;
  ASSERT_TRUE(PlatformGLContext::setCurrentContext(&other));
  FixedDrawable drawable;
  EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, &drawable));
  PlatformGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace vorel
