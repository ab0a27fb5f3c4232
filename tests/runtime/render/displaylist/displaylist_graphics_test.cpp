// Graphics nodes (paths, extents, arcs, colours) and filters (uniform names,
// value uploads, single uniforms).

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "runtime/render/displaylist/display_graphics.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

using test::DisplayListTest;
using test::LogCapture;

// As a float this lies a hair above pi / 2 (1.57079637 against 1.57079633), yet an arc from 0 to
// it must still come out as one segment.
constexpr float kHalfPi = 1.5707964f;

// The codes of a path's data, walking over each code's coordinates.
std::vector<int> pathCodes(const GraphicsPath& path) {
  std::vector<int> codes;
  const std::vector<float>& d = path.data;
  // The header has no step, as entries differ in length: i moves from one code to the next, past
  // the coordinates between them.
  for (size_t i = 0; i < d.size();) {
    int code = static_cast<int>(d[i]);
    codes.push_back(code);
    // The code plus its coordinates: three points for a cubic, two for a quad, one for a move or a
    // line. Any other code counts as 3 long, so a new kind of entry needs its own case here, or
    // coordinates would be read as codes.
    size_t step = code == kDisplayPathCubicTo ? 7 : code == kDisplayPathQuadTo ? 5 : 3;
    i += step;
  }
  return codes;
}

class DisplayGraphicsTest : public DisplayListTest {
 protected:
  DisplayGraphics* graphics() { return make<DisplayGraphics>(kDisplayTypeGraphics); }
};

