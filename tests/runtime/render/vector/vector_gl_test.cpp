// The vector renderer's GL back end, rendered headless and read back:
// paths, arcs, strokes, gradients, clips, composites, merged draws, image
// runs, the frame that outgrows 16-bit indices, paths beyond them and a
// line of text wider than a texture.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "tests/runtime/render/vector/vector_gl_test_support.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

using test::kOpaqueBlue;
using test::kOpaqueGreen;
using test::kOpaqueRed;
using test::kTransparent;
using test::near;
using test::Rgba;

constexpr float kPi = 3.14159265f;

class VectorGL : public test::VectorGLFixture {};

std::vector<uint8_t> gradientBytes(std::vector<float> header, std::vector<std::pair<float, uint32_t>> stops) {
  std::vector<uint8_t> bytes(header.size() * 4 + stops.size() * 8);
  std::memcpy(bytes.data(), header.data(), header.size() * 4);
  for (size_t i = 0; i < stops.size(); ++i) {
    std::memcpy(bytes.data() + header.size() * 4 + i * 8, &stops[i].first, 4);
    std::memcpy(bytes.data() + header.size() * 4 + i * 8 + 4, &stops[i].second, 4);
  }
  return bytes;
}

TEST_F(VectorGL, AFrameWithoutDrawingMakesNoDrawCalls) {
  begin();
  EXPECT_EQ(end(), 0u);
  EXPECT_TRUE(near(at(10, 10), kTransparent, 0));
}

TEST_F(VectorGL, FillRectInsideOutsideAndAntialiasedEdge) {
  begin();
  renderer->setFillColor(0xFF0000FF);
  renderer->fillRect(10, 20, 30, 10);
  renderer->fillRect(60.5f, 20, 10, 10);  // left edge across the middle of a pixel
  end();
  EXPECT_TRUE(near(at(10, 20), kOpaqueRed, 0));
  EXPECT_TRUE(near(at(39, 29), kOpaqueRed, 0));
  EXPECT_TRUE(near(at(25, 25), kOpaqueRed, 0));
  EXPECT_TRUE(near(at(9, 25), kTransparent, 0));
  EXPECT_TRUE(near(at(40, 25), kTransparent, 0));
  EXPECT_TRUE(near(at(25, 19), kTransparent, 0));
  EXPECT_TRUE(near(at(25, 30), kTransparent, 0));
  // Canvas row 20 is the framebuffer's row 20: the top of the canvas is the
  // first row of the texture.
  Rgba edge = at(60, 25);
  EXPECT_GT(edge.a, 64);
  EXPECT_LT(edge.a, 192);
  EXPECT_EQ(edge.r, edge.a);  // premultiplied red
}

TEST_F(VectorGL, ConcaveFillsGoThroughTheStencil) {
  begin();
  renderer->setFillColor(0x00FF00FF);
  // A "U": the notch between its arms stays empty.
  renderer->moveTo(10, 10);
  renderer->lineTo(20, 10);
  renderer->lineTo(20, 50);
  renderer->lineTo(50, 50);
  renderer->lineTo(50, 10);
  renderer->lineTo(60, 10);
  renderer->lineTo(60, 60);
  renderer->lineTo(10, 60);
  renderer->closePath();
  renderer->fill();
  end();
  EXPECT_TRUE(near(at(15, 30), kOpaqueGreen, 0));
  EXPECT_TRUE(near(at(55, 30), kOpaqueGreen, 0));
  EXPECT_TRUE(near(at(35, 55), kOpaqueGreen, 0));
  EXPECT_TRUE(near(at(35, 30), kTransparent, 0));
  EXPECT_TRUE(near(at(35, 5), kTransparent, 0));
}

