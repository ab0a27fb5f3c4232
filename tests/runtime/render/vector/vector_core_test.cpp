// The vector renderer's core without GL: transforms, commands, flattening,
// the state stack, clips, paints and tessellation, observed through a back
// end that records what it is handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/vector/vector_context.h"

namespace vorel {
namespace {

constexpr float kPi = 3.14159265f;

struct RecordedPath {
  std::vector<VectorVertex> fill;
  std::vector<VectorVertex> stroke;
  std::vector<VectorVertex> plain;
  bool closed = false;
  bool convex = false;
  int count = 0;
};

struct RecordedCall {
  explicit RecordedCall(std::string k = "") : kind(std::move(k)) {}
  std::string kind;  // "fill", "stroke", "clip", "pop", "text", "image"
  VectorPaint paint;
  CompositeState composite;
  float width = 0;
  float bounds[4] = {0, 0, 0, 0};
  std::vector<RecordedPath> paths;
};

class RecordingBackend : public VectorBackend {
 public:
  struct Log {
    std::vector<RecordedCall> calls;
    std::vector<std::string> events;  // texture and frame events in order
    std::vector<std::vector<uint8_t>> textures;
    float viewWidth = 0, viewHeight = 0;
  };
  explicit RecordingBackend(Log* log) : log_(log) {}

  bool renderCreate() override { return true; }
  int32_t createTexture(int32_t type, int32_t w, int32_t h, int32_t flags, const uint8_t* pixels) override {
    log_->textures.emplace_back(pixels, pixels + static_cast<size_t>(w) * h * (type == VECTOR_TEXTURE_RGBA ? 4 : 1));
    int32_t id = static_cast<int32_t>(log_->textures.size());
    log_->events.push_back("create " + std::to_string(id));
    return id;
  }
  bool deleteTexture(int32_t id) override {
    log_->events.push_back("delete " + std::to_string(id));
    return true;
  }
  void viewport(float w, float h) override {
    log_->viewWidth = w;
    log_->viewHeight = h;
  }
  void flush(int32_t flipY) override { log_->events.push_back("flush"); }
  void renderFill(const VectorPaint& paint, const CompositeState& composite, const VectorScissor&, float,
                  const float bounds[4], const VectorPath* paths, int32_t count) override {
    RecordedCall call = record("fill", paths, count);
    call.paint = paint;
    call.composite = composite;
    std::copy(bounds, bounds + 4, call.bounds);
    log_->calls.push_back(call);
  }
  void renderStroke(const VectorPaint& paint, const CompositeState& composite, const VectorScissor&, float,
                    float width, const VectorPath* paths, int32_t count) override {
    RecordedCall call = record("stroke", paths, count);
    call.paint = paint;
    call.composite = composite;
    call.width = width;
    log_->calls.push_back(call);
  }
  void renderClip(const CompositeState& composite, const VectorPath* paths, int32_t count) override {
    RecordedCall call = record("clip", paths, count);
    call.composite = composite;
    log_->calls.push_back(call);
  }
  void renderClipPop() override { log_->calls.push_back(RecordedCall{"pop"}); }
  void renderText(std::unique_ptr<TextCommand>, const CompositeState& composite, const VectorPaint& paint,
                  const VectorScissor&) override {
    RecordedCall call{"text"};
    call.paint = paint;
    call.composite = composite;
    log_->calls.push_back(call);
  }
  void renderImage(std::unique_ptr<ImageCommand>, const CompositeState& composite, const VectorPaint& paint,
                   const VectorScissor&) override {
    RecordedCall call{"image"};
    call.paint = paint;
    call.composite = composite;
    log_->calls.push_back(call);
  }

 private:
  RecordedCall record(const char* kind, const VectorPath* paths, int32_t count) {
    RecordedCall call{kind};
    for (int32_t i = 0; i < count; ++i) {
      RecordedPath path;
      if (paths[i].fill) path.fill.assign(paths[i].fill, paths[i].fill + paths[i].fillCount);
      if (paths[i].stroke) path.stroke.assign(paths[i].stroke, paths[i].stroke + paths[i].strokeCount);
      if (paths[i].plain) path.plain.assign(paths[i].plain, paths[i].plain + paths[i].plainCount);
      path.closed = paths[i].closed;
      path.convex = paths[i].convex;
      path.count = paths[i].count;
      call.paths.push_back(path);
    }
    return call;
  }
  Log* log_;
};

class VectorCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = VectorContext::create(std::make_unique<RecordingBackend>(&log));
    ASSERT_TRUE(context);
    context->beginFrame(200, 100);
  }
  const RecordedCall& last() const { return log.calls.back(); }

