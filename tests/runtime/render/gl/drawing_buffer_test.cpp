// The drawing buffer's full-screen quad, read back from the presented
// frame: orientation with and without flip, placement on the canvas's
// style box, and the flip kept from the first hand-over.

#include "runtime/render/gl/drawing_buffer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/render/gl/gl_test_support.h"

namespace vorel {
namespace {

using test::kBlue;
using test::kClear;
using test::kRed;
using test::MainGL;

// Runs the main GL context's drawing buffer from hand-over to frame: setDrawingBuffer gives it a
// texture, blitDrawingBuffer draws the quad, and present returns pixels to compare. The tests that
// blit attach a BoxOnlyContext first and detach it before releasing it, so the main context is not
// left pointing at an object it may outlive. The other two check the recorded GL state after a
// hand-over and the log line of a failed shader compile. Each test, and each orientation case,
// builds its own MainGL, because the flip is fixed by a context's first hand-over.
struct BlitCase {
  const char* name;
  bool flipY;
  uint32_t top;
  uint32_t bottom;
};

// The frame is 20 by 10, so the halves meet between rows 4 and 5. The sampled pixels are opposite
// corners of each half: (0, 0) and (19, 4) above, (0, 5) and (19, 9) below. A picture that is
// shifted or too small misses at least one of them.
TEST(DrawingBufferTest, OrientationFollowsTheFlip) {
  const BlitCase cases[] = {
      {"flipped: first texture row on top", true, kRed, kBlue},
      {"plain: GL orientation, first row at the bottom", false, kBlue, kRed},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.name);
    MainGL gl(20, 10);
    ASSERT_TRUE(gl.attached);
    auto* rendering = new test::BoxOnlyContext();
    gl.context->attachedContext = rendering;
    GLuint texture = test::makeRedOverBlueTexture();
    gl.context->setDrawingBuffer(texture, c.flipY);
    gl.context->blitDrawingBuffer();
    RgbaImage frame = gl.present();
    // Stops the test on a wrong width, since the reads at column 19 count on 20 columns.
    ASSERT_EQ(frame.width, 20);
    EXPECT_EQ(frame.pixel(0, 0), c.top);
    EXPECT_EQ(frame.pixel(19, 4), c.top);
    EXPECT_EQ(frame.pixel(0, 5), c.bottom);
    EXPECT_EQ(frame.pixel(19, 9), c.bottom);
    gl.context->attachedContext = nullptr;
    rendering->release();
    glDeleteTextures(1, &texture);
  }
}

TEST(DrawingBufferTest, ThePictureLandsOnTheCanvasStyleBox) {
  MainGL gl(100, 50);
  gl.metrics.setCanvasWidth(100);
  gl.metrics.setCanvasHeight(50);
  // The fraction is large enough to tell truncation from rounding: 10.7 gives 10 when cut and
  // would give 11 when rounded.
  gl.metrics.setStyleLeft(10.7f);
  gl.metrics.setStyleTop(2);
  gl.metrics.setStyleWidth(80);
  gl.metrics.setStyleHeight(40);
  // The metrics still carry the fraction, so the cut to 10 happens later, on the way to the
  // viewport.
  ASSERT_FLOAT_EQ(gl.metrics.getViewportOffsetX(), 10.7f);
  auto* rendering = new test::BoxOnlyContext();
  gl.context->attachedContext = rendering;
  GLuint texture = test::makeRedOverBlueTexture();
  gl.context->setDrawingBuffer(texture, true);
  gl.context->blitDrawingBuffer();
  // Offsets are truncated; GL's rows count from the bottom: 50 - (2 + 40).
  EXPECT_EQ(gl.context->getStateShadow()->viewport, (ShadowBox{10, 8, 80, 40}));
  RgbaImage frame = gl.present();
  // The box covers columns 10 to 89 (10 + 80 - 1) and rows 2 to 41 (2 + 40 - 1). The reads take
  // the pixel on either side of its edges, so an error of one pixel shows.
  EXPECT_EQ(frame.pixel(9, 2), kClear);
  EXPECT_EQ(frame.pixel(10, 2), kRed);
  EXPECT_EQ(frame.pixel(89, 2), kRed);
  EXPECT_EQ(frame.pixel(90, 2), kClear);
  EXPECT_EQ(frame.pixel(50, 1), kClear);
  EXPECT_EQ(frame.pixel(50, 41), kBlue);
  EXPECT_EQ(frame.pixel(50, 42), kClear);
  gl.context->attachedContext = nullptr;
  rendering->release();
  glDeleteTextures(1, &texture);
}

// A canvas shown pixel for pixel samples with nearest filtering for the
// blit alone: the frame holds exactly the texture's pixels, and the
// texture's own linear filtering is back afterwards.
TEST(DrawingBufferTest, PixelForPixelTheFrameHoldsTheTexturesPixels) {
  MainGL gl(4, 2);
  gl.metrics.setCanvasWidth(4);
  gl.metrics.setCanvasHeight(2);
  gl.metrics.setStyleWidth(4);
  gl.metrics.setStyleHeight(2);
  // The box is as wide as the texture, 4 pixels, which is the condition for the nearest-filtered
  // blit.
  ASSERT_EQ(gl.metrics.canvasPixelBox().width, 4);
  // Eight different colours, so a blend of two neighbours or a swapped pair changes some pixel.
  const uint32_t texels[8] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu,
                              0x808080FFu, 0xFF00FFFFu, 0x00FFFFFFu, 0x000000FFu};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  std::vector<uint8_t> bytes;
  // GL_RGBA with unsigned bytes reads red, green, blue, alpha in memory order. Shifting from the
  // top byte down gives that order on any byte order of the machine: 0xFF00FFFF becomes FF, 00,
  // FF, FF.
  for (uint32_t t : texels) bytes.insert(bytes.end(), {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)});
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto* rendering = new test::BoxOnlyContext();
  gl.context->attachedContext = rendering;
  gl.context->setDrawingBuffer(texture, true, 4, 2);
  gl.context->blitDrawingBuffer();
  RgbaImage frame = gl.present();
  // With the flip on, the first texture row is the frame's top row, so both sides use the same
  // index: pixel (2, 1) must equal texels[6].
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.pixel(x, y), texels[y * 4 + x]) << x << ", " << y;
  // Filters belong to the texture object, so it has to be bound again before they can be read.
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  gl.context->attachedContext = nullptr;
  rendering->release();
  glDeleteTextures(1, &texture);
}