TEST_F(VectorGL, CirclesAndRings) {
  begin();
  renderer->setFillColor(0x0000FFFF);
  renderer->arc(false, 30, 40, 20, 0, 2 * kPi);
  renderer->fill();
  // A ring: two circles of opposite directions make a hole.
  renderer->beginPath();
  renderer->arc(false, 90, 40, 20, 0, 2 * kPi);
  renderer->closePath();
  renderer->arc(true, 90, 40, 10, 2 * kPi, 0);
  renderer->closePath();
  renderer->fill();
  end();
  int inked = countInked(0, 10, 60, 70);
  EXPECT_NEAR(inked, kPi * 400, kPi * 400 * 0.04);
  EXPECT_TRUE(near(at(30, 40), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(30, 62), kTransparent, 0));
  EXPECT_TRUE(near(at(90, 40), kTransparent, 0));   // the hole
  EXPECT_TRUE(near(at(90, 25), kOpaqueBlue, 0));    // the ring
  EXPECT_TRUE(near(at(106, 40), kOpaqueBlue, 0));
  int ring = countInked(65, 15, 115, 65);
  EXPECT_NEAR(ring, kPi * (400 - 100), kPi * 300 * 0.06);
}

// Shapes over an opaque blue ground: inside an opaque shape the ground is
// gone, at its anti-aliased edge and under a translucent one it shows.
TEST_F(VectorGL, ShapesOverWhatIsAlreadyDrawn) {
  auto concave = [&](float x) {  // an "L", filled through the stencil
    renderer->beginPath();
    renderer->moveTo(x, 10);
    renderer->lineTo(x + 10.5f, 10);
    renderer->lineTo(x + 10.5f, 30);
    renderer->lineTo(x + 20, 30);
    renderer->lineTo(x + 20, 40);
    renderer->lineTo(x, 40);
    renderer->closePath();
    renderer->fill();
  };
  struct Case {
    const char* name;
    std::function<void()> draw;
    int insideX, insideY;  // a pixel inside the shape
    Rgba inside;
    int edgeX, edgeY;  // a pixel the shape's edge crosses in the middle (-1: none)
  };
  const Case cases[] = {
      {"opaque rectangle", [&] { renderer->fillRect(20.5f, 10, 30, 20); }, 35, 20, kOpaqueRed, 20, 20},
      {"translucent rectangle",
       [&] {
         renderer->setFillColor(0xFF000080);
         renderer->fillRect(20, 10, 30, 20);
       },
       35, 20, Rgba{128, 0, 127, 255}, -1, -1},
      {"opaque concave fill", [&] { concave(20); }, 25, 20, kOpaqueRed, 30, 20},
      {"opaque stroke",
       [&] {
         renderer->setStrokeColor(0xFF0000FF);
         renderer->setStrokeWidth(5);
         renderer->moveTo(10, 20);
         renderer->lineTo(100, 20);
         renderer->stroke();
       },
       50, 20, kOpaqueRed, 50, 22},
  };
  for (const Case& c : cases) {
    clear();
    begin();
    renderer->setFillColor(0x0000FFFF);
    renderer->fillRect(0, 0, 128, 96);
    renderer->setFillColor(0xFF0000FF);
    c.draw();
    end();
    EXPECT_TRUE(near(at(c.insideX, c.insideY), c.inside, 2)) << c.name;
    EXPECT_TRUE(near(at(120, 90), kOpaqueBlue, 0)) << c.name;
    if (c.edgeX >= 0) {
      Rgba edge = at(c.edgeX, c.edgeY);
      EXPECT_EQ(edge.a, 255) << c.name;
      EXPECT_GT(edge.r, 64) << c.name << " " << test::describe(edge);
      EXPECT_GT(edge.b, 64) << c.name << " " << test::describe(edge);
      EXPECT_NEAR(edge.r + edge.b, 255, 3) << c.name << " " << test::describe(edge);
    }
  }
}