  RecordingBackend::Log log;
  std::unique_ptr<VectorContext> context;
};

void expectPoint(const VectorTransform& t, float x, float y, float ex, float ey) {
  float ox, oy;
  t.apply(x, y, &ox, &oy);
  EXPECT_NEAR(ox, ex, 1e-4) << "x of (" << x << ", " << y << ")";
  EXPECT_NEAR(oy, ey, 1e-4) << "y of (" << x << ", " << y << ")";
}

struct Extent {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};

Extent extentOf(const std::vector<VectorVertex>& verts) {
  Extent e;
  for (const VectorVertex& v : verts) {
    e.minX = std::min(e.minX, v.x);
    e.minY = std::min(e.minY, v.y);
    e.maxX = std::max(e.maxX, v.x);
    e.maxY = std::max(e.maxY, v.y);
  }
  return e;
}

// ---------------------------------------------------------------------------

TEST_F(VectorCoreTest, TransformsApplyTheNewMatrixFirst) {
  context->translate(10, 20);
  context->scale(2, 3);
  expectPoint(context->state().transform, 1, 1, 12, 23);
  context->rotate(kPi / 2);
  // Rotated first: (1, 0) -> (0, 1) -> scaled (0, 3) -> moved (10, 23).
  expectPoint(context->state().transform, 1, 0, 10, 23);
  context->setTransform(1, 0, 0, 1, 5, 5);
  expectPoint(context->state().transform, 1, 1, 6, 6);
  context->transform(2, 0, 0, 2, 1, 0);
  expectPoint(context->state().transform, 1, 1, 8, 7);
}

TEST_F(VectorCoreTest, CommandsAreStoredTransformedAndTheCurrentPointIsNot) {
  context->translate(100, 0);
  context->moveTo(1, 2);
  context->lineTo(3, 4);
  const std::vector<float>& c = context->commands();
  const std::vector<float> expected = {VECTOR_MOVETO, 101, 2, VECTOR_LINETO, 103, 4};
  EXPECT_EQ(c, expected);
  EXPECT_FLOAT_EQ(context->commandX(), 3);
  EXPECT_FLOAT_EQ(context->commandY(), 4);
  // A quadratic curve becomes a cubic one with control points at 2/3.
  context->quadTo(6, 4, 6, 10);
  const float* q = context->commands().data() + 6;
  EXPECT_EQ(q[0], VECTOR_BEZIERTO);
  EXPECT_NEAR(q[1], 100 + 3 + 0.6666667f * 3, 1e-4);
  EXPECT_NEAR(q[2], 4, 1e-4);
  EXPECT_NEAR(q[3], 100 + 6, 1e-4);
  EXPECT_NEAR(q[4], 10 + 0.6666667f * (4 - 10), 1e-4);
}

TEST_F(VectorCoreTest, ASegmentAfterACloseStartsANewSubpathWhereTheClosedOneBegan) {
  context->translate(100, 0);
  context->moveTo(1, 2);
  context->lineTo(3, 4);
  context->closePath();
  // The current point goes back to where the subpath began.
  EXPECT_FLOAT_EQ(context->commandX(), 1);
  EXPECT_FLOAT_EQ(context->commandY(), 2);
  // The curve starts a new subpath there, though the transform changed.
  context->translate(50, 0);
  context->quadTo(6, 4, 6, 10);
  const float* q = context->commands().data() + 7;
  EXPECT_EQ(q[0], VECTOR_MOVETO);
  EXPECT_FLOAT_EQ(q[1], 101);
  EXPECT_FLOAT_EQ(q[2], 2);
  EXPECT_EQ(q[3], VECTOR_BEZIERTO);
  EXPECT_NEAR(q[4], 150 + 1 + 0.6666667f * 5, 1e-4);
  EXPECT_NEAR(q[5], 2 + 0.6666667f * 2, 1e-4);
  // After rect(), at the rectangle's corner.
  context->beginPath();
  context->rect(10, 20, 30, 40);
  context->lineTo(0, 0);
  const std::vector<float>& r = context->commands();
  ASSERT_EQ(r.size(), 13u + 6u);
  const std::vector<float> after(r.begin() + 13, r.end());
  EXPECT_EQ(after, (std::vector<float>{VECTOR_MOVETO, 160, 20, VECTOR_LINETO, 150, 0}));
}

