// The edit box being edited and the keyboard bar drawn over the game's
// frame on a headless GL view: text in the box's colour inside its frame,
// a clear background elsewhere in the box, redrawn as the user types, and
// the bar's white background, grey border and black text.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/gl_view.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/host/keyboard_bar.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/host/text_input_test_support.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

bool reddish(uint32_t p) { return (p >> 24) > 180 && ((p >> 16) & 255) < 90 && ((p >> 8) & 255) < 90; }
bool blackish(uint32_t p) { return (p >> 24) < 60 && ((p >> 16) & 255) < 60 && ((p >> 8) & 255) < 60; }

// Pixels of the frame in [x0, x1) x [y0, y1) that pass the test.
int countPixels(const RgbaImage& frame, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (test(frame.pixel(x, y))) ++n;
  return n;
}

class InputOverlayTest : public test::TextInputFixture {
 protected:
  // The fixture's view: 480 x 320 points at content scale 2.
  RgbaImage drawFrame() {
    gl.context->makeCurrent();
    test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, gl.context->getDefaultFramebuffer());
    test::currentCalls().clearColor(0, 0, 1, 1);
    test::currentCalls().clear(GL_COLOR_BUFFER_BIT);
    input->render(gl.context.get());
    return gl.present();
  }
  void TearDown() override {
    // The overlay's textures go while their GL context is still here.
    dropInput();
    test::TextInputFixture::TearDown();
  }

  test::MainGL gl{480, 320, 2};
};

TEST_F(InputOverlayTest, EditBoxDrawsItsTypedTextInsideItsFrame) {
  ASSERT_TRUE(gl.attached);
  metrics.setWindowSize(480, 320);
  // The box covers pixels (80, 80) to (480, 160).
  show(1, 1, R"({"x":40,"y":40,"w":200,"h":40,"font_size":24,"font_color":16711680,"maxLength":-1})");
  RgbaImage empty = drawFrame();
  typeText("HHH");
  RgbaImage three = drawFrame();
  typeText("HHH");
  RgbaImage six = drawFrame();

  const int emptyRed = countPixels(empty, 80, 80, 480, 160, reddish);
  const int threeRed = countPixels(three, 80, 80, 480, 160, reddish);
  const int sixRed = countPixels(six, 80, 80, 480, 160, reddish);
  // Only the caret before typing; each typed run adds glyphs.
  EXPECT_GT(threeRed, emptyRed + 300);
  EXPECT_GT(sixRed, threeRed + 300);
  // Nothing outside the frame; the box's own background is clear.
  EXPECT_EQ(countPixels(six, 0, 0, 960, 80, reddish), 0);
  EXPECT_EQ(countPixels(six, 0, 160, 960, 640, reddish), 0);
  EXPECT_EQ(six.pixel(470, 150), test::kBlue);
  EXPECT_EQ(six.pixel(700, 400), test::kBlue);

  // After the editing ends nothing is drawn.
  eval("vorel_native.textInput.hide()");
  RgbaImage after = drawFrame();
  EXPECT_EQ(countPixels(after, 0, 0, 960, 640, reddish), 0);
}

TEST_F(InputOverlayTest, PasswordBoxShowsNoGlyphsOfTheText) {
  ASSERT_TRUE(gl.attached);
  metrics.setWindowSize(480, 320);
  const char* config =
      R"({"inputType":"%s","x":40,"y":40,"w":200,"h":40,"font_size":24,"font_color":16711680,"maxLength":-1})";
  char plain[256];
  char secret[256];
  snprintf(plain, sizeof plain, config, "text");
  snprintf(secret, sizeof secret, config, "password");
  show(1, 1, plain);
  typeText("HHHHHH");
  const int shown = countPixels(drawFrame(), 80, 80, 480, 160, reddish);
  show(1, 2, secret);
  typeText("HHHHHH");
  const int bullets = countPixels(drawFrame(), 80, 80, 480, 160, reddish);
  // Bullets are drawn, but far fewer pixels than the letters' strokes.
  EXPECT_GT(bullets, 0);
  EXPECT_LT(bullets, shown * 3 / 4);
}

TEST_F(InputOverlayTest, KeyboardBarDrawsOverTheScreenBottom) {
  ASSERT_TRUE(gl.attached);
  show(3, -1, R"({"defaultValue":"HHHH"})");
  const EditRect bar = input->keyboardBar()->frame();
  const int top = static_cast<int>(bar.y * 2);
  RgbaImage frame = drawFrame();
  // The grey border along its top, white inside away from the text, black
  // glyphs at its left.
  EXPECT_EQ(frame.pixel(400, top), 0xA5A5A5FFu);
  EXPECT_EQ(frame.pixel(900, top + 10), 0xFFFFFFFFu);
  EXPECT_GT(countPixels(frame, 0, top, 300, 640, blackish), 200);
  // Above the bar the game shows.
  EXPECT_EQ(frame.pixel(400, top - 4), test::kBlue);
  eval("vorel_native.textInput.hide()");
  EXPECT_EQ(drawFrame().pixel(900, top + 10), test::kBlue);
}

TEST_F(InputOverlayTest, OutlandishBoxesFromScriptAreDrawnWithinLimits) {
  ASSERT_TRUE(gl.attached);
  metrics.setWindowSize(480, 320);
  for (const char* config : {
           R"({"x":-1e9,"y":1e9,"w":1e9,"h":1e9,"font_size":1e9,"font_color":16711680,"maxLength":-1})",
           R"({"x":0,"y":0,"w":-50,"h":-50,"font_size":-3,"maxLength":-1})",
           R"({"x":"a","y":null,"w":[],"h":{},"font_size":"big","font_color":-5,"maxLength":1e30})",
       }) {
    SCOPED_TRACE(config);
    show(1, 1, config);
    typeText("HHH");
    RgbaImage frame = drawFrame();
    EXPECT_EQ(frame.width, 960);
  }
}

}  // namespace
}  // namespace vorel