TEST_F(VectorGL, StrokesWithCaps) {
  struct Case {
    int cap;
    bool reachesBeforeStart;  // pixel x = 7 on a line starting at x = 10, width 8
  } cases[] = {{0, false}, {1, true}, {2, true}};
  int row = 15;
  begin();
  renderer->setStrokeColor(0xFF0000FF);
  renderer->setStrokeWidth(8);
  for (const Case& c : cases) {
    renderer->beginPath();
    renderer->setLineCap(c.cap);
    renderer->moveTo(10, static_cast<float>(row));
    renderer->lineTo(60, static_cast<float>(row));
    renderer->stroke();
    row += 25;
  }
  end();
  row = 15;
  for (const Case& c : cases) {
    EXPECT_TRUE(near(at(35, row), kOpaqueRed, 0)) << c.cap;
    EXPECT_TRUE(near(at(35, row + 3), kOpaqueRed, 0)) << c.cap;
    EXPECT_TRUE(near(at(35, row + 6), kTransparent, 0)) << c.cap;
    if (c.reachesBeforeStart) {
      EXPECT_GT(at(7, row).a, 200) << c.cap;
    } else {
      EXPECT_TRUE(near(at(7, row), kTransparent, 0)) << c.cap;
    }
    row += 25;
  }
}

TEST_F(VectorGL, ThinStrokesFadeAndCrossingStrokesDoNotDoubleUp) {
  begin();
  renderer->setStrokeColor(0xFFFFFFFF);
  renderer->setStrokeWidth(0.5f);
  renderer->moveTo(10, 10.5f);
  renderer->lineTo(100, 10.5f);
  renderer->stroke();
  // A translucent polyline that crosses itself: the stencil keeps the
  // crossing from being painted twice.
  renderer->beginPath();
  renderer->setStrokeWidth(6);
  renderer->setStrokeColor(0x0000FF80);
  renderer->moveTo(20, 40);
  renderer->lineTo(80, 80);
  renderer->lineTo(80, 40);
  renderer->lineTo(20, 80);
  renderer->stroke();
  end();
  Rgba thin = at(50, 10);
  EXPECT_NEAR(thin.a, 255 * 0.5, 12);  // a one-pixel line at half the alpha, as the browser draws it
  Rgba single = at(80, 60);
  Rgba crossing = at(50, 60);
  EXPECT_NEAR(single.a, 128, 3);
  EXPECT_NEAR(crossing.a, single.a, 3);
}

TEST_F(VectorGL, GradientsAlongTheirLine) {
  begin();
  std::vector<uint8_t> horizontal = gradientBytes({0, 0, 100, 0}, {{0, 0xFF0000FF}, {1, 0x0000FFFF}});
  renderer->setFillGradient(VECTOR_GRADIENT_LINEAR, horizontal.data(), horizontal.size());
  renderer->fillRect(0, 0, 100, 10);
  std::vector<uint8_t> vertical = gradientBytes({0, 20, 0, 60}, {{0, 0x00FF00FF}, {1, 0x000000FF}});
  renderer->setFillGradient(VECTOR_GRADIENT_LINEAR, vertical.data(), vertical.size());
  renderer->fillRect(0, 20, 50, 40);
  std::vector<uint8_t> radial = gradientBytes({100, 60, 0, 100, 60, 20}, {{0, 0xFFFFFFFF}, {1, 0x000000FF}});
  renderer->setFillGradient(VECTOR_GRADIENT_RADIAL, radial.data(), radial.size());
  renderer->fillRect(70, 30, 58, 60);
  end();
  EXPECT_TRUE(near(at(1, 5), Rgba{252, 0, 3, 255}, 6));
  EXPECT_TRUE(near(at(98, 5), Rgba{5, 0, 250, 255}, 6));
  EXPECT_TRUE(near(at(50, 5), Rgba{127, 0, 128, 255}, 6));
  // Vertical: green at the top, black at the bottom, whatever the x.
  EXPECT_TRUE(near(at(10, 21), Rgba{0, 250, 0, 255}, 8));
  EXPECT_TRUE(near(at(40, 21), Rgba{0, 250, 0, 255}, 8));
  EXPECT_TRUE(near(at(25, 58), Rgba{0, 8, 0, 255}, 10));
  // Radial: white in the middle, black from the radius on.
  EXPECT_TRUE(near(at(100, 60), Rgba{248, 248, 248, 255}, 8));
  EXPECT_TRUE(near(at(110, 60), Rgba{127, 127, 127, 255}, 10));
  EXPECT_TRUE(near(at(100, 85), Rgba{0, 0, 0, 255}, 3));
}