TEST_F(VectorCoreTest, ArcSegments) {
  struct Case {
    bool anticlockwise;
    float a0, a1;
    int segments;
  } cases[] = {
      {false, 0, 2 * kPi, 4},      // full circle
      {false, 0, 7 * kPi, 4},      // beyond a full turn: still one circle
      {false, 0, 0.01f, 1},        // a tiny arc still gets one segment
      {false, 0, kPi, 2},
      {true, 0, kPi / 2, 3},       // anticlockwise the long way round: 3/4 turn
      {false, kPi / 2, 0, 3},      // clockwise from 90 to 0 degrees: also 3/4 turn
      {true, 0, 2 * kPi, 4},       // a whole turn written the other way: the whole circle
      {false, 0, -2 * kPi, 4},
      {true, 0, 4 * kPi, 4},
  };
  for (const Case& c : cases) {
    context->beginPath();
    context->arc(c.anticlockwise, 50, 50, 10, c.a0, c.a1);
    const std::vector<float>& commands = context->commands();
    ASSERT_EQ(commands.size(), static_cast<size_t>(3 + 7 * c.segments)) << c.a0 << " " << c.a1;
    EXPECT_EQ(commands[0], VECTOR_MOVETO);
    EXPECT_NEAR(commands[1], 50 + 10 * std::cos(c.a0), 1e-4);
    EXPECT_NEAR(commands[2], 50 + 10 * std::sin(c.a0), 1e-4);
  }
  // With commands already there the arc starts with a line.
  context->beginPath();
  context->moveTo(0, 0);
  context->arc(false, 50, 50, 10, 0, kPi);
  EXPECT_EQ(context->commands()[3], VECTOR_LINETO);
  // Anticlockwise half circle passes through the top (y = 40), clockwise
  // through the bottom (y = 60), in y-down canvas coordinates.
  for (bool anticlockwise : {false, true}) {
    context->beginPath();
    context->arc(anticlockwise, 50, 50, 10, 0, kPi);
    context->fill();
    Extent e = extentOf(last().paths[0].fill);
    if (anticlockwise) {
      EXPECT_NEAR(e.minY, 40, 1.0f);
      EXPECT_NEAR(e.maxY, 50, 1.0f);
    } else {
      EXPECT_NEAR(e.minY, 50, 1.0f);
      EXPECT_NEAR(e.maxY, 60, 1.0f);
    }
  }
}

// Only an outline that turns one way at every corner and goes round once
// is convex (drawn as a fan without the stencil): a star through every
// other corner of a pentagon turns one way but goes round twice.
TEST_F(VectorCoreTest, AnOutlineThatGoesRoundTwiceIsNotConvex) {
  for (int step : {1, 2}) {
    context->beginPath();
    for (int i = 0; i < 5; ++i) {
      float a = static_cast<float>(i * step) * 2 * kPi / 5;
      context->lineTo(50 + 20 * std::cos(a), 50 + 20 * std::sin(a));
    }
    context->closePath();
    context->fill();
    EXPECT_EQ(last().paths[0].convex, step == 1) << "every " << step << " corner(s)";
  }
}

// The caps of a stroke along a half circle stand square to the circle at
// its ends (on the line through the centre), whatever chords flatten it.
TEST_F(VectorCoreTest, CapsOfAStrokeAlongAnArcStandSquareToIt) {
  for (bool anticlockwise : {false, true}) {
    context->beginPath();
    context->arc(anticlockwise, 50, 40, 25, kPi, 2 * kPi);
    context->setStrokeWidth(16);
    context->stroke();
    const std::vector<VectorVertex>& strip = last().paths[0].stroke;
    ASSERT_GE(strip.size(), 8u);
    // The butt cap at each end: two pairs of vertices across the line.
    for (size_t first : {size_t{0}, strip.size() - 4}) {
      EXPECT_NEAR(strip[first].y, strip[first + 1].y, 0.01f) << anticlockwise << " at " << first;
      EXPECT_NEAR(strip[first + 2].y, strip[first + 3].y, 0.01f) << anticlockwise << " at " << first;
    }
  }
}

TEST_F(VectorCoreTest, CircleFlattensWithinTolerance) {
  context->arc(false, 100, 50, 40, 0, 2 * kPi);
  context->closePath();
  context->clip();  // plain outline vertices, no fringe
  const RecordedPath& path = last().paths[0];
  ASSERT_GT(path.plain.size(), 16u);
  for (const VectorVertex& v : path.plain) {
    EXPECT_NEAR(std::hypot(v.x - 100, v.y - 50), 40, 0.3f);
  }
  EXPECT_TRUE(path.closed);
}

