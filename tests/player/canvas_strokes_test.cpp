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

// A stroke is its outline filled by the non-zero rule, as in the browser:
// where a line is wider than the curve it goes round is tight, its inner
// edge runs backwards past the curve's centre and counts against the rest,
// so a ring around a small circle keeps a hole of the half width less the
// radius (r 8, width 30: 7 px). A short arc shows that inner edge on the
// far side of its centre as a small quarter of its own, with no spikes. A
// line that does not fold, and the body of a translucent ring, paint as
// before, once.
TEST(CanvasStroke, WideStrokesAroundSmallCurvesKeepTheirHoles) {
  test::expectCanvasCases({
      {"ring-r8-w30", "ctx.lineWidth = 30; ctx.arc(50, 25, 8, 0, 2 * Math.PI); ctx.stroke();",
       {{50, 25, kClear}, {45, 25, kClear}, {50, 20, kClear}, {62, 25, kBlack}, {50, 44, kBlack}, {75, 25, kClear}},
       ""},
      {"closed-ring-r5-w40", "ctx.lineWidth = 40; ctx.arc(50, 25, 5, 0, 2 * Math.PI); ctx.closePath(); ctx.stroke();",
       {{50, 25, kClear}, {61, 25, kClear}, {39, 25, kClear}, {70, 25, kBlack}, {30, 25, kBlack}, {78, 25, kClear}},
       ""},
      {"two-rings-one-path", "ctx.lineWidth = 26; ctx.arc(28, 25, 6, 0, 2 * Math.PI); ctx.moveTo(78, 25);"
                             "ctx.arc(72, 25, 6, 0, 2 * Math.PI); ctx.stroke();",
       {{28, 25, kClear}, {72, 25, kClear}, {40, 25, kBlack}, {60, 25, kBlack}, {50, 25, kClear}, {28, 40, kBlack}},
       ""},
      {"quarter-r6-w30", "ctx.lineWidth = 30; ctx.arc(50, 25, 6, 0, 0.5 * Math.PI); ctx.stroke();",
       {{60, 35, kBlack}, {45, 20, kBlack}, {47, 18, kBlack}, {42, 22, kBlack}, {40, 15, kClear}, {55, 20, kClear},
        {45, 30, kClear}},
       ""},
      {"ring-stretched", "ctx.scale(2, 1); ctx.lineWidth = 20; ctx.arc(25, 25, 5, 0, 2 * Math.PI); ctx.stroke();",
       {{50, 25, kClear}, {56, 25, kClear}, {70, 25, kBlack}, {50, 35, kBlack}, {50, 45, kClear}}, ""},
      {"ring-sheared", "ctx.transform(1, 0, 0.6, 1, -15, 0); ctx.lineWidth = 24; ctx.arc(50, 25, 7, 0, 2 * Math.PI);"
                       "ctx.stroke();",
       {{50, 25, kClear}, {60, 25, kBlack}, {56, 35, kBlack}}, ""},
      {"translucent-ring", "ctx.strokeStyle = 'rgba(0, 0, 255, 0.5)'; ctx.lineWidth = 30;"
                           "ctx.arc(50, 25, 8, 0, 2 * Math.PI); ctx.stroke();",
       {{50, 25, kClear}, {62, 25, 0x0000FF80u}, {50, 36, 0x0000FF80u}, {41, 25, 0x0000FF80u}}, ""},
      {"ring-r20-w10", "ctx.lineWidth = 10; ctx.arc(50, 25, 20, 0, 2 * Math.PI); ctx.stroke();",
       {{50, 25, kClear}, {63, 25, kClear}, {70, 25, kBlack}, {76, 25, kClear}}, ""},
  });
}

}  // namespace
}  // namespace vorel