TEST_F(DisplayGraphicsTest, ExtentCases) {
  // Strokes and round shapes widen the box. The thin line runs from 0 to 10 and its stroke of 1
  // adds 1 on the high side only, giving 11 x 1. A circle of radius 10 gets 1 on the low side and
  // 2 on the high side: -11 to 12, so 23 wide. drawArc adds no such margin.
  struct Case {
    const char* name;
    std::function<void(DisplayGraphics&)> draw;
    DisplayRect bounds;
  };
  // A lone move counts for nothing, but the point a line starts from does. The minimum starts at
  // 4096, so a single point at 5000 gives 5000 - 4096 = 904. For curves the control point itself
  // counts: the box goes up to -10 although the curve turns back at -5.
  const Case cases[] = {
      {"thin line", [](DisplayGraphics& g) { g.lineStyle(1, 0, 1); g.moveTo(0, 0); g.lineTo(10, 0); }, {0, 0, 11, 1}},
      {"move only", [](DisplayGraphics& g) { g.moveTo(5, 5); }, {0, 0, 0, 0}},
      {"line without stroke", [](DisplayGraphics& g) { g.moveTo(5, 5); g.lineTo(10, 10); }, {5, 5, 5, 5}},
      {"circle", [](DisplayGraphics& g) { g.beginFill(0xFF0000, 1); g.drawCircle(0, 0, 10); }, {-11, -11, 23, 23}},
      {"ellipse", [](DisplayGraphics& g) { g.drawEllipse(0, 0, 10, 4); }, {-1, -1, 13, 7}},
      {"rect", [](DisplayGraphics& g) { g.beginFill(1, 1); g.drawRect(2, 3, 10, 20); }, {2, 3, 10, 20}},
      {"round rect", [](DisplayGraphics& g) { g.drawRoundRect(1, 2, 30, 20, 8, 8); }, {1, 2, 30, 20}},
      {"far point keeps the starting minimum", [](DisplayGraphics& g) { g.lineTo(5000, 5000); },
       {4096, 4096, 904, 904}},
      {"clear keeps the extent",
       [](DisplayGraphics& g) { g.beginFill(1, 1); g.drawRect(0, 0, 4, 4); g.clear(); }, {0, 0, 4, 4}},
      {"curve controls count",
       [](DisplayGraphics& g) { g.moveTo(0, 0); g.curveTo(5, -10, 10, 0); }, {0, -10, 10, 10}},
      {"huge arc angles", [](DisplayGraphics& g) { g.drawArc(0, 0, 10, -1e30f, 1e30f, 0); }, {-10, -10, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new node for each case, as clear() keeps the extent and one case would leak into the next.
    DisplayGraphics* g = graphics();
    c.draw(*g);
    EXPECT_FLOAT_EQ(g->contentBounds.x, c.bounds.x);
    EXPECT_FLOAT_EQ(g->contentBounds.y, c.bounds.y);
    EXPECT_FLOAT_EQ(g->contentBounds.width, c.bounds.width);
    EXPECT_FLOAT_EQ(g->contentBounds.height, c.bounds.height);
    DisplayRect own;
    // The node's own bounds must come from the same extent.
    g->computeOwnBounds(own);
    EXPECT_FLOAT_EQ(own.width, c.bounds.width);
  }
}

// Arcs whose angles are so large that adding a quarter changes nothing
// still end, with a box inside the circle's.
TEST_F(DisplayGraphicsTest, ArcsAtAnglesBeyondDoublePrecisionEnd) {
  // Near 1e20 even neighbouring doubles are 16384 apart, so a loop that adds pi / 2 until it
  // reaches the end would stand still. 3.4e38 is close to the largest float.
  const float angles[][2] = {{1e20f, 2e20f}, {3e38f, 3.4e38f}, {1e30f, -1e30f}};
  for (const auto& a : angles) {
    DisplayGraphics* g = graphics();
    g->drawArc(0, 0, 10, a[0], a[1], 0);
    g->drawArc(0, 0, 10, a[0], a[1], 1);
    // Only the limits are checked: at this size an angle no longer says where in the turn it lies,
    // so no exact box can be expected.
    EXPECT_GE(g->contentBounds.x, -10);
    EXPECT_GE(g->contentBounds.y, -10);
    EXPECT_LE(g->contentBounds.x + g->contentBounds.width, 10);
    EXPECT_LE(g->contentBounds.y + g->contentBounds.height, 10);
  }
}

// An arc has the same bounds however many turns its angles are away from
// zero, below it as above.
TEST_F(DisplayGraphicsTest, ArcBoundsDoNotDependOnWholeTurns) {
  constexpr float kPi = 3.14159265f;
  // Each pair is less than one turn apart, and several start below zero. With rising angles, 2.0
  // to 4.0 passes pi, so its box must reach x -100, which neither end point does.
  const float arcs[][2] = {{0.3f, 2.0f}, {-0.3f, 1.0f}, {2.0f, 4.0f}, {-1.8f, -0.2f}, {0.2f, 5.5f}, {-3.0f, 0.5f}};
  for (const auto& arc : arcs) {
    for (int anticlockwise : {0, 1}) {
      DisplayRect reference;
      // 0 has to stay first: that round stores the reference the shifted arcs are compared with.
      for (int turns : {0, -1, -2, -3, 1, 2}) {
        DisplayGraphics* g = graphics();
        const float shift = 2 * kPi * static_cast<float>(turns);
        g->drawArc(0, 0, 100, arc[0] + shift, arc[1] + shift, anticlockwise);
        if (turns == 0) {
          reference = g->contentBounds;
          continue;
        }
        SCOPED_TRACE(testing::Message() << arc[0] << " to " << arc[1] << " anticlockwise " << anticlockwise
                                        << " turns " << turns);
        // The shift uses a rounded pi, so the edges may move a little. Each position may be off by
        // 1 on a radius of 100, and a size by 2, since both of its edges can move.
        EXPECT_NEAR(g->contentBounds.x, reference.x, 1);
        EXPECT_NEAR(g->contentBounds.y, reference.y, 1);
        EXPECT_NEAR(g->contentBounds.width, reference.width, 2);
        EXPECT_NEAR(g->contentBounds.height, reference.height, 2);
      }
    }
  }
}

TEST_F(DisplayGraphicsTest, StrokePads) {
  struct Case {
    int32_t thickness, low, high;
    bool stroke;
  };
  // The pads need not add up to the thickness: 3 gives 1 and 2, but 5 gives 3 on both sides. A
  // thickness of zero or less means no stroke at all.
  const Case cases[] = {{1, 0, 1, true}, {3, 1, 2, true}, {4, 2, 2, true}, {5, 3, 3, true},
                        {0, 0, 0, false}, {-2, 0, 0, false}};
  for (const Case& c : cases) {
    DisplayGraphics* g = graphics();
    // A stroke of 7 comes first, so the cases of 0 and -2 must remove a stroke and its pads, and
    // the thinner ones must shrink the pads.
    g->lineStyle(7, 0, 1);
    g->lineStyle(c.thickness, 0x00FF00, 1);
    EXPECT_EQ(g->padLow, c.low) << c.thickness;
    EXPECT_EQ(g->padHigh, c.high) << c.thickness;
    EXPECT_EQ(g->currentStroke() != nullptr, c.stroke) << c.thickness;
  }
}

TEST_F(DisplayGraphicsTest, PathOrder) {
  DisplayGraphics* g = graphics();
  g->lineStyle(2, 0, 1);
  g->beginFill(0x112233, 1);
  ASSERT_EQ(g->paths().size(), 2u);
  EXPECT_EQ(g->paths()[0]->type, GraphicsPath::kFill) << "a fill goes before the current stroke";
  EXPECT_EQ(g->paths()[1]->type, GraphicsPath::kStroke);
  // With two paths the new fill starts at the pen.
  EXPECT_EQ(pathCodes(*g->paths()[0]), std::vector<int>{kDisplayPathMoveTo});

  // Six matrix values and then the single stop: matrixValue(4) reads the 5 and stopRatio(0) the
  // 0.5. The gradient size of 32 expected below equals these eight floats in bytes.
  const float words[8] = {819.2f, 0, 0, 819.2f, 5, 6, 0.5f, 0};
  g->beginGradientFill(0, 1, words);
  ASSERT_EQ(g->paths().size(), 3u);
  auto* gradient = static_cast<GradientFillPath*>(g->paths()[2].get());
  EXPECT_EQ(gradient->type, GraphicsPath::kGradientFill) << "a gradient is appended";
  EXPECT_EQ(gradient->gradientSize, 32);
  EXPECT_EQ(gradient->stopCount(), 1);
  EXPECT_FLOAT_EQ(gradient->matrixValue(4), 5);
  EXPECT_FLOAT_EQ(gradient->stopRatio(0), 0.5f);

  g->lineTo(3, 4);  // reaches the gradient fill and the stroke
  EXPECT_EQ(pathCodes(*g->paths()[2]).back(), kDisplayPathLineTo);
  EXPECT_EQ(pathCodes(*g->paths()[1]).back(), kDisplayPathLineTo);
  // The first fill stopped being the current one when the gradient began, so it still holds just
  // its opening move.
  EXPECT_EQ(pathCodes(*g->paths()[0]).size(), 1u);
  g->endFill();
  // Ending a fill only lets go of it as the current one; its path stays in the list to be painted.
  EXPECT_EQ(g->currentFill(), nullptr);
  EXPECT_EQ(g->paths().size(), 3u);
}

TEST_F(DisplayGraphicsTest, ColourPacking) {
  struct Case {
    int32_t colour;
    float alpha;
    uint32_t packed;
  };
  // The colour fills the upper three bytes and alpha * 255, cut to a whole number, the lowest: 0.5
  // gives 127, or 0x7F. A NaN alpha packs as 0, so 0x10 becomes 0x1000. A colour of -1 has all its
  // bits set and comes out as white.
  const Case cases[] = {
      {16777216, 1, 0xFF0000FFu},  // only bit 24: top byte forced
      {0x123456, 1, 0x123456FFu},
      {0xFF8800, 0.5f, 0xFF88007Fu},
      {0x000001, 2, 0x000001FEu},  // 510 keeps its low byte
      {0x10, std::numeric_limits<float>::quiet_NaN(), 0x1000u},
      {-1, 0, 0xFFFFFF00u},
  };
  for (const Case& c : cases) EXPECT_EQ(packFillColour(c.colour, c.alpha), c.packed) << c.colour;
}

TEST_F(DisplayGraphicsTest, ArcsBecomeQuarterSegments) {
  struct Case {
    float start, end;
    int32_t anticlockwise;
    size_t cubics;
  };
  // Equal angles mean a full turn in either direction, so four segments. The last arc is half a
  // turn but takes three, which matches cuts where it crosses pi / 2 and pi.
  const Case cases[] = {{0, kHalfPi, 0, 1}, {0, 0, 1, 4}, {0, 0, 0, 4}, {0.3f, 0.3f + 2 * kHalfPi, 0, 3}};
  for (const Case& c : cases) {
    DisplayGraphics* g = graphics();
    // An arc is recorded in the current fill, and without this call there would be no path to read
    // the codes from.
    g->beginFill(0, 1);
    g->drawArc(0, 0, 10, c.start, c.end, c.anticlockwise);
    std::vector<int> codes = pathCodes(*g->currentFill());
    size_t cubics = std::count(codes.begin(), codes.end(), int(kDisplayPathCubicTo));
    EXPECT_EQ(cubics, c.cubics) << c.start << " to " << c.end;
    EXPECT_EQ(codes.front(), kDisplayPathMoveTo) << "the arc starts away from the pen";
  }
  // A quarter arc ends on the circle at the end angle.
  DisplayGraphics* g = graphics();
  g->beginFill(0, 1);
  g->drawArc(0, 0, 10, 0, kHalfPi, 0);
  // The last two floats are the end point of the last segment. At pi / 2 on a radius of 10 that is
  // (0, 10), and the pen must stop there too.
  const std::vector<float>& d = g->currentFill()->data;
  EXPECT_NEAR(d[d.size() - 2], 0, 1e-4);
  EXPECT_NEAR(d[d.size() - 1], 10, 1e-4);
  EXPECT_NEAR(g->penY, 10, 1e-4);
  // NaN angles draw something undefined but finish.
  g->drawArc(0, 0, 10, std::nanf(""), std::nanf(""), 0);
}

TEST_F(DisplayGraphicsTest, RoundRectPaths) {
  DisplayGraphics* g = graphics();
  g->beginFill(0, 1);
  g->drawRoundRect(0, 0, 30, 20, 8, 6);
  const std::vector<float>& d = g->currentFill()->data;
  // The corner arguments are full sizes, so a height of 6 is a radius of 3. The outline starts on
  // the right edge at x 30, y 20 - 3 = 17.
  ASSERT_GE(d.size(), 3u);
  EXPECT_FLOAT_EQ(d[0], kDisplayPathMoveTo);
  EXPECT_FLOAT_EQ(d[1], 30);
  EXPECT_FLOAT_EQ(d[2], 17);  // bottom minus ry
  std::vector<int> roundCodes = pathCodes(*g->currentFill());
  // One quad for each corner and one line for each side. The outline ends where it began, which is
  // why the pen is back at 17.
  EXPECT_EQ(std::count(roundCodes.begin(), roundCodes.end(), int(kDisplayPathQuadTo)), 4);
  EXPECT_EQ(std::count(roundCodes.begin(), roundCodes.end(), int(kDisplayPathLineTo)), 4);
  EXPECT_FLOAT_EQ(g->penY, 17);

  DisplayGraphics* square = graphics();
  square->beginFill(0, 1);
  square->drawRoundRect(0, 0, 10, 10, -2, 4);  // negative radius: a plain rectangle
  EXPECT_EQ(pathCodes(*square->currentFill()),
            (std::vector<int>{kDisplayPathMoveTo, kDisplayPathLineTo, kDisplayPathLineTo, kDisplayPathLineTo, kDisplayPathLineTo}));

  DisplayGraphics* pill = graphics();
  pill->beginFill(0, 1);
  pill->drawRoundRect(0, 0, 10, 10, 20, 20);  // radii reach the middle: a circle
  std::vector<int> codes = pathCodes(*pill->currentFill());
  // Four cubics are what a full turn takes in drawArc, whereas ordinary rounded corners are quads.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), int(kDisplayPathCubicTo)), 4);
}

TEST_F(DisplayGraphicsTest, ClearAndDispose) {
  DisplayGraphics* g = graphics();
  g->beginFill(0, 1);
  g->drawRect(0, 0, 5, 5);
  // A resource to drop and a cleared flag are set up first, so the checks show that disposeData
  // itself removes the one and raises the other.
  g->renderCache = std::make_shared<RenderResource>();
  g->changed = 0;
  g->disposeData();
  EXPECT_EQ(g->changed, 1);
  EXPECT_EQ(g->renderCache, nullptr);
  EXPECT_EQ(g->paths().size(), 1u) << "dispose keeps the paths";
  g->clear();
  EXPECT_TRUE(g->paths().empty());
  EXPECT_EQ(g->currentFill(), nullptr);
  g->lineTo(50, 50);  // no path to take it; the extent still grows
  EXPECT_TRUE(g->paths().empty());
  // clear() kept the old extent, which started at 0, so reaching 50 makes it 50 wide.
  EXPECT_FLOAT_EQ(g->contentBounds.width, 50);
}

TEST_F(DisplayGraphicsTest, ShapeOwnsItsGraphics) {
  auto* shape = make<DisplayShape>(kDisplayTypeShape);
  ASSERT_NE(shape->graphics, nullptr);
  // The inner graphics has no id of its own, so the owner id is what leads back to the shape. A
  // graphics node made directly is its own owner.
  EXPECT_EQ(shape->graphics->ownerId, idOf(shape));
  EXPECT_EQ(shape->graphics->id(), 0u) << "reached only through its shape";
  EXPECT_EQ(graphicsOfNode(shape), shape->graphics.get());
  auto* own = graphics();
  EXPECT_EQ(own->ownerId, idOf(own));
  EXPECT_EQ(graphicsOfNode(own), own);
  EXPECT_EQ(graphicsOfNode(make(kDisplayTypeContainer)), nullptr);
  // No fill is begun, yet the extent grows, and the shape must report it as its own bounds.
  shape->graphics->drawRect(0, 0, 6, 7);
  DisplayRect own_;
  shape->computeOwnBounds(own_);
  EXPECT_FLOAT_EQ(own_.width, 6);
  EXPECT_FLOAT_EQ(own_.height, 7);
}

// ---- filters ----

class DisplayFilterTest : public DisplayListTest {};

TEST_F(DisplayFilterTest, UniformNamesAreSpaceEnded) {
  struct Case {
    std::string names;
    size_t uniforms;
    std::vector<std::pair<std::string, int32_t>> index;
  };
  // Each space ends one name and makes one uniform, so "a b a " has three although only two names
  // can be looked up. The first "a" keeps its place in the order of values but cannot be found by
  // name.
  const Case cases[] = {
      {"a b c ", 3, {{"a", 0}, {"b", 1}, {"c", 2}}},
      {"a b a ", 3, {{"a", 2}, {"b", 1}}},  // a repeated name keeps its later index
      {"a b", 1, {{"a", 0}}},               // text after the last space is ignored
  };
  for (const Case& c : cases) {
    DisplayFilter filter(lists);
    filter.setData(kDisplayFilterCustom, "v", "f", c.names);
    EXPECT_EQ(filter.type, kDisplayFilterCustom);
    EXPECT_EQ(filter.uniforms.size(), c.uniforms) << c.names;
    for (const auto& [name, at] : c.index) EXPECT_EQ(filter.uniformIndex.at(name), at) << c.names;
  }
  DisplayFilter filter(lists);
  filter.setData(kDisplayFilterBlur, "", "", "x y ");
  // With false as the last argument the sources are replaced, while the type and the two uniforms
  // of the first call stay.
  filter.setData(kDisplayFilterGlow, "vs", "fs", "", false);
  EXPECT_EQ(filter.type, kDisplayFilterBlur) << "the script method leaves the type";
  EXPECT_EQ(filter.uniforms.size(), 2u) << "empty names keep the uniforms";
  EXPECT_EQ(filter.fragmentSource, "fs");
}

TEST_F(DisplayFilterTest, ValueUploadsKeepTheirFirstSize) {
  LogCapture log;
  DisplayFilter filter(lists);
  filter.setData(kDisplayFilterCustom, "", "", "u v ");
  // For u a count of 1 and 0.5, for v a count of 2 and then 3 and 4. An offset points past the
  // count at the first number, hence 1 and 3. The 9 belongs to no uniform but is stored with the
  // rest.
  const double first[] = {1, 0.5, 2, 3, 4, 9};
  filter.setAllValues(first, 6);
  ASSERT_EQ(filter.uniforms.size(), 2u);
  EXPECT_EQ(filter.uniforms[0].offset, 1);
  EXPECT_EQ(filter.uniforms[0].count, 1);
  EXPECT_EQ(filter.uniforms[1].offset, 3);
  EXPECT_EQ(filter.uniforms[1].count, 2);
  const double second[] = {7, 7, 7, 7, 7, 7, 7};
  // The first upload fixed the length at 6. Seven values are refused as a whole with a log line,
  // and the old ones stay.
  filter.setAllValues(second, 7);
  EXPECT_EQ(log.count("filter uniform data length error !"), 1u);
  EXPECT_EQ(filter.values, std::vector<double>(first, first + 6));
}

TEST_F(DisplayFilterTest, CountsThatDoNotFitEndTheWalk) {
  struct Case {
    std::vector<double> values;
    int32_t firstCount;  // the first uniform's count afterwards
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 5 asks for more numbers than the one that follows. Converting NaN or 1e300 to an int would be
  // undefined, so such counts have to be caught as doubles. 1.9 is cut to 1, so u takes the 4.
  const Case cases[] = {{{5, 1}, 0}, {{-1, 1}, 0}, {{nan, 1}, 0}, {{1e300, 1}, 0}, {{1.9, 4}, 1}};
  LogCapture log;
  for (const Case& c : cases) {
    DisplayFilter filter(lists);
    filter.setData(kDisplayFilterCustom, "", "", "u v ");
    filter.setAllValues(c.values.data(), static_cast<int32_t>(c.values.size()));
    EXPECT_EQ(filter.uniforms[0].count, c.firstCount) << c.values[0];
    // Whatever the values said, a single-uniform write stays inside them.
    const double many[64] = {};
    // Passing each uniform its own count gets past the check that the counts match, so the write
    // depends only on the offset and count that the walk stored.
    for (int32_t k = 0; k < 2; ++k) filter.setUniform(k, many, filter.uniforms[static_cast<size_t>(k)].count);
    EXPECT_EQ(filter.values.size(), c.values.size());
  }
  // One line for each of the first four cases. In the last, the values run out before v is
  // reached, and that is not logged.
  EXPECT_EQ(log.count("does not fit"), 4u);
}

TEST_F(DisplayFilterTest, SingleUniformWrites) {
  DisplayFilter filter(lists);
  filter.setData(kDisplayFilterCustom, "", "", "u v ");
  const double values[] = {1, 0.5, 2, 3, 4};
  filter.setAllValues(values, 5);
  const double two[] = {8, 9};
  filter.setUniform(1, two, 2);
  // v's numbers sit at indices 3 and 4, behind its count at index 2, which a single write leaves
  // as it is.
  EXPECT_EQ(filter.values, (std::vector<double>{1, 0.5, 2, 8, 9}));
  filter.setUniform(1, two, 1);   // count differs
  filter.setUniform(2, two, 2);   // no such uniform
  // An index below zero is ignored just like one past the end.
  filter.setUniform(-1, two, 2);
  EXPECT_EQ(filter.values, (std::vector<double>{1, 0.5, 2, 8, 9}));
}

TEST_F(DisplayFilterTest, ReleaseTellsTheOwner) {
  // Counts the notices that a filter's handle gets when the filter is released.
  struct Owner : DisplayResourceOwner {
    int released = 0;
    void onResourceReleased() override { ++released; }
  } owner;
  auto* filter = new DisplayFilter(lists);
  filter->handle = &owner;
  // Taken before the release, since from there on the test goes by the id and no longer through
  // the pointer.
  int32_t id = static_cast<int32_t>(filter->id());
  EXPECT_EQ(displayFilterById(lists, id), filter);
  releaseDisplayFilter(lists, id);
  EXPECT_EQ(owner.released, 1);
  EXPECT_EQ(displayFilterById(lists, id), nullptr);
  // The id no longer finds a filter, and a second release must simply return.
  releaseDisplayFilter(lists, id);
}

}  // namespace
}  // namespace vorel