TEST_F(VectorGL, ClipsLimitWhatFollowsUntilTheirRestore) {
  begin();
  renderer->save();
  renderer->rect(20, 20, 40, 40);
  renderer->clip();
  renderer->setFillColor(0x00FF00FF);
  renderer->fillRect(0, 0, 128, 96);
  renderer->restore();
  renderer->setFillColor(0xFF0000FF);
  renderer->fillRect(100, 0, 28, 10);  // after the restore: not clipped
  end();
  EXPECT_TRUE(near(at(40, 40), kOpaqueGreen, 0));
  EXPECT_TRUE(near(at(21, 21), kOpaqueGreen, 0));
  EXPECT_TRUE(near(at(10, 40), kTransparent, 0));
  EXPECT_TRUE(near(at(70, 40), kTransparent, 0));
  EXPECT_TRUE(near(at(40, 65), kTransparent, 0));
  EXPECT_TRUE(near(at(110, 5), kOpaqueRed, 0));
}

TEST_F(VectorGL, NestedClipsAndAClipLeftOpenAtTheFrameEnd) {
  begin();
  renderer->rect(10, 10, 60, 60);
  renderer->clip();
  renderer->save();
  renderer->beginPath();
  renderer->rect(30, 30, 10, 10);
  renderer->clip();
  renderer->setFillColor(0xFF0000FF);
  renderer->fillRect(0, 0, 128, 96);  // only the inner clip counts
  renderer->restore();
  renderer->setFillColor(0x0000FFFF);
  renderer->fillRect(0, 80, 128, 16);  // under the outer clip: outside it, nothing
  renderer->fillRect(0, 60, 20, 5);    // partly inside the outer clip
  end();
  EXPECT_TRUE(near(at(35, 35), kOpaqueRed, 0));
  EXPECT_TRUE(near(at(20, 20), kTransparent, 0));
  EXPECT_TRUE(near(at(50, 85), kTransparent, 0));
  EXPECT_TRUE(near(at(15, 62), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(5, 62), kTransparent, 0));

  // The next frame starts unclipped.
  begin();
  renderer->setFillColor(0x00FF00FF);
  renderer->fillRect(100, 80, 10, 10);
  end();
  EXPECT_TRUE(near(at(105, 85), kOpaqueGreen, 0));
}

struct CompositeCase {
  int operation;
  const char* name;
  Rgba destinationOnly;
  Rgba overlap;
  Rgba sourceOnly;
};

TEST_F(VectorGL, CompositeOperations) {
  const Rgba red = kOpaqueRed, blue = kOpaqueBlue, none = kTransparent;
  const CompositeCase cases[] = {
      {1, "source-over", red, blue, blue},
      // These keep nothing of the destination outside the source's shape.
      {2, "source-in", none, blue, none},
      {3, "source-out", none, none, blue},
      {4, "source-atop", red, blue, none},
      {5, "destination-over", red, red, blue},
      {6, "destination-in", none, red, none},
      {7, "destination-out", red, none, none},
      {8, "destination-atop", none, red, blue},
      {9, "lighter", red, Rgba{255, 0, 255, 255}, blue},
      {10, "copy", none, blue, blue},
      {11, "xor", red, none, blue},
  };
  for (const CompositeCase& c : cases) {
    clear();
    begin();
    renderer->setFillColor(0xFF0000FF);
    renderer->fillRect(0, 0, 60, 20);
    renderer->setCompositeOperation(c.operation);
    renderer->setFillColor(0x0000FFFF);
    renderer->fillRect(40, 0, 60, 20);
    end();
    EXPECT_TRUE(near(at(20, 10), c.destinationOnly, 0)) << c.name;
    EXPECT_TRUE(near(at(50, 10), c.overlap, 0)) << c.name;
    EXPECT_TRUE(near(at(80, 10), c.sourceOnly, 0)) << c.name;
  }
}

