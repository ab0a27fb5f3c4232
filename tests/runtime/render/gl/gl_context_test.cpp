// The GL context: the main context on the view with its framebuffer,
// children in one share group, current-context switching, viewport and
// scissor placement on the screen framebuffer, the stencil buffer's
// resize, and the frame's draw-call latch.

#include "runtime/render/gl/gl_context.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/gl/platform_gl_context.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

using test::BoxOnlyContext;
using test::MainGL;

TEST(GLContextTest, HasExtensionNeedsASpaceOrTheEndAfterTheName) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
  } cases[] = {
      {"GL_OES_packed_depth_stencilX GL_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil", true},
      {"GL_OES_packed_depth_stencilX GL_other", "GL_OES_packed_depth_stencil", false},
      {"XGL_OES_packed_depth_stencil GL_other", "GL_OES_packed_depth_stencil", true},
      {"GL_a GL_b", "GL_b", true},
      {"GL_a GL_b", "GL_c", false},
      {"", "GL_a", false},
      {nullptr, "GL_a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GLContext::hasExtension(c.list, c.name), c.found) << (c.list ? c.list : "(null)");
}

TEST(GLContextTest, MainContextDrawsIntoTheViewAndPresents) {
  MainGL gl(40, 30, 2.0f);
  ASSERT_TRUE(gl.attached);
  MainGLContext& main = *gl.context;
  EXPECT_EQ(GLContext::current(), &main);
  EXPECT_EQ(main.attributes, 13);
  EXPECT_GT(main.maxTextureSize, 0);
  EXPECT_NE(main.getDefaultFramebuffer(), 0u);
  EXPECT_NE(main.getColorRenderbuffer(), 0u);
  EXPECT_EQ(gl.pixelWidth, 80);
  EXPECT_EQ(gl.pixelHeight, 60);
  const char* exts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_EQ(main.packedDepthStencil, GLContext::hasExtension(exts, "GL_OES_packed_depth_stencil"));
  if (main.packedDepthStencil) {
    EXPECT_EQ(main.getStencilRenderbuffer(), main.depthRenderbuffer);
  }
  EXPECT_EQ(main.getStateShadow()->framebuffer, main.getDefaultFramebuffer());
  EXPECT_EQ(main.calls().shadow(), main.getStateShadow());
  EXPECT_EQ(GLContext::current(), &main);

  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  RgbaImage frame = gl.present();
  ASSERT_EQ(frame.width, 80);
  EXPECT_EQ(frame.pixel(0, 0), 0x00FF00FFu);
  EXPECT_EQ(frame.pixel(79, 59), 0x00FF00FFu);
}

TEST(GLContextTest, WithoutPackedDepthStencilDepthAndStencilAreSeparate) {
  MainGL gl(16, 16);
  MainGLContext& main = *gl.context;
  main.packedDepthStencil = false;
  // Strict ES 2.0 has no combined attachment: depth gets a buffer of its
  // own, and stencil one of its own where the driver takes two buffers.
  ASSERT_TRUE(main.attachDrawable(gl.view.get()));
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  GLint stencilName = 0, depthName = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &depthName);
  EXPECT_EQ(static_cast<GLuint>(depthName), main.depthRenderbuffer);
  EXPECT_EQ(static_cast<GLuint>(stencilName), main.stencilRenderbuffer);
  EXPECT_NE(static_cast<GLuint>(stencilName), main.depthRenderbuffer);
  // The colour still reaches the view.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(gl.present().pixel(3, 3), test::kBlue);
  // Back on the packed road one name serves both again.
  main.packedDepthStencil = GLContext::hasExtension(
      reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_OES_packed_depth_stencil");
  if (main.packedDepthStencil) {
    ASSERT_TRUE(main.attachDrawable(gl.view.get()));
    EXPECT_EQ(main.stencilRenderbuffer, main.depthRenderbuffer);
    EXPECT_FALSE(main.ownsStencilRenderbuffer);
  }
}

TEST(GLContextTest, ChildSharesWithTheRootAndStartsWithItsOwnState) {
  MainGL gl(8, 8);
  MainGLContext& main = *gl.context;
  auto child = std::make_unique<GLContext>(gl.metrics, &main, 9);
  EXPECT_EQ(GLContext::current(), child.get());
  EXPECT_EQ(child->getShareParent(), &main);
  EXPECT_EQ(child->maxTextureSize, main.maxTextureSize);
  EXPECT_EQ(child->packedDepthStencil, main.packedDepthStencil);
  EXPECT_TRUE(child->ownsStencilRenderbuffer);
  EXPECT_NE(child->getStencilRenderbuffer(), 0u);
  const GLStateShadow& s = *child->getStateShadow();
  EXPECT_EQ(s.framebuffer, child->getDefaultFramebuffer());
  EXPECT_EQ(s.renderbuffer, child->getStencilRenderbuffer());
  EXPECT_EQ(s.blendSrcRGB, static_cast<GLenum>(GL_ONE));
  EXPECT_EQ(s.blendDstAlpha, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_FALSE(s.isEnabled(GL_SCISSOR_TEST));
  EXPECT_GT(s.vertexAttribCount, 0);
  EXPECT_EQ(child->getPlatformContext()->sharegroup(), main.getPlatformContext()->sharegroup());

  // A texture made on the child is the root's too.
  GLuint texture = test::makeRedOverBlueTexture();
  main.makeCurrent();
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);

  // Destroying the current child hands the current role to its parent.
  child->makeCurrent();
  child.reset();
  EXPECT_EQ(GLContext::current(), &main);
}

TEST(GLContextTest, ChildrenDrawForTheViewOfTheRoot) {
  MainGL gl(8, 8);
  ViewMetrics other;
  auto child = std::make_unique<GLContext>(other, gl.context.get(), 9);
  auto grandchild = std::make_unique<GLContext>(other, child.get(), 9, GLContextPlatform::kParents);
  EXPECT_EQ(&gl.context->viewMetrics(), &gl.metrics);
  EXPECT_EQ(&child->viewMetrics(), &gl.metrics);
  EXPECT_EQ(&grandchild->viewMetrics(), &gl.metrics);
  grandchild.reset();
  child.reset();
}

TEST(GLContextTest, MakeCurrentOnTheCurrentContextIssuesNoPlatformCall) {
  MainGL gl(8, 8);
  GLContext child(gl.metrics, gl.context.get(), 9);
  child.makeCurrent();
  uint64_t switches = PlatformGLContext::switchCount();
  child.makeCurrent();
  EXPECT_EQ(PlatformGLContext::switchCount(), switches);
  gl.context->makeCurrent();
  EXPECT_EQ(PlatformGLContext::switchCount(), switches + 1);
  EXPECT_EQ(PlatformGLContext::currentContext(), gl.context->getPlatformContext());
  EXPECT_EQ(GLContext::current(), gl.context.get());
}

// A 2 x 2 texture made on the current context, attached as the colour of
// its bound framebuffer and cleared to (r, g, b, 1).
GLuint clearIntoNewTexture(float r, float g, float b) {
  GLuint texture = test::currentCalls().genTexture();
  test::currentCalls().bindTexture(GL_TEXTURE_2D, texture);
  test::currentCalls().texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  test::currentCalls().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  test::currentCalls().viewport(0, 0, 2, 2);
  test::currentCalls().clearColor(r, g, b, 1);
  test::currentCalls().clear(GL_COLOR_BUFFER_BIT);
  return texture;
}

// The shared 2D context's kind of child: no platform context of its own,
// a framebuffer made where it draws, a state of its own put back and forth
// over the parent's on the one platform context, and what it drew visible
// to the parent at once.
TEST(GLContextTest, AChildOnItsParentsPlatformContextKeepsItsOwnState) {
  MainGL gl(8, 8);
  GLContext& main = *gl.context;
  main.makeCurrent();
  test::currentCalls().enable(GL_BLEND);
  test::currentCalls().clearColor(0, 0, 1, 1);
  uint64_t switches = PlatformGLContext::switchCount();
  auto child = std::make_unique<GLContext>(gl.metrics, &main, 9, GLContextPlatform::kParents);
  EXPECT_EQ(child->getPlatformContext(), nullptr);
  EXPECT_EQ(child->platformOwner(), &main);
  EXPECT_EQ(PlatformGLContext::currentContext(), main.getPlatformContext());
  EXPECT_EQ(PlatformGLContext::switchCount(), switches);
  EXPECT_NE(child->getDefaultFramebuffer(), main.getDefaultFramebuffer());
  EXPECT_TRUE(glIsFramebuffer(child->getDefaultFramebuffer()));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // a fresh state, not the parent's

  GLuint texture = clearIntoNewTexture(1, 0, 0);

  main.makeCurrent();
  EXPECT_EQ(PlatformGLContext::switchCount(), switches);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), main.getDefaultFramebuffer());
  GLint unitTexture = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitTexture);
  EXPECT_EQ(unitTexture, 0);  // the child's texture does not stay bound
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[2], 1.0f);
  // The child's pixels, read through a framebuffer of the parent's.
  GLuint reader = test::currentCalls().genFramebuffer();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, reader);
  test::currentCalls().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  uint8_t px[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, main.getDefaultFramebuffer());
  test::currentCalls().deleteFramebuffer(reader);

  // Destroying the current child gives the parent its state back.
  child->makeCurrent();
  child.reset();
  EXPECT_EQ(GLContext::current(), &main);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  test::currentCalls().deleteTexture(texture);
}