TEST_F(VectorCoreTest, StateStackHoldsThirtyTwoStates) {
  EXPECT_EQ(context->stateCount(), 1);
  for (int i = 0; i < 31; ++i) {
    context->setGlobalAlpha(static_cast<float>(i) / 100);
    context->save();
  }
  EXPECT_EQ(context->stateCount(), 32);
  context->setGlobalAlpha(0.77f);
  context->save();  // no room: nothing happens
  EXPECT_EQ(context->stateCount(), 32);
  context->restore();  // removes the state the 31st save pushed
  EXPECT_EQ(context->stateCount(), 31);
  EXPECT_FLOAT_EQ(context->state().alpha, 0.30f);
  for (int i = 0; i < 40; ++i) context->restore();
  EXPECT_EQ(context->stateCount(), 1);
  EXPECT_FLOAT_EQ(context->state().alpha, 0.0f);
  // A new frame starts from one default state.
  context->setFillColor(0xFF0000FF);
  context->save();
  context->beginFrame(10, 10);
  EXPECT_EQ(context->stateCount(), 1);
  EXPECT_FLOAT_EQ(context->state().fill.innerColor.r, 1.0f);
  EXPECT_FLOAT_EQ(context->state().fill.innerColor.g, 1.0f);  // white again
  EXPECT_FLOAT_EQ(context->state().strokeWidth, 1.0f);
  EXPECT_EQ(context->state().lineCap, VECTOR_CAP_BUTT);
}

TEST_F(VectorCoreTest, ClipsArePoppedByTheRestoreOfTheLevelThatSetThem) {
  auto pops = [&] { return std::count_if(log.calls.begin(), log.calls.end(), [](const RecordedCall& c) { return c.kind == "pop"; }); };
  // Restoring the bottom state pops its clip and keeps the state.
  context->rect(0, 0, 10, 10);
  context->clip();
  context->restore();
  EXPECT_EQ(pops(), 1);
  EXPECT_EQ(context->stateCount(), 1);
  context->restore();  // nothing left to pop
  EXPECT_EQ(pops(), 1);

  // A clip set before a save stays in force after the matching restore.
  context->clip();
  context->save();
  context->restore();
  EXPECT_EQ(pops(), 1);
  // A clip set inside a save is popped by its restore.
  context->save();
  context->clip();
  context->clip();
  context->restore();
  EXPECT_EQ(pops(), 3);
  context->restore();  // the outer clip
  EXPECT_EQ(pops(), 4);
}

TEST_F(VectorCoreTest, PathsFromCommands) {
  // A lone moveTo makes a one-point path; lineTo on an empty path starts one.
  context->moveTo(5, 5);
  context->fill();
  ASSERT_EQ(last().paths.size(), 1u);
  EXPECT_EQ(last().paths[0].count, 1);
  context->beginPath();
  context->lineTo(5, 5);
  context->lineTo(50, 5);
  context->lineTo(50, 50);
  context->fill();
  ASSERT_EQ(last().paths.size(), 1u);
  EXPECT_EQ(last().paths[0].count, 3);
  EXPECT_FALSE(last().paths[0].closed);
  // A subpath whose last point equals its first is closed without Close
  // for a fill. A stroke keeps it open where it meets its start at a corner
  // (caps at both ends, no join there), and closes it where it goes
  // straight on (a whole circle).
  context->beginPath();
  context->moveTo(0, 0);
  context->lineTo(10, 0);
  context->lineTo(10, 10);
  context->lineTo(0.001f, 0.001f);
  context->fill();
  EXPECT_TRUE(last().paths[0].closed);
  EXPECT_EQ(last().paths[0].count, 3);
  context->stroke();
  EXPECT_FALSE(last().paths[0].closed);
  EXPECT_EQ(last().paths[0].count, 4);
  context->closePath();
  context->stroke();
  EXPECT_TRUE(last().paths[0].closed);
  EXPECT_EQ(last().paths[0].count, 3);
  context->beginPath();
  context->moveTo(20, 10);
  context->arc(false, 10, 10, 10, 0, 6.2831855f);
  context->stroke();
  EXPECT_TRUE(last().paths[0].closed);
  // Two moveTo's make two paths; points closer than 0.01 merge.
  context->beginPath();
  context->moveTo(0, 0);
  context->lineTo(10, 0);
  context->lineTo(10.001f, 0);
  context->moveTo(20, 20);
  context->lineTo(30, 30);
  context->stroke();
  ASSERT_EQ(last().paths.size(), 2u);
  EXPECT_EQ(last().paths[0].count, 2);
}

TEST_F(VectorCoreTest, CurvesThroughInfinityStayShort) {
  const float inf = std::numeric_limits<float>::infinity();
  context->moveTo(0, 0);
  for (int i = 0; i < 100; ++i) context->bezierTo(inf, 0, -inf, 10, 10, 10);
  context->stroke();
  // Without the guard every curve would split ten levels deep.
  EXPECT_LE(context->pathCache().outlinePoints.size(), 3u);
}