TEST_F(VectorGL, MergedFillsAndTheirOverlaps) {
  // Two concave shapes of one translucent paint merge into one stencil
  // fill: their overlap is covered once.
  auto l = [&](float x, float y) {
    renderer->beginPath();
    renderer->moveTo(x, y);
    renderer->lineTo(x + 40, y);
    renderer->lineTo(x + 40, y + 10);
    renderer->lineTo(x + 10, y + 10);
    renderer->lineTo(x + 10, y + 40);
    renderer->lineTo(x, y + 40);
    renderer->closePath();
    renderer->fill();
  };
  begin();
  renderer->setFillColor(0xFF000080);
  l(10, 10);
  l(15, 5);
  ASSERT_EQ(backend->callCount(), 1u);
  EXPECT_EQ(backend->callType(0), VECTOR_CALL_FILL);
  EXPECT_EQ(backend->callPathCount(0), 2);
  // Two convex rectangles merge into plain triangles: the overlap gets
  // painted twice.
  renderer->fillRect(70, 10, 20, 20);
  renderer->fillRect(80, 20, 20, 20);
  EXPECT_EQ(backend->callCount(), 2u);
  EXPECT_EQ(backend->callType(1), VECTOR_CALL_CONVEX_FILL);
  end();
  Rgba single = at(12, 30);
  EXPECT_NEAR(single.a, 128, 2);
  EXPECT_NEAR(at(17, 12).a, single.a, 2);  // in both L shapes
  Rgba twice = at(85, 25);
  EXPECT_NEAR(twice.a, 128 + 128 * 127 / 255, 3);
}

TEST_F(VectorGL, ManyFillsOfOnePaintTakeAFewDrawCalls) {
  begin();
  renderer->setFillColor(0x00FF00FF);
  for (int i = 0; i < 500; ++i) renderer->fillRect(static_cast<float>(i % 100), static_cast<float>(i / 100) * 10, 1, 5);
  EXPECT_EQ(backend->callCount(), 1u);
  EXPECT_LE(end(), 2u);
  EXPECT_TRUE(near(at(50, 42), kOpaqueGreen, 0));
}

TEST_F(VectorGL, AFrameBeyond65536VerticesDrawsEveryShape) {
  // 1 x 1 rectangles, 16 vertices each: far more than 16-bit indices reach.
  begin();
  renderer->setFillColor(0xFF0000FF);
  int drawn = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 128; ++x) {
      if ((x + y) % 2 == 0) {
        renderer->fillRect(static_cast<float>(x), static_cast<float>(y), 1, 1);
        ++drawn;
      }
    }
  }
  EXPECT_GT(drawn * 16, 65536);
  end();
  EXPECT_GE(backend->earlyFlushCount(), 1u);
  int wrong = 0;
  std::vector<uint8_t> pixels = HeadlessGL::readPixels(0, 0, 128, 80);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 128 + x) * 4];
      // Every filled cell is red; its fringe bleeds half a pixel into the
      // empty neighbours, which therefore are red too but never blue/green.
      if ((x + y) % 2 == 0 && (p[0] != 255 || p[3] != 255)) ++wrong;
      if (p[1] != 0 || p[2] != 0) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(VectorGL, AnEarlyFlushKeepsAnOpenClip) {
  begin();
  renderer->rect(0, 0, 64, 96);
  renderer->clip();
  renderer->setFillColor(0x0000FFFF);
  for (int i = 0; i < 6000; ++i) renderer->fillRect(static_cast<float>(i % 128), 0, 1, 50);
  EXPECT_GE(backend->earlyFlushCount(), 1u);
  renderer->fillRect(0, 60, 128, 10);
  end();
  EXPECT_TRUE(near(at(30, 25), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(100, 25), kTransparent, 0));
  EXPECT_TRUE(near(at(30, 65), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(100, 65), kTransparent, 0));
}

