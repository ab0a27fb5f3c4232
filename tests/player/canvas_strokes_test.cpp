// Strokes as the browser draws them: widths under a transform that
// stretches one way, strokes of different widths one after another, ends
// along arcs, and the inside of sharp corners.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

TEST(CanvasStroke, TheLineWidthFollowsATransformThatStretchesOneWay) {
  test::expectCanvasCases({
      // 4 wide, five times as wide on x: x 40 to 60.
      {"vertical-line-wide", "ctx.scale(5, 1); ctx.lineWidth = 4; ctx.moveTo(10, 0); ctx.lineTo(10, 50); ctx.stroke();",
       {{42, 25, kBlack}, {57, 25, kBlack}, {37, 25, kClear}, {62, 25, kClear}}, ""},
      // The same pen across: y 23 to 27 only.
      {"horizontal-line-thin", "ctx.scale(5, 1); ctx.lineWidth = 4; ctx.moveTo(0, 25); ctx.lineTo(20, 25);"
                               "ctx.stroke();",
       {{50, 24, kBlack}, {50, 26, kBlack}, {50, 20, kClear}, {50, 30, kClear}}, ""},
      {"uniform-scale", "ctx.scale(2, 2); ctx.lineWidth = 4; ctx.moveTo(25, 0); ctx.lineTo(25, 25); ctx.stroke();",
       {{47, 25, kBlack}, {53, 25, kBlack}, {44, 25, kClear}, {56, 25, kClear}}, ""},
  });
}

// Strokes of one colour drawn one after another with different widths:
// each has its own solid core and one-pixel edge. A 20 px line across
// y 20 to 40 is solid two pixels inside its edge; a 2 px line across y 4
// to 6 leaves the rows beside it clear.
TEST(CanvasStroke, StrokesOfDifferentWidthsInARowKeepTheirOwnEdges) {
  const std::string thin = "ctx.beginPath(); ctx.lineWidth = 2; ctx.moveTo(5, 5); ctx.lineTo(95, 5); ctx.stroke();";
  const std::string wide =
      "ctx.beginPath(); ctx.lineWidth = 20; ctx.moveTo(5, 30); ctx.lineTo(95, 30); ctx.stroke();";
  const std::vector<test::CanvasProbe> probes = {{50, 4, kBlack},  {50, 5, kBlack},  {50, 3, kClear},
                                                 {50, 6, kClear},  {50, 21, kBlack}, {50, 30, kBlack},
                                                 {50, 38, kBlack}, {50, 19, kClear}, {50, 41, kClear}};
  const std::string thinFirst = thin + wide;
  const std::string wideFirst = wide + thin;
  test::expectCanvasCases({
      {"thin-then-wide", thinFirst.c_str(), probes, ""},
      {"wide-then-thin", wideFirst.c_str(), probes, ""},
  });
}

// A wide stroke along an arc ends square to the arc, not to the last
// short chord the arc was drawn with: a 20 px line around a circle of
// radius 8 from 0 to 3/2 pi ends along the lines through the centre.
TEST(CanvasStroke, WideStrokesAlongArcsEndSquareToTheArc) {
  test::expectCanvasCases({
      {"arc-ends", "ctx.lineWidth = 20; ctx.arc(50, 25, 8, 0, 1.5 * Math.PI); ctx.stroke();",
       {{49, 8, kBlack}, {64, 26, kBlack}, {66, 26, kBlack}, {51, 8, kClear}, {60, 23, kClear}, {48, 12, kBlack}},
       ""},
  });
}

// A corner sharper than the miter limit is bevelled outside, and inside
// the two segments' edges meet far back from it: everything between them
// is painted. The path below goes right along the top and comes back just
// under itself (drawn 3 px tall per unit, half as wide), so the lines'
// inner edges meet at x 40; from there to the corner the stroke is solid,
// and left of it there is a notch between the lines.
TEST(CanvasStroke, TheInsideOfASharpCornerIsPaintedBackToWhereTheEdgesMeet) {
  test::expectCanvasCases({
      {"sharp-corner", "ctx.scale(0.5, 3); ctx.lineWidth = 6; ctx.moveTo(20, 5); ctx.lineTo(180, 12);"
                       "ctx.lineTo(60, 14); ctx.stroke();",
       {{45, 31, kBlack}, {55, 33, kBlack}, {60, 32, kBlack}, {20, 31, kClear}, {25, 29, kClear}}, ""},
  });
}

}  // namespace
}  // namespace vorel