TEST(GLContextTest, DestroyingTheRootLeavesNoContextCurrent) {
  {
    MainGL gl(4, 4);
    EXPECT_NE(GLContext::current(), nullptr);
  }
  EXPECT_EQ(GLContext::current(), nullptr);
  EXPECT_EQ(PlatformGLContext::currentContext(), nullptr);
}

// The current context is the calling thread's, as EGL's is: a context made
// current on another thread is not this thread's, and leaves it as it was.
TEST(GLContextTest, EachThreadHasItsOwnCurrentContext) {
  MainGL gl(4, 4);
  ASSERT_EQ(GLContext::current(), gl.context.get());
  GLContext* seenBefore = gl.context.get();
  GLContext* seenWithOwn = nullptr;
  GLContext* own = nullptr;
  std::thread other([&] {
    seenBefore = GLContext::current();
    {
      MainGL second(4, 4);
      own = second.context.get();
      seenWithOwn = GLContext::current();
    }
  });
  other.join();
  EXPECT_EQ(seenBefore, nullptr);
  EXPECT_EQ(seenWithOwn, own);
  EXPECT_EQ(GLContext::current(), gl.context.get());
  EXPECT_EQ(PlatformGLContext::currentContext(), gl.context->getPlatformContext());
}

// A game's canvas may keep its WebGL context (a child) after the player's
// screen context (the root) went: the child must never call into the gone
// root, on its own platform context or on the root's.
TEST(GLContextTest, ChildrenOutlivingTheirRootNeverReachIt) {
  auto gl = std::make_unique<MainGL>(8, 8);
  auto own = std::make_unique<GLContext>(gl->metrics, gl->context.get(), 9);
  auto onParents = std::make_unique<GLContext>(gl->metrics, gl->context.get(), 9, GLContextPlatform::kParents);
  const GLuint onParentsStencil = onParents->getStencilRenderbuffer();
  own->makeCurrent();
  EXPECT_TRUE(glIsRenderbuffer(onParentsStencil));  // one share group

  gl.reset();  // the root goes while a child is current
  EXPECT_EQ(GLContext::current(), nullptr);
  EXPECT_EQ(own->getShareParent(), nullptr);
  EXPECT_EQ(own->shareRoot(), own.get());
  EXPECT_EQ(onParents->getShareParent(), nullptr);
  EXPECT_EQ(onParents->platformOwner(), nullptr);

  // The child with a platform context of its own still draws.
  own->makeCurrent();
  EXPECT_EQ(PlatformGLContext::currentContext(), own->getPlatformContext());
  // What the child on the root's platform context made went with it, not
  // left behind in the share group the other child still holds.
  EXPECT_FALSE(glIsRenderbuffer(onParentsStencil));
  GLuint texture = clearIntoNewTexture(0, 1, 0);
  uint8_t px[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  test::currentCalls().deleteTexture(texture);

  // The one on the gone platform context has nothing to draw on: made
  // current, it leaves no platform context current for its calls.
  onParents->makeCurrent();
  EXPECT_EQ(GLContext::current(), onParents.get());
  EXPECT_EQ(PlatformGLContext::currentContext(), nullptr);
  onParents.reset();
  EXPECT_EQ(GLContext::current(), nullptr);
  own->makeCurrent();
  own.reset();
  EXPECT_EQ(GLContext::current(), nullptr);
  EXPECT_EQ(PlatformGLContext::currentContext(), nullptr);
}

// A context between the root and a child goes first: the child joins the
// root's tree; one drawing on the gone context's platform context loses it.
TEST(GLContextTest, AGoneMiddleContextHandsItsChildrenToItsParent) {
  MainGL gl(8, 8);
  MainGLContext& main = *gl.context;
  auto middle = std::make_unique<GLContext>(gl.metrics, &main, 9);
  auto own = std::make_unique<GLContext>(gl.metrics, middle.get(), 9);
  auto onMiddle = std::make_unique<GLContext>(gl.metrics, middle.get(), 9, GLContextPlatform::kParents);
  auto onMain = std::make_unique<GLContext>(gl.metrics, &main, 9, GLContextPlatform::kParents);
  auto onOnMain = std::make_unique<GLContext>(gl.metrics, onMain.get(), 9, GLContextPlatform::kParents);
  middle.reset();
  EXPECT_EQ(own->getShareParent(), &main);
  EXPECT_EQ(&own->drawCalls(), &main.drawCalls());
  EXPECT_EQ(onMiddle->getShareParent(), nullptr);
  EXPECT_EQ(onMiddle->platformOwner(), nullptr);
  onMain.reset();
  EXPECT_EQ(onOnMain->getShareParent(), &main);
  EXPECT_EQ(onOnMain->platformOwner(), &main);
  onOnMain->makeCurrent();
  EXPECT_TRUE(glIsFramebuffer(onOnMain->getDefaultFramebuffer()));
  own->makeCurrent();
  own->calls().drawArrays(GL_TRIANGLES, 0, 0);
  own.reset();
  EXPECT_EQ(GLContext::current(), &main);
  onMiddle.reset();
  onOnMain.reset();
  EXPECT_EQ(GLContext::current(), &main);
}

ShadowBox glViewportBox() {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  return ShadowBox{v[0], v[1], v[2], v[3]};
}

ShadowBox glScissorBox() {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, v);
  return ShadowBox{v[0], v[1], v[2], v[3]};
}