// An image command sampling a 2 x 2 texture (red over blue) through a
// texture object shared by every command.
std::unique_ptr<ImageCommand> spriteCommand(WebGLTexture* source, float x, float y, float w, float h) {
  auto command = std::make_unique<ImageCommand>();
  command->source.reset(source);
  const float v[16] = {x, y + h, 0, 1, x, y, 0, 0, x + w, y + h, 1, 1, x + w, y, 1, 0};
  std::memcpy(command->vertices, v, sizeof v);
  return command;
}

GLuint makeTexture2x2() {
  const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  GLuint texture = test::currentCalls().genTexture();
  test::currentCalls().bindTexture(GL_TEXTURE_2D, texture);
  test::currentCalls().pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  test::currentCalls().texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  test::currentCalls().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  test::currentCalls().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  test::currentCalls().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  test::currentCalls().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  test::currentCalls().bindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

TEST_F(VectorGL, ImageRunsOfOneTextureBecomeOneDraw) {
  ObjectRef<WebGLTexture> atlas = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, makeTexture2x2(), false));
  begin();
  for (int i = 0; i < 2000; ++i) {
    renderer->setGlobalAlpha(i == 1999 ? 0.5f : 1.0f);
    renderer->addImageCommand(spriteCommand(atlas.get(), static_cast<float>(i % 16) * 8, static_cast<float>(i / 16 % 6) * 16, 8, 16));
  }
  // A different texture starts a new run; the same one after it another.
  ObjectRef<WebGLTexture> other = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, makeTexture2x2(), false));
  renderer->setGlobalAlpha(1);
  renderer->addImageCommand(spriteCommand(other.get(), 0, 80, 8, 16));
  renderer->addImageCommand(spriteCommand(atlas.get(), 8, 80, 8, 16));
  ASSERT_EQ(backend->callCount(), 3u);
  EXPECT_EQ(backend->callSpriteCount(0), 2000);
  uint32_t calls = end();
  EXPECT_EQ(calls, 3u);
  // The last sprite of the run (x 120..128, y 16..32... of its cell) was
  // drawn at half alpha over an opaque one: the earlier sprites in that
  // cell were opaque, so it stays opaque; an untouched sprite is exact.
  EXPECT_TRUE(near(at(3, 3), kOpaqueRed, 0));
  EXPECT_TRUE(near(at(3, 12), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(3, 84), kOpaqueRed, 0));
}

TEST_F(VectorGL, PerSpriteAlphaTravelsWithTheVertices) {
  ObjectRef<WebGLTexture> atlas = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, makeTexture2x2(), false));
  begin();
  const float alphas[4] = {1.0f, 0.5f, 0.25f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    renderer->setGlobalAlpha(alphas[i]);
    renderer->addImageCommand(spriteCommand(atlas.get(), static_cast<float>(i) * 20, 0, 16, 16));
  }
  EXPECT_EQ(backend->callCount(), 1u);
  end();
  for (int i = 0; i < 4; ++i) {
    Rgba p = at(i * 20 + 4, 2);
    EXPECT_NEAR(p.a, 255 * alphas[i], 2) << i;
    EXPECT_NEAR(p.r, 255 * alphas[i], 2) << i;
  }
}