// The second hand-over asks for no flip and gets the same buffer with the flip still on. Row 0 is
// therefore red; the plain orientation would put blue there.
TEST(DrawingBufferTest, TheFirstFlipStaysForTheContextsLife) {
  MainGL gl(10, 10);
  auto* rendering = new test::BoxOnlyContext();
  gl.context->attachedContext = rendering;
  GLuint texture = test::makeRedOverBlueTexture();
  gl.context->setDrawingBuffer(texture, true);
  DrawingBuffer* buffer = gl.context->getDrawingBuffer();
  gl.context->setDrawingBuffer(texture, false);
  EXPECT_EQ(gl.context->getDrawingBuffer(), buffer);
  EXPECT_TRUE(buffer->flipY);
  gl.context->blitDrawingBuffer();
  EXPECT_EQ(gl.present().pixel(5, 0), kRed);
  gl.context->attachedContext = nullptr;
  rendering->release();
  glDeleteTextures(1, &texture);
}

TEST(DrawingBufferTest, InitLeavesTheQuadsStateRecorded) {
  MainGL gl(10, 10);
  GLuint texture = test::makeRedOverBlueTexture();
  gl.context->setDrawingBuffer(texture, false);
  // A reference to the live record, so the checks below also see what later calls change.
  const GLStateShadow& s = *gl.context->getStateShadow();
  DrawingBufferProgram* program = gl.context->getDrawingBufferProgram();
  ASSERT_NE(program->program, 0u);
  EXPECT_EQ(gl.context->getDrawingBufferProgram(), program);  // built once
  EXPECT_TRUE(s.isEnabled(GL_CULL_FACE));
  EXPECT_FALSE(s.isEnabled(GL_BLEND));
  EXPECT_FALSE(s.isEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(s.arrayBuffer, gl.context->getDrawingBuffer()->vertexBuffer);
  EXPECT_TRUE(s.attrib(program->positionLocation)->enabled);
  EXPECT_TRUE(s.attrib(program->coordLocation)->enabled);
  EXPECT_EQ(s.framebuffer, gl.context->getDefaultFramebuffer());
  // A child context asks its root for the program.
  GLContext child(gl.metrics, gl.context.get(), 9);
  EXPECT_EQ(child.getDrawingBufferProgram(), program);
  // Constructing the child made it current; the delete still reaches the texture because both
  // contexts are in one share group.
  glDeleteTextures(1, &texture);
}

TEST(DrawingBufferTest, ShaderCompileFailureIsLoggedCutToTheBuffer) {
  MainGL gl(4, 4);
  std::vector<std::string> lines;
  int token = addLogObserver([&lines](int32_t, std::string_view text) { lines.emplace_back(text); });
  // Many undeclared names make a long info log.
  std::string source = "void main() {";
  for (int i = 0; i < 40; ++i) source += " gl_Position = undeclared_value_" + std::to_string(i) + ";";
  source += " }";
  EXPECT_EQ(DrawingBufferProgram::createShader(GL_VERTEX_SHADER, source.c_str()), 0u);
  // The observer writes into a local vector, so it is removed before the assertions, which can
  // leave the test early.
  removeLogObserver(token);
  ASSERT_FALSE(lines.empty());
  const std::string prefix = "DrawingBuffer::createShader fail: ";
  // Searching backwards from position 0 can match only at the start of the line.
  ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  // The limit of 199 characters applies to the info log alone, without the prefix.
  EXPECT_LE(lines[0].size() - prefix.size(), 199u);
  EXPECT_GT(lines[0].size(), prefix.size());
}

}  // namespace
}  // namespace vorel
