// The start-up splash read back from presented frames: nothing without the
// option, the start-up fade timeline against when the game runs, the
// corner logo after a resume, the logo's size, and the GL state it leaves.

#include "runtime/host/splash.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/util/options.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

constexpr uint32_t kGreen = 0x00FF00FFu;
// The badge's colour, premultiplied (28, 36, 52) at alpha 235.
constexpr int kBadge[4] = {26, 33, 48, 235};

struct SplashScreen {
  // 400 x 200 pixels: the logo is 60 x 30 pixels, centred.
  explicit SplashScreen(const char* logoOption, int32_t w = 400, int32_t h = 200) : gl(w, h) {
    RuntimeOptions options;
    if (logoOption) options.set("vorel.logo", logoOption);
    splash = std::make_unique<Splash>(gl.metrics, options);
  }
  // One frame: the game paints green, the splash draws over it.
  RgbaImage frame(float dt) {
    gl.context->makeCurrent();
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, gl.context->getDefaultFramebuffer());
    test::currentCalls().clearColor(0, 1, 0, 1);
    test::currentCalls().clear(GL_COLOR_BUFFER_BIT);
    splash->draw(gl.context.get(), dt);
    return gl.present();
  }
  test::MainGL gl;
  std::unique_ptr<Splash> splash;
};

// A pixel inside the badge, left of the chevron, at u = 0.15 of the logo.
uint32_t badgePixel(const RgbaImage& frame, int32_t logoLeft, int32_t logoTop, int32_t logoW, int32_t logoH) {
  return frame.pixel(logoLeft + static_cast<int32_t>(logoW * 0.15f), logoTop + logoH / 2);
}

// The badge at `shown` alpha over `under` (RGBA), blended as premultiplied
// colour: the game shows through the logo as it fades.
void expectBadge(uint32_t pixel, float shown, uint32_t under = 0) {
  int got[4] = {int(pixel >> 24), int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
  float a = std::max(0.0f, shown);
  float keep = 1.0f - kBadge[3] / 255.0f * a;
  for (int i = 0; i < 4; ++i) {
    float below = static_cast<float>((under >> (24 - 8 * i)) & 255);
    EXPECT_NEAR(got[i], std::lround(kBadge[i] * a + below * keep), 3) << "channel " << i << " at " << shown;
  }
}

TEST(SplashTest, WithoutTheOptionNothingIsDrawnOrMade) {
  const char* values[] = {nullptr, "0"};
  for (const char* value : values) {
    SplashScreen s(value);
    for (int i = 0; i < 3; ++i) {
      RgbaImage frame = s.frame(0.5f);
      EXPECT_EQ(frame.pixel(200, 100), kGreen);
    }
    EXPECT_EQ(s.splash->texture, 0u);
    EXPECT_EQ(s.splash->program, 0u);
  }
}

TEST(SplashTest, StartUpTimelineWhenTheGameRunsEarly) {
  SplashScreen s("1");
  // (time after the frame, logo alpha shown); the game runs at 0.5 s.
  struct Step {
    float time;
    float shown;
  } steps[] = {{0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {2.0f, 1.0f},
               {2.25f, 0.75f}, {2.5f, 0.5f}, {2.75f, 0.25f}, {3.0f, 0.0f}};
  float t = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    RgbaImage frame = s.frame(step.time - t);
    t = step.time;
    if (t == 0.5f) s.splash->onRunning();
    EXPECT_FLOAT_EQ(s.splash->time, step.time);
    // Cleared around the logo while the splash shows.
    EXPECT_EQ(frame.pixel(5, 5), 0u);
    expectBadge(badgePixel(frame, 170, 85, 60, 30), step.shown);
  }
  // Alpha reached 0 after running: the splash stops, frees its objects,
  // and the game's frames show.
  RgbaImage frame = s.frame(0.25f);
  EXPECT_EQ(frame.pixel(200, 100), kGreen);
  EXPECT_EQ(s.splash->texture, 0u);
  EXPECT_EQ(s.splash->program, 0u);
}

TEST(SplashTest, ALateGameKeepsTheScreenBlackThenFadesTheLogoOut) {
  SplashScreen s("1");
  for (int i = 0; i < 20; ++i) s.frame(0.5f);  // 10 s without the game
  RgbaImage dark = s.frame(0.5f);
  EXPECT_EQ(dark.pixel(5, 5), 0u);
  expectBadge(badgePixel(dark, 170, 85, 60, 30), 0);
  s.splash->onRunning();
  RgbaImage shown = s.frame(0.25f);
  expectBadge(badgePixel(shown, 170, 85, 60, 30), 0.75f);
  s.frame(0.25f);
  s.frame(0.25f);
  s.frame(0.25f);  // alpha 0
  EXPECT_EQ(s.frame(0.25f).pixel(200, 100), kGreen);
}

TEST(SplashTest, ResumeLogoSitsBottomLeftOverTheGame) {
  SplashScreen s("2");
  EXPECT_FLOAT_EQ(s.splash->time, -1);
  RgbaImage start = s.frame(0.1f);
  EXPECT_EQ(start.pixel(200, 100), kGreen);
  EXPECT_EQ(s.splash->texture, 0u);
  s.splash->onRunning();
  s.splash->resume();  // no pause before: nothing
  EXPECT_FLOAT_EQ(s.splash->time, -1);
  s.splash->pause();
  s.splash->resume();
  EXPECT_FALSE(s.splash->clearScreen);
  RgbaImage frame = s.frame(0.25f);  // alpha falls at once: 0.75
  EXPECT_EQ(frame.pixel(200, 100), kGreen);  // not cleared
  EXPECT_EQ(frame.pixel(399, 0), kGreen);
  // The 60 x 30 logo in the bottom-left corner (rows 170..199), blended
  // over the game rather than replacing its pixels.
  expectBadge(badgePixel(frame, 0, 170, 60, 30), 0.75f, kGreen);
  for (int i = 0; i < 3; ++i) s.frame(0.25f);
  EXPECT_EQ(s.frame(0.25f).pixel(9, 185), kGreen);
  // The objects stay for the next resume.
  EXPECT_NE(s.splash->texture, 0u);
  s.splash->pause();
  s.splash->resume();
  expectBadge(badgePixel(s.frame(0.5f), 0, 170, 60, 30), 0.5f, kGreen);
}

TEST(SplashTest, WithoutTheResumeBitResumeFreesTheLogo) {
  SplashScreen s("1");
  s.frame(0.1f);
  ASSERT_NE(s.splash->texture, 0u);
  s.splash->pause();
  s.splash->resume();
  EXPECT_EQ(s.splash->texture, 0u);
}

TEST(SplashTest, LogoKeepsItsAspectAtThirtyPercentOfTheShorterSide) {
  SplashScreen s("1", 750, 1334);
  s.frame(0.1f);
  ASSERT_EQ(s.splash->imageWidth, 192);
  ASSERT_EQ(s.splash->imageHeight, 96);
  EXPECT_FLOAT_EQ(s.splash->logoWidth, 0.6f);
  EXPECT_FLOAT_EQ(s.splash->logoHeight, 0.6f * 96 / 192 * 750.0f / 1334.0f);
  EXPECT_FLOAT_EQ(s.splash->logoX, -0.3f);
}

TEST(SplashTest, LeavesTheGameStateAsItFoundIt) {
  SplashScreen s("1");
  MainGLContext& main = *s.gl.context;
  main.makeCurrent();
  GLCalls calls = test::currentCalls();
  GLuint fbo = calls.genFramebuffer(), buffer = calls.genBuffer(), texture = calls.genTexture();
  test::currentCalls().activeTexture(GL_TEXTURE0);
  test::currentCalls().bindTexture(GL_TEXTURE_2D, texture);
  test::currentCalls().activeTexture(GL_TEXTURE2);
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, fbo);
  test::currentCalls().bindBuffer(GL_ARRAY_BUFFER, buffer);
  test::currentCalls().viewport(3, 4, 50, 60);
  test::currentCalls().clearColor(0.5f, 0.25f, 0, 1);
  test::currentCalls().enable(GL_STENCIL_TEST);
  test::currentCalls().enableVertexAttribArray(0);
  test::currentCalls().vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(24));
  s.splash->draw(&main, 0.1f);
  const GLStateShadow& shadow = *main.getStateShadow();
  EXPECT_EQ(shadow.framebuffer, fbo);
  EXPECT_EQ(shadow.arrayBuffer, buffer);
  EXPECT_EQ(shadow.activeTextureUnit, 2u);
  EXPECT_EQ(shadow.getBoundTexture(0, GL_TEXTURE_2D), texture);
  EXPECT_EQ(shadow.viewport, (ShadowBox{3, 4, 50, 60}));
  EXPECT_FLOAT_EQ(shadow.clearColor[0], 0.5f);
  EXPECT_TRUE(shadow.isEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(shadow.isEnabled(GL_BLEND));
  EXPECT_EQ(shadow.program, 0u);
  // GL agrees with the record.
  GLint value = 0, v[4];
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(static_cast<GLuint>(value), fbo);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE2);
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[2], 50);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
  EXPECT_EQ(value, 3);
  test::currentCalls().deleteFramebuffer(fbo);
  test::currentCalls().deleteBuffer(buffer);
  test::currentCalls().deleteTexture(texture);
}