TEST_F(VectorGL, LatinAndChineseText) {
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  begin();
  renderer->addTextCommand(font.createFillTextCommand("HH", 0xFF0000FF, false, false, 0, 0, identity, 4, 40, 32, 1));
  renderer->addTextCommand(font.createFillTextCommand("中文", 0x0000FFFF, false, false, 5, 2, identity, 124, 90, 24, 1));
  end();
  // 'H' stems: the left stem of the first H is near x = 4 + 3 .. 4 + 7.
  int red = 0, blue = 0;
  std::vector<uint8_t> pixels = HeadlessGL::readPixels(0, 0, 128, 96);
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 128 + x) * 4];
      if (p[3] > 200 && p[0] > 200) {
        ++red;
        EXPECT_GE(x, 4);
        EXPECT_LE(y, 40);  // above the alphabetic baseline
        EXPECT_GE(y, 40 - 26);
      }
      if (p[3] > 200 && p[2] > 200) {
        ++blue;
        EXPECT_LE(x, 124);  // right aligned at 124
        EXPECT_GE(x, 124 - 50);
        EXPECT_LE(y, 90);   // the bottom of the em box on y = 90
      }
    }
  }
  EXPECT_GT(red, 150);
  EXPECT_GT(blue, 150);
}

// A star of `points` outline points alternating between two radii around
// (64, 48): far more vertices than 16-bit indices reach, with edges long
// enough (2 px) that none is merged away.
void starPath(VectorRenderer& renderer, int points, float inner, float outer) {
  renderer.beginPath();
  for (int i = 0; i < points; ++i) {
    float angle = 2 * kPi * static_cast<float>(i) / static_cast<float>(points);
    float radius = i % 2 ? inner : outer;
    float x = 64 + radius * std::cos(angle), y = 48 + radius * std::sin(angle);
    if (i == 0) {
      renderer.moveTo(x, y);
    } else {
      renderer.lineTo(x, y);
    }
  }
  renderer.closePath();
}

constexpr int kStarPoints = 120000;

// Pixels of the frame whose centre lies between two distances of the
// star's centre (and left of `maxX`), that are not what `expected` says.
int wrongInRing(float from, float to, const std::function<bool(const uint8_t*)>& expected, int maxX = 128) {
  std::vector<uint8_t> pixels = HeadlessGL::readPixels(0, 0, 128, 96);
  int wrong = 0;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < maxX; ++x) {
      float r = std::hypot(static_cast<float>(x) + 0.5f - 64, static_cast<float>(y) + 0.5f - 48);
      if (r < from || r > to) continue;
      if (!expected(&pixels[(static_cast<size_t>(y) * 128 + x) * 4])) ++wrong;
    }
  }
  return wrong;
}

bool isColour(const uint8_t* p, int r, int g, int b, int a, int tolerance = 3) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance &&
         std::abs(p[3] - a) <= tolerance;
}

bool isEmpty(const uint8_t* p) {
  return isColour(p, 0, 0, 0, 0, 0);
}