TEST_F(VectorCoreTest, GrowingAPathAfterAFillKeepsItsShape) {
  // Drawn clockwise on screen: the working copy gets reversed for the
  // fill; the points added afterwards must still follow the outline order.
  const float points[][2] = {{10, 10}, {60, 10}, {60, 60}, {35, 80}, {10, 60}};
  context->moveTo(points[0][0], points[0][1]);
  for (int i = 1; i < 5; ++i) {
    context->lineTo(points[i][0], points[i][1]);
    context->fill();
  }
  RecordedCall incremental = last();
  context->beginPath();
  context->moveTo(points[0][0], points[0][1]);
  for (int i = 1; i < 5; ++i) context->lineTo(points[i][0], points[i][1]);
  context->fill();
  const RecordedCall& oneShot = last();
  ASSERT_EQ(incremental.paths[0].fill.size(), oneShot.paths[0].fill.size());
  for (size_t i = 0; i < oneShot.paths[0].fill.size(); ++i) {
    EXPECT_FLOAT_EQ(incremental.paths[0].fill[i].x, oneShot.paths[0].fill[i].x);
    EXPECT_FLOAT_EQ(incremental.paths[0].fill[i].y, oneShot.paths[0].fill[i].y);
  }
  EXPECT_TRUE(oneShot.paths[0].convex);
}

TEST_F(VectorCoreTest, OppositeSubpathsMakeHoles) {
  // Outer square one way, inner square the other way: the inner one is a
  // hole, so the two are not both convex solids of one orientation.
  context->moveTo(0, 0);
  context->lineTo(0, 100);
  context->lineTo(100, 100);
  context->lineTo(100, 0);
  context->closePath();
  context->moveTo(25, 25);
  context->lineTo(75, 25);
  context->lineTo(75, 75);
  context->lineTo(25, 75);
  context->closePath();
  context->fill();
  ASSERT_EQ(last().paths.size(), 2u);
  auto signedArea = [](const std::vector<VectorVertex>& v) {
    float area = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const VectorVertex& a = v[i];
      const VectorVertex& b = v[(i + 1) % v.size()];
      area += a.x * b.y - b.x * a.y;
    }
    return area;
  };
  EXPECT_LT(signedArea(last().paths[0].fill) * signedArea(last().paths[1].fill), 0.0f);
  // Same direction: both solid, same orientation.
  context->beginPath();
  context->rect(0, 0, 100, 100);
  context->rect(25, 25, 50, 50);
  context->fill();
  EXPECT_GT(signedArea(last().paths[0].fill) * signedArea(last().paths[1].fill), 0.0f);
}