TEST(GLContextTest, ViewportAndScissorAreScaledOnTheScreenFramebufferOnly) {
  MainGL gl(100, 100, 2.0f);  // 200 x 200 pixels
  MainGLContext& main = *gl.context;
  gl.metrics.setCanvasWidth(100);
  gl.metrics.setCanvasHeight(100);
  gl.metrics.setStyleLeft(2.5f);  // 2.5 points = 5 pixels
  ASSERT_FLOAT_EQ(gl.metrics.getViewportScaleX(), 2.0f);
  ASSERT_FLOAT_EQ(gl.metrics.getViewportOffsetX(), 5.0f);

  auto* rendering = new BoxOnlyContext();
  rendering->viewport = ContextBox{10, 20, 100, 50};
  rendering->scissorBox = ContextBox{1, 2, 3, 4};
  main.applyViewportScissor(false);  // nothing attached: nothing happens
  EXPECT_EQ(main.getStateShadow()->viewport, (ShadowBox{0, 0, -1, -1}));
  main.attachedContext = rendering;

  main.applyViewportScissor(false);
  EXPECT_EQ(glViewportBox(), (ShadowBox{25, 40, 200, 100}));
  EXPECT_EQ(glScissorBox(), (ShadowBox{7, 4, 6, 8}));
  EXPECT_EQ(main.getStateShadow()->viewport, (ShadowBox{25, 40, 200, 100}));

  // Applied once: a second call without force leaves GL alone...
  glViewport(0, 0, 1, 1);
  main.applyViewportScissor(false);
  EXPECT_EQ(glViewportBox(), (ShadowBox{0, 0, 1, 1}));
  // ...and with force it applies again.
  main.applyViewportScissor(true);
  EXPECT_EQ(glViewportBox(), (ShadowBox{25, 40, 200, 100}));

  // Another framebuffer gets the box as it is.
  GLuint fbo = test::currentCalls().genFramebuffer();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, fbo);
  main.applyViewportScissor(false);
  EXPECT_EQ(glViewportBox(), (ShadowBox{10, 20, 100, 50}));
  EXPECT_EQ(glScissorBox(), (ShadowBox{1, 2, 3, 4}));
  EXPECT_FALSE(main.viewportScaled);

  // The frame loop's guard rebinds the recorded framebuffer and forces.
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, main.getDefaultFramebuffer());
  glViewport(0, 0, 1, 1);
  { ViewportRestoreGuard guard(&main); }
  EXPECT_EQ(glViewportBox(), (ShadowBox{25, 40, 200, 100}));
  test::currentCalls().deleteFramebuffer(fbo);
  main.attachedContext = nullptr;
  rendering->release();
}