// A path beyond 16-bit indices draws in several runs of one draw: every
// triangle once, a stroke's passes over all its runs in turn, so that
// translucent paint is laid once wherever the runs meet (the cuts fall
// anywhere, inside joins too).
TEST_F(VectorGL, PathsBeyondSixteenBitIndicesDrawWhole) {
  struct Case {
    const char* name;
    bool stroke;
    uint32_t paint;
    float from, to;  // the ring that must be painted
    int r, g, b, a;  // premultiplied, as read back
  } cases[] = {
      {"opaque fill", false, 0xFF0000FF, 0, 37, 255, 0, 0, 255},
      {"translucent fill", false, 0xFF000080, 0, 37, 128, 0, 0, 128},
      {"translucent stroke", true, 0x0000FF80, 38.7f, 39.3f, 0, 0, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    begin();
    starPath(*renderer, kStarPoints, 38, 40);
    if (c.stroke) {
      renderer->setStrokeColor(c.paint);
      renderer->setStrokeWidth(1);
      renderer->stroke();
    } else {
      renderer->setFillColor(c.paint);
      renderer->fill();
    }
    EXPECT_GT(backend->vertexCount(), 2u * kVectorMaxFrameVertices);
    end();
    EXPECT_EQ(wrongInRing(c.from, c.to, [&](const uint8_t* p) { return isColour(p, c.r, c.g, c.b, c.a); }), 0);
    if (c.stroke) {
      EXPECT_EQ(wrongInRing(0, 36, isEmpty), 0);
    }
    EXPECT_EQ(wrongInRing(41.5f, 1000, isEmpty), 0);
  }
}

TEST_F(VectorGL, PathsBeyondSixteenBitIndicesUnderAClipAndAsAClip) {
  // Drawn inside a clip, between shapes of the same frame.
  begin();
  renderer->setFillColor(0x0000FFFF);
  renderer->fillRect(0, 0, 10, 10);
  renderer->save();
  renderer->beginPath();
  renderer->rect(0, 0, 64, 96);
  renderer->clip();
  renderer->setFillColor(0xFF0000FF);
  starPath(*renderer, kStarPoints, 38, 40);
  renderer->fill();
  renderer->restore();
  renderer->setFillColor(0x00FF00FF);
  renderer->fillRect(118, 86, 10, 10);
  end();
  EXPECT_EQ(wrongInRing(0, 37, [](const uint8_t* p) { return isColour(p, 255, 0, 0, 255); }, 63), 0);
  EXPECT_TRUE(near(at(100, 48), kTransparent, 0));  // right of the clip
  EXPECT_TRUE(near(at(66, 48), kTransparent, 0));
  EXPECT_TRUE(near(at(5, 5), kOpaqueBlue, 0));
  EXPECT_TRUE(near(at(122, 90), kOpaqueGreen, 0));

  // The star itself as the clip.
  clear();
  begin();
  renderer->save();
  starPath(*renderer, kStarPoints, 38, 40);
  renderer->clip();
  renderer->setFillColor(0x00FF00FF);
  renderer->fillRect(0, 0, 128, 96);
  renderer->restore();
  end();
  EXPECT_EQ(wrongInRing(0, 37, [](const uint8_t* p) { return isColour(p, 0, 255, 0, 255); }), 0);
  EXPECT_EQ(wrongInRing(41.5f, 1000, isEmpty), 0);
}

// A line of 5,000 characters is far wider than a texture may be: it draws
// in tiles, its first and last glyphs and everything between.
TEST_F(VectorGL, ALineOfFiveThousandCharactersDraws) {
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  std::string text(4990, '8');
  text += "HHHHHHHHHH";
  ASSERT_EQ(text.size(), 5000u);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const float squeezed[6] = {0.002f, 0, 0, 1, 0, 0};
  begin();
  renderer->addTextCommand(font.createFillTextCommand(text, 0xFF0000FF, false, false, 0, 0, identity, 2, 20, 16, 1));
  renderer->addTextCommand(font.createFillTextCommand(text, 0x0000FFFF, false, false, 0, 2, identity, 126, 50, 16, 1));
  // The whole line squeezed to a hundred pixels or so: every tile shows.
  renderer->addTextCommand(font.createFillTextCommand(text, 0x00FF00FF, false, false, 0, 0, squeezed, 0, 90, 16, 1));
  end();
  std::vector<uint8_t> pixels = HeadlessGL::readPixels(0, 0, 128, 96);
  auto inked = [&](int x0, int x1, int y0, int y1, int channel) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 128 + x) * 4];
        count += p[channel] > 128 && p[3] > 128 ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(inked(2, 128, 4, 22, 0), 300);   // the first glyphs, from x = 2
  EXPECT_EQ(inked(0, 2, 0, 96, 0), 0);
  EXPECT_GT(inked(0, 127, 34, 52, 2), 300);  // the last ones, ending at x = 126
  EXPECT_EQ(inked(127, 128, 0, 96, 2), 0);
  // Squeezed, the line spans about 90 pixels: each band of 8 has ink.
  for (int band = 0; band + 8 <= 80; band += 8) {
    EXPECT_GT(inked(band, band + 8, 74, 92, 1), 0) << "pixels " << band << " to " << band + 8;
  }
}

}  // namespace
}  // namespace vorel