// A game's last state must not hide the logo: face culling on with the
// front face turned (as a 2D canvas's drawing leaves it), a scissor box, a
// closed colour mask and a blend that keeps the destination. The logo
// shows in full, and the game's state is back afterwards.
TEST(SplashTest, TheLogoShowsWhateverStateTheGameLeft) {
  for (GLenum front : {GLenum(GL_CW), GLenum(GL_CCW)}) {
    SplashScreen s("1");
    MainGLContext& main = *s.gl.context;
    main.makeCurrent();
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, main.getDefaultFramebuffer());
    test::currentCalls().enable(GL_CULL_FACE);
    test::currentCalls().cullFace(GL_BACK);
    test::currentCalls().frontFace(front);
    test::currentCalls().enable(GL_SCISSOR_TEST);
    test::currentCalls().scissor(0, 0, 1, 1);
    test::currentCalls().colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    test::currentCalls().enable(GL_BLEND);
    test::currentCalls().blendFunc(GL_ZERO, GL_ONE);
    s.splash->draw(&main, 1.5f);
    const GLStateShadow& shadow = *main.getStateShadow();
    EXPECT_TRUE(shadow.isEnabled(GL_CULL_FACE));
    EXPECT_TRUE(shadow.isEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(shadow.isEnabled(GL_BLEND));
    EXPECT_FALSE(shadow.colorMask[0]);
    EXPECT_EQ(shadow.blendSrcRGB, GLenum(GL_ZERO));
    EXPECT_EQ(shadow.blendDstRGB, GLenum(GL_ONE));
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Presenting needs the colour written.
    test::currentCalls().colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    test::currentCalls().disable(GL_SCISSOR_TEST);
    RgbaImage frame = s.gl.present();
    expectBadge(badgePixel(frame, 170, 85, 60, 30), 1.0f);
  }
}

}  // namespace
}  // namespace vorel