TEST_F(VectorCoreTest, FillRectLeavesTheCurrentPathAlone) {
  context->moveTo(0, 0);
  context->lineTo(10, 0);
  context->lineTo(10, 10);
  std::vector<float> before = context->commands();
  context->translate(5, 5);
  context->fillRect(1, 2, 3, 4);
  EXPECT_EQ(context->commands(), before);
  ASSERT_EQ(last().paths.size(), 1u);
  EXPECT_TRUE(last().paths[0].closed);
  EXPECT_NEAR(last().bounds[0], 6, 1e-5);
  EXPECT_NEAR(last().bounds[1], 7, 1e-5);
  EXPECT_NEAR(last().bounds[2], 9, 1e-5);
  EXPECT_NEAR(last().bounds[3], 11, 1e-5);
  context->fill();
  EXPECT_EQ(last().paths[0].count, 3);
  // clearRect: an opaque paint that blends to nothing (the destination
  // times one minus its alpha), no global alpha; a composite that keeps
  // the pixels outside the rectangle.
  context->setGlobalAlpha(0.5f);
  context->clearRect(0, 0, 5, 5);
  EXPECT_FLOAT_EQ(last().paint.innerColor.a, 1.0f);
  EXPECT_EQ(last().composite.srcRGB, VECTOR_ZERO);
  EXPECT_EQ(last().composite.dstRGB, VECTOR_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(clearsOutsideTheShape(last().composite));
}

TEST_F(VectorCoreTest, CompositeTable) {
  struct Case {
    int op;
    int src, dst;
  } cases[] = {
      {1, VECTOR_ONE, VECTOR_ONE_MINUS_SRC_ALPHA},
      {2, VECTOR_DST_ALPHA, VECTOR_ZERO},
      {3, VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ZERO},
      {4, VECTOR_DST_ALPHA, VECTOR_ONE_MINUS_SRC_ALPHA},
      {5, VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ONE},
      {6, VECTOR_ZERO, VECTOR_SRC_ALPHA},
      {7, VECTOR_ZERO, VECTOR_ONE_MINUS_SRC_ALPHA},
      {8, VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_SRC_ALPHA},
      {9, VECTOR_ONE, VECTOR_ONE},
      {10, VECTOR_ONE, VECTOR_ZERO},
      {11, VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ONE_MINUS_SRC_ALPHA},
      {0, VECTOR_ONE, VECTOR_ZERO},
      {12, VECTOR_ONE, VECTOR_ZERO},
      {-3, VECTOR_ONE, VECTOR_ZERO},
  };
  for (const Case& c : cases) {
    context->setCompositeOperation(c.op);
    context->fillRect(0, 0, 1, 1);
    EXPECT_EQ(last().composite.srcRGB, c.src) << c.op;
    EXPECT_EQ(last().composite.dstRGB, c.dst) << c.op;
    EXPECT_EQ(last().composite.srcAlpha, c.src) << c.op;
    EXPECT_EQ(last().composite.dstAlpha, c.dst) << c.op;
  }
}

TEST_F(VectorCoreTest, StrokeWidthsAndAlpha) {
  struct Case {
    float width;
    float scale;
    float expectedWidth;
    float expectedAlpha;
  } cases[] = {
      {4, 1, 4, 1},
      {2, 3, 6, 1},        // scaled by the transform
      {0.5f, 1, 1, 0.5f},   // thinner than a pixel: one pixel, alpha by the share covered
      {0.25f, 1, 1, 0.25f},
      {300, 1, 300, 1},    // as wide as asked, as the browser draws it
      {100, 4, 400, 1},
      {2e9f, 1, 1e6f, 1},  // bounded far past any canvas
      {0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    context->beginFrame(200, 100);
    context->scale(c.scale, c.scale);
    context->setStrokeWidth(c.width);
    context->moveTo(1, 1);
    context->lineTo(20, 1);
    context->stroke();
    EXPECT_FLOAT_EQ(last().width, c.expectedWidth) << c.width << " x " << c.scale;
    EXPECT_NEAR(last().paint.innerColor.a, c.expectedAlpha, 1e-6) << c.width;
  }
  // Global alpha multiplies fills, strokes, text and images; the fill
  // colour's alpha fades text but not images.
  context->beginFrame(200, 100);
  context->setGlobalAlpha(0.5f);
  context->setFillColor(0xFFFFFF80);
  context->fillRect(0, 0, 1, 1);
  EXPECT_NEAR(last().paint.innerColor.a, 0.5f * 128 / 255, 1e-6);
  context->addTextCommand(std::make_unique<TextCommand>());
  EXPECT_EQ(last().kind, "text");
  EXPECT_NEAR(last().paint.innerColor.a, 0.5f * 128 / 255, 1e-6);
  context->addImageCommand(std::make_unique<ImageCommand>());
  EXPECT_EQ(last().kind, "image");
  EXPECT_NEAR(last().paint.innerColor.a, 0.5f, 1e-6);
}

TEST_F(VectorCoreTest, CapsReachAsFarAsTheyShould) {
  struct Case {
    int cap;
    float minX;  // of a line from x = 10 to x = 50, width 10
    float maxX;
    float tolerance;  // a round cap's outline is a polygon inside the circle
  } cases[] = {
      {VECTOR_CAP_BUTT, 9.5f, 50.5f, 0.01f},
      {VECTOR_CAP_SQUARE, 4.5f, 55.5f, 0.01f},
      {VECTOR_CAP_ROUND, 4.5f, 55.5f, 0.3f},
  };
  for (const Case& c : cases) {
    context->beginPath();
    context->setLineCap(c.cap);
    context->setStrokeWidth(10);
    context->moveTo(10, 30);
    context->lineTo(50, 30);
    context->stroke();
    Extent e = extentOf(last().paths[0].stroke);
    EXPECT_NEAR(e.minX, c.minX, c.tolerance) << c.cap;
    EXPECT_NEAR(e.maxX, c.maxX, c.tolerance) << c.cap;
    EXPECT_NEAR(e.minY, 30 - 5.5f, 0.01f) << c.cap;
    EXPECT_NEAR(e.maxY, 30 + 5.5f, 0.01f) << c.cap;
  }
  context->setLineCap(99);
  EXPECT_EQ(context->state().lineCap, VECTOR_CAP_BUTT);
}

TEST_F(VectorCoreTest, FillFringeOutsideAndInside) {
  context->fillRect(10, 10, 20, 20);
  const RecordedPath& path = last().paths[0];
  EXPECT_TRUE(path.convex);
  // The fill is inset by half a fringe; a convex shape's fringe reaches half
  // a pixel out (fading from the middle).
  Extent fill = extentOf(path.fill);
  EXPECT_NEAR(fill.minX, 10.5f, 1e-4);
  EXPECT_NEAR(fill.maxX, 29.5f, 1e-4);
  Extent fringe = extentOf(path.stroke);
  EXPECT_NEAR(fringe.minX, 9.5f, 1e-4);
  EXPECT_NEAR(fringe.maxY, 30.5f, 1e-4);
  for (const VectorVertex& v : path.stroke) {
    EXPECT_TRUE(v.u == 0.5f || v.u == 1.0f) << v.u;
  }
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> gradientBytes(std::vector<float> header, std::vector<std::pair<float, uint32_t>> stops) {
  std::vector<uint8_t> bytes(header.size() * 4 + stops.size() * 8);
  if (!header.empty()) std::memcpy(bytes.data(), header.data(), header.size() * 4);
  for (size_t i = 0; i < stops.size(); ++i) {
    std::memcpy(bytes.data() + header.size() * 4 + i * 8, &stops[i].first, 4);
    std::memcpy(bytes.data() + header.size() * 4 + i * 8 + 4, &stops[i].second, 4);
  }
  return bytes;
}

TEST(GradientRamp, StopsAndVirtualEnds) {
  uint8_t ramp[1024 * 4];
  std::vector<uint8_t> stops = gradientBytes({}, {{0.25f, 0xFF0000FF}, {0.75f, 0x0000FFFF}});
  bakeGradientRamp(stops.data(), 2, ramp);
  auto texel = [&](int i) { return std::vector<int>{ramp[i * 4], ramp[i * 4 + 1], ramp[i * 4 + 2], ramp[i * 4 + 3]}; };
  EXPECT_EQ(texel(0), (std::vector<int>{255, 0, 0, 255}));     // before the first stop: its colour
  EXPECT_EQ(texel(255), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(767), (std::vector<int>{0, 0, 255, 255}));   // the last stop reached exactly
  EXPECT_EQ(texel(1023), (std::vector<int>{0, 0, 255, 255}));  // after the last: its colour
  // Both ends exact: the last texel is the last stop's colour, not short of it.
  std::vector<uint8_t> full = gradientBytes({}, {{0, 0xFF0000FF}, {1, 0x00FF00FF}});
  bakeGradientRamp(full.data(), 2, ramp);
  EXPECT_EQ(texel(0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(1023), (std::vector<int>{0, 255, 0, 255}));
  // Stops at one offset: a step, the later stop from there on.
  std::vector<uint8_t> step = gradientBytes({}, {{0.5f, 0xFF0000FF}, {0.5f, 0x00FF00FF}});
  bakeGradientRamp(step.data(), 2, ramp);
  EXPECT_EQ(texel(510), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(513), (std::vector<int>{0, 255, 0, 255}));
  bakeGradientRamp(stops.data(), 2, ramp);
  std::vector<int> mid = texel(512);
  EXPECT_NEAR(mid[0], 127, 2);
  EXPECT_NEAR(mid[2], 127, 2);

  // No stop: transparent black. Stops come in offset order (the script
  // sorts them); out of order they still fill every texel: (0, 0.8) red to
  // red until 0.8, then (0.2, 1) green to green.
  bakeGradientRamp(nullptr, 0, ramp);
  EXPECT_EQ(texel(500), (std::vector<int>{0, 0, 0, 0}));
  std::vector<uint8_t> backwards = gradientBytes({}, {{0.8f, 0xFF0000FF}, {0.2f, 0x00FF00FF}});
  bakeGradientRamp(backwards.data(), 2, ramp);
  EXPECT_EQ(texel(100), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(300), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(900), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(VectorCoreTest, GradientPaintsAndTheirRamps) {
  std::vector<uint8_t> linear = gradientBytes({10, 0, 110, 0}, {{0, 0xFF0000FF}, {1, 0x00FF00FF}});
  context->setFillGradient(VECTOR_GRADIENT_LINEAR, linear.data(), linear.size());
  EXPECT_EQ(context->gradientTexture(), 1);
  const VectorPaint& paint = context->state().fill;
  EXPECT_EQ(paint.image, 1);
  EXPECT_EQ(paint.kind, VECTOR_GRADIENT_LINEAR);
  // The paint space maps (x0, y0) to 0 and (x1, y1) to 1 along x.
  VectorTransform inverse = paint.transform.inverse();
  expectPoint(inverse, 10, 37, 0, 0.37f);
  float u, v;
  inverse.apply(60, 0, &u, &v);
  EXPECT_NEAR(u, 0.5f, 1e-5);
  // A vertical gradient runs along y.
  std::vector<uint8_t> vertical = gradientBytes({0, 0, 0, 50}, {{0, 0xFF0000FF}});
  context->setStrokeGradient(VECTOR_GRADIENT_LINEAR, vertical.data(), vertical.size());
  context->state().stroke.transform.inverse().apply(123, 25, &u, &v);
  EXPECT_NEAR(u, 0.5f, 1e-5);

  // Radial: from the first circle (t = 0) to the second (t = 1): paint
  // space has the first centre at its origin, the extent is the step to
  // the second centre, radius and feather the first radius and its growth.
  // The ramp texture is replaced, the old one kept until the frame is drawn.
  std::vector<uint8_t> radial = gradientBytes({50, 50, 5, 80, 70, 20}, {{0, 0xFFFFFFFF}, {1, 0x000000FF}});
  context->setFillGradient(VECTOR_GRADIENT_RADIAL, radial.data(), radial.size());
  EXPECT_EQ(context->gradientTexture(), 3);
  const VectorPaint& round = context->state().fill;
  EXPECT_EQ(round.kind, VECTOR_GRADIENT_RADIAL);
  expectPoint(round.transform.inverse(), 50, 50, 0, 0);
  EXPECT_FLOAT_EQ(round.extent[0], 30);
  EXPECT_FLOAT_EQ(round.extent[1], 20);
  EXPECT_FLOAT_EQ(round.radius, 5);
  EXPECT_FLOAT_EQ(round.feather, 15);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "delete 1"), 0);
  context->endFrame(0);
  std::vector<std::string> tail(log.events.end() - 3, log.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"flush", "delete 1", "delete 2"}));

  // Short buffers: no complete stop gives a transparent ramp, no crash.
  const uint8_t shortBytes[10] = {};
  context->setFillGradient(VECTOR_GRADIENT_RADIAL, shortBytes, sizeof shortBytes);
  EXPECT_EQ(log.textures.back(), std::vector<uint8_t>(4096, 0));
  context->setFillGradient(VECTOR_GRADIENT_LINEAR, nullptr, 0);
  EXPECT_FLOAT_EQ(context->state().fill.innerColor.a, 0.0f);  // no length: paints nothing
}

TEST_F(VectorCoreTest, EndFrameKeepsTheCurrentPathUntilBeginPath) {
  context->moveTo(0, 0);
  context->lineTo(10, 10);
  context->stroke();
  context->endFrame(0);
  EXPECT_EQ(context->commands().size(), 6u);
  EXPECT_EQ(context->pathCache().outlines.size(), 1u);
  // The path grows on in the next frame.
  context->beginFrame(100, 100);
  context->lineTo(10, 20);
  context->stroke();
  ASSERT_EQ(context->pathCache().outlines.size(), 1u);
  EXPECT_EQ(context->pathCache().outlines[0].count, 3);
  context->beginPath();
  EXPECT_TRUE(context->commands().empty());
  EXPECT_TRUE(context->pathCache().outlines.empty());
}

// A path stops growing at its bound, with one log line, whether points are
// written one by one or come from flattening curves; a new path may grow
// again.
TEST_F(VectorCoreTest, APathHoldsAtMostItsBoundOfPoints) {
  std::vector<std::string> lines;
  int token = addLogObserver([&](int32_t, std::string_view text) { lines.emplace_back(text); });
  for (size_t i = 0; i < kVectorMaxPathPoints + 500; ++i) {
    context->lineTo(static_cast<float>(i % 997), static_cast<float>(i % 13));
  }
  context->fill();
  EXPECT_LE(context->pathCache().outlinePoints.size(), kVectorMaxPathPoints);
  EXPECT_GE(context->pathCache().outlinePoints.size(), kVectorMaxPathPoints - 10);
  EXPECT_LE(context->commands().size(), kVectorMaxPathPoints * 3);
  context->beginPath();
  context->moveTo(0, 0);
  // Each curve doubles back on itself and flattens into many points.
  for (size_t i = 0; i < kVectorMaxPathPoints / 10; ++i) {
    float y = static_cast<float>(i % 2) * 100;
    context->bezierTo(1000, y, -1000, 100 - y, 0, 100 - y);
  }
  context->stroke();
  EXPECT_LE(context->pathCache().outlinePoints.size(), kVectorMaxPathPoints);
  EXPECT_GE(context->pathCache().outlinePoints.size(), kVectorMaxPathPoints - 1000);
  context->beginPath();
  context->rect(0, 0, 10, 10);
  context->fill();
  EXPECT_EQ(last().paths[0].count, 4);
  removeLogObserver(token);
  long said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("A path reached 131072 points") != std::string::npos;
  });
  EXPECT_EQ(said, 2);
}

}  // namespace
}  // namespace vorel
