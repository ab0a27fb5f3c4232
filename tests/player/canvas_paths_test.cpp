// The current path of a canvas 2D context as a page sees it: it lasts
// across read-backs and other flushes until beginPath, arcs and curves
// start and sweep as they should, and sub-paths wound against each other
// cut holes (the non-zero rule of the points' actual order), in fills and
// clips alike, as does an outline that crosses itself.

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

TEST(CanvasCurrentPath, ThePathOutlivesAReadBackUntilBeginPath) {
  test::expectCanvasCases({
      {"fill-after-getImageData", "ctx.fillStyle = '#0f0'; ctx.rect(0, 0, 50, 50); ctx.getImageData(0, 0, 1, 1);"
                                  "ctx.fill();",
       {{25, 25, kGreen}, {75, 25, kClear}}, ""},
      {"grows-after-getImageData", "ctx.lineWidth = 10; ctx.moveTo(0, 25); ctx.lineTo(50, 25);"
                                   "ctx.getImageData(0, 0, 1, 1); ctx.lineTo(100, 25); ctx.stroke();",
       {{25, 25, kBlack}, {75, 25, kBlack}}, ""},
      {"move-before-getImageData", "ctx.lineWidth = 10; ctx.moveTo(60, 10); ctx.getImageData(0, 0, 1, 1);"
                                   "ctx.lineTo(60, 40); ctx.stroke();",
       {{60, 25, kBlack}}, ""},
      {"fill-after-toDataURL", "ctx.rect(0, 0, 50, 50); canvas.toDataURL(); ctx.fill();", {{25, 25, kBlack}}, ""},
      {"fill-after-drawn-elsewhere", "ctx.rect(0, 0, 50, 50);"
                                     "var other = document.createElement('canvas').getContext('2d');"
                                     "other.drawImage(canvas, 0, 0); ctx.fill();",
       {{25, 25, kBlack}}, ""},
      {"fill-twice-across-a-read", "ctx.rect(0, 0, 50, 50); ctx.fill(); ctx.getImageData(0, 0, 1, 1);"
                                   "ctx.fillStyle = '#0f0'; ctx.fill();",
       {{25, 25, kGreen}}, ""},
      {"beginPath-empties", "ctx.rect(0, 0, 50, 50); ctx.getImageData(0, 0, 1, 1); ctx.beginPath(); ctx.fill();",
       {{25, 25, kClear}}, ""},
      {"beginPath-forgets-the-move", "ctx.lineWidth = 10; ctx.moveTo(0, 10); ctx.beginPath(); ctx.lineTo(50, 40);"
                                     "ctx.lineTo(100, 40); ctx.stroke();",
       {{75, 40, kBlack}, {25, 25, kClear}}, ""},
  });
}

TEST(CanvasArcsAndCurves, ArcsSweepInTheirDirectionAndCurvesStartEmptyPaths) {
  // A whole turn written either way is the whole circle, as the browser
  // draws it: an end a whole turn behind the start goes the rest of the
  // turn round in the arc's direction.
  test::expectCanvasCases({
      {"clockwise-turn-backwards", "ctx.arc(50, 25, 20, 0, -2 * Math.PI, false); ctx.fill();",
       {{50, 25, kBlack}, {50, 10, kBlack}, {50, 40, kBlack}}, ""},
      {"anticlockwise-turn-forwards", "ctx.arc(50, 25, 20, 0, 2 * Math.PI, true); ctx.fill();",
       {{50, 25, kBlack}, {50, 10, kBlack}, {50, 40, kBlack}}, ""},
      {"anticlockwise-two-turns-forwards", "ctx.arc(50, 25, 20, 0, 4 * Math.PI, true); ctx.fill();",
       {{50, 10, kBlack}, {50, 40, kBlack}}, ""},
      {"anticlockwise-turn-stroked", "ctx.lineWidth = 4; ctx.arc(50, 25, 20, 0, 2 * Math.PI, true); ctx.stroke();",
       {{50, 5, kBlack}, {50, 45, kBlack}, {30, 25, kBlack}, {50, 25, kClear}}, ""},
      // Three quarters forwards written anticlockwise: the quarter from
      // 3/2 pi back to 0 stays, so the upper right and the centre are
      // filled and the lower left is not.
      {"anticlockwise-past-a-quarter", "ctx.moveTo(50, 25); ctx.arc(50, 25, 20, 0, 1.5 * Math.PI, true); ctx.fill();",
       {{58, 17, kBlack}, {42, 33, kClear}, {58, 33, kClear}}, ""},
      {"ring-inner-anticlockwise", "ctx.arc(50, 25, 22, 0, 2 * Math.PI); ctx.arc(50, 25, 10, 0, 2 * Math.PI, true);"
                                   "ctx.fill();",
       {{50, 25, kClear}, {50, 8, kBlack}, {34, 25, kBlack}}, ""},
      {"clockwise-full-turn", "ctx.arc(50, 25, 20, 0, 2 * Math.PI, false); ctx.fill();", {{50, 25, kBlack}}, ""},
      {"anticlockwise-full-turn", "ctx.arc(50, 25, 20, 0, -2 * Math.PI, true); ctx.fill();", {{50, 25, kBlack}}, ""},
      {"more-than-a-turn-forwards", "ctx.arc(50, 25, 20, 0, 5 * Math.PI, false); ctx.fill();",
       {{50, 15, kBlack}, {50, 35, kBlack}}, ""},
      // -3 pi clockwise is pi: the lower half (y grows downwards).
      {"turn-and-a-half-backwards", "ctx.arc(50, 25, 20, 0, -3 * Math.PI, false); ctx.fill();",
       {{50, 35, kBlack}, {50, 15, kClear}}, ""},
      {"quadratic-on-empty-path", "ctx.quadraticCurveTo(10, 10, 90, 10); ctx.lineTo(90, 40); ctx.lineTo(10, 40);"
                                  "ctx.fill();",
       {{50, 25, kBlack}}, ""},
      {"bezier-on-empty-path", "ctx.bezierCurveTo(10, 10, 10, 10, 90, 10); ctx.lineTo(90, 40); ctx.lineTo(10, 40);"
                               "ctx.fill();",
       {{50, 25, kBlack}}, ""},
      {"quadratic-after-beginPath", "ctx.moveTo(0, 0); ctx.beginPath(); ctx.quadraticCurveTo(10, 10, 90, 10);"
                                    "ctx.lineTo(90, 40); ctx.lineTo(10, 40); ctx.fill();",
       {{50, 25, kBlack}, {5, 5, kClear}}, ""},
  });
}