TEST(GLContextTest, PendingViewportSizeIsAppliedOnceByTheStencilResize) {
  MainGL gl(8, 8);
  GLContext child(gl.metrics, gl.context.get(), 9);
  child.setViewportSize(32, 16);
  EXPECT_TRUE(child.viewportDirty);
  child.viewportDirty = false;
  child.setViewportSize(32, 16);  // same size: stays clean
  EXPECT_FALSE(child.viewportDirty);
  child.setViewportSize(64, 16);
  ASSERT_TRUE(child.viewportDirty);

  child.resizeDepthStencilBuffers(64, 16);
  EXPECT_FALSE(child.viewportDirty);
  EXPECT_EQ(glViewportBox(), (ShadowBox{0, 0, 64, 16}));
  GLint width = 0, format = 0, attached = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attached);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(format, GL_STENCIL_INDEX8);
  EXPECT_EQ(static_cast<GLuint>(attached), child.getStencilRenderbuffer());

  glViewport(0, 0, 1, 1);
  child.resizeDepthStencilBuffers(64, 16);  // nothing pending any more
  EXPECT_EQ(glViewportBox(), (ShadowBox{0, 0, 1, 1}));
}

TEST(GLContextTest, DrawCallsCountOnTheirShareTreeOnly) {
  MainGL gl(8, 8);
  MainGLContext& main = *gl.context;
  auto child = std::make_unique<GLContext>(gl.metrics, &main, 9);
  auto onParents = std::make_unique<GLContext>(gl.metrics, &main, 9, GLContextPlatform::kParents);
  auto otherTree = std::make_unique<GLContext>(gl.metrics, nullptr, 9);
  EXPECT_EQ(&child->drawCalls(), &main.drawCalls());
  EXPECT_EQ(&onParents->drawCalls(), &main.drawCalls());
  EXPECT_NE(&otherTree->drawCalls(), &main.drawCalls());

  const uint32_t before = main.drawCalls().sinceLatch;
  child->makeCurrent();
  child->calls().drawArrays(GL_TRIANGLES, 0, 0);
  onParents->makeCurrent();
  onParents->calls().drawArrays(GL_TRIANGLES, 0, 0);
  otherTree->makeCurrent();
  otherTree->calls().drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
  EXPECT_EQ(main.drawCalls().sinceLatch, before + 2);
  EXPECT_EQ(otherTree->drawCalls().sinceLatch, 1u);

  main.makeCurrent();
  otherTree.reset();
  onParents.reset();
  child.reset();
}