// An outer square as rect() winds it (right first, then down: clockwise on
// the screen), and an inner square wound the other way (a hole) or the
// same way (no hole), closed or left open.
TEST(CanvasWinding, SubPathsWoundTheOtherWayCutHolesInFillsAndClips) {
  const std::string outer = "ctx.rect(10, 5, 40, 40);";
  const std::string reversed = "ctx.moveTo(20, 15); ctx.lineTo(20, 35); ctx.lineTo(40, 35); ctx.lineTo(40, 15);";
  const std::string same = "ctx.moveTo(20, 15); ctx.lineTo(40, 15); ctx.lineTo(40, 35); ctx.lineTo(20, 35);";
  const std::string reversedFirst = reversed + "ctx.closePath();" + outer + "ctx.fill();";
  const std::string holeClosed = outer + reversed + "ctx.closePath(); ctx.fill();";
  const std::string holeOpen = outer + reversed + "ctx.fill();";
  const std::string noHole = outer + same + "ctx.closePath(); ctx.fill();";
  const std::string clipHole = outer + reversed + "ctx.closePath(); ctx.clip(); ctx.fillRect(0, 0, 100, 50);";
  const std::string clipNoHole = outer + same + "ctx.closePath(); ctx.clip(); ctx.fillRect(0, 0, 100, 50);";
  // Three nested squares: out (+1), middle and in both the other way: the
  // ring between out and middle is +1, middle and in 0, inside in -1.
  const std::string nested =
      "ctx.rect(5, 0, 90, 50);"
      "ctx.moveTo(15, 5); ctx.lineTo(15, 45); ctx.lineTo(85, 45); ctx.lineTo(85, 5); ctx.closePath();"
      "ctx.moveTo(35, 15); ctx.lineTo(35, 35); ctx.lineTo(65, 35); ctx.lineTo(65, 15); ctx.closePath();"
      "ctx.fill();";
  // Two squares apart, wound against each other: both filled.
  const std::string apart = "ctx.rect(5, 5, 30, 30);"
                            "ctx.moveTo(60, 5); ctx.lineTo(60, 35); ctx.lineTo(90, 35); ctx.lineTo(90, 5); ctx.fill();";
  // A star through every other point of a pentagon: its centre is wound
  // twice, its points once, and the notches between the points not at all.
  const std::string star = "for (var i = 0; i < 5; ++i) { var a = i * 4 * Math.PI / 5 - Math.PI / 2;"
                           "ctx.lineTo(50 + 24 * Math.cos(a), 25 + 24 * Math.sin(a)); } ctx.closePath(); ctx.fill();";
  test::expectCanvasCases({
      {"star", star.c_str(),
       {{50, 25, kBlack},
        {50, 8, kBlack},
        {64, 20, kBlack},
        {36, 20, kBlack},
        {60, 11, kClear},
        {40, 11, kClear},
        {66, 33, kClear},
        {34, 33, kClear},
        {50, 40, kClear}},
       ""},
      {"hole-closed", holeClosed.c_str(), {{30, 25, kClear}, {13, 25, kBlack}, {47, 25, kBlack}}, ""},
      {"hole-left-open", holeOpen.c_str(), {{30, 25, kClear}, {13, 25, kBlack}}, ""},
      {"hole-drawn-first", reversedFirst.c_str(), {{30, 25, kClear}, {13, 25, kBlack}}, ""},
      {"same-way-no-hole", noHole.c_str(), {{30, 25, kBlack}, {13, 25, kBlack}}, ""},
      {"nested", nested.c_str(), {{10, 25, kBlack}, {25, 25, kClear}, {50, 25, kBlack}}, ""},
      {"apart", apart.c_str(), {{20, 20, kBlack}, {75, 20, kBlack}}, ""},
      {"clip-with-hole", clipHole.c_str(), {{30, 25, kClear}, {13, 25, kBlack}, {75, 25, kClear}}, ""},
      {"clip-without-hole", clipNoHole.c_str(), {{30, 25, kBlack}, {13, 25, kBlack}, {75, 25, kClear}}, ""},
  });
}

}  // namespace
}  // namespace vorel