TEST(GLContextTest, BlitLatchesDrawCallsOnlyForAFrameWithContent) {
  MainGL gl(8, 8);
  MainGLContext& main = *gl.context;
  DrawCallCount& count = main.drawCalls();
  count.add(3);
  count.latch();
  EXPECT_EQ(count.lastFrame, 3u);
  EXPECT_EQ(count.sinceLatch, 0u);
  count.add(2);

  main.blitDrawingBuffer();  // nothing attached
  EXPECT_EQ(count.lastFrame, 3u);
  auto* rendering = new BoxOnlyContext();
  main.attachedContext = rendering;
  main.blitDrawingBuffer();  // attached, but no content this frame
  EXPECT_EQ(count.lastFrame, 3u);
  EXPECT_EQ(count.sinceLatch, 2u);

  GLuint texture = test::makeRedOverBlueTexture();
  main.setDrawingBuffer(texture, true);
  EXPECT_TRUE(main.hasFrameContent);
  main.blitDrawingBuffer();  // the quad is one more draw call
  EXPECT_EQ(count.lastFrame, 3u);
  EXPECT_EQ(count.sinceLatch, 0u);
  EXPECT_TRUE(main.hasFrameContent);  // the frame loop clears it, not the blit
  main.attachedContext = nullptr;
  rendering->release();
  glDeleteTextures(1, &texture);
}

TEST(GLContextTest, ContextIdsAreConsecutiveWithinARun) {
  NativeContext run{RuntimeParts{}};
  NativeContext otherRun{RuntimeParts{}};
  auto* a = new BoxOnlyContext(&run);
  auto* b = new BoxOnlyContext(&run);
  auto* ofOtherRun = new BoxOnlyContext(&otherRun);
  auto* ofNoRun = new BoxOnlyContext();
  EXPECT_EQ(a->getContextId(), 0);
  EXPECT_EQ(b->getContextId(), 1);
  EXPECT_EQ(run.nextRenderingContextId, 2);
  EXPECT_EQ(ofOtherRun->getContextId(), 0);  // each run numbers its own
  EXPECT_EQ(ofNoRun->getContextId(), -1);
  EXPECT_EQ(a->getContextType(), kCanvasContext2D);
  EXPECT_EQ(a->getCanvas(), nullptr);
  for (auto* context : {a, b, ofOtherRun, ofNoRun}) context->release();
}

// A context over a canvas whose pixels it can show.
class CanvasBoundContext : public BoxOnlyContext {
 public:
  explicit CanvasBoundContext(HTMLCanvasElement* element) { setCanvas(element); }
};

// The canvas owns its context; the context only points back, so the pair
// is no cycle that would keep both (and their pixels) for the whole run.
TEST(GLContextTest, AContextPointsToItsCanvasWithoutHoldingIt) {
  auto* element = new HTMLCanvasElement(nullptr);
  ASSERT_EQ(element->refCount(), 1);
  auto* context = new CanvasBoundContext(element);
  EXPECT_EQ(context->getCanvas(), element);
  EXPECT_EQ(element->refCount(), 1);
  EXPECT_EQ(element->protectCount(), 0);
  context->release();  // the canvas forgets it
  EXPECT_EQ(element->refCount(), 1);
  EXPECT_EQ(element->renderingContext(), nullptr);
  element->release();
}

}  // namespace
}  // namespace vorel
