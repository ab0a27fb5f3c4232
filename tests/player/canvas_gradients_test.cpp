// Canvas gradients as the page sees them: the ends of the ramp exact, stops
// in the order of their offsets and added at any time, radial gradients
// between two circles, and text painted with a gradient.

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

// A horizontal gradient from x 25 to 75, filled over the whole canvas.
#define FILL_ACROSS(stops) \
  "var g = ctx.createLinearGradient(25, 0, 75, 0);" stops "ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50);"

TEST(CanvasGradients, TheRampEndsAtItsStopsColoursInOffsetOrder) {
  test::expectCanvasCases(
      {
          {"ends-exact", FILL_ACROSS("g.addColorStop(0, '#f00'); g.addColorStop(1, '#0f0');"),
           {{10, 25, kRed}, {90, 25, kGreen}}, ""},
          {"last-stop-early", FILL_ACROSS("g.addColorStop(0, '#f00'); g.addColorStop(0.5, '#00f');"),
           {{55, 25, kBlue}, {74, 25, kBlue}, {90, 25, kBlue}}, ""},
          {"stops-out-of-order", FILL_ACROSS("g.addColorStop(1, '#0f0'); g.addColorStop(0, '#f00');"),
           {{10, 25, kRed}, {90, 25, kGreen}}, ""},
          {"three-out-of-order", FILL_ACROSS("g.addColorStop(1, '#00f'); g.addColorStop(0, '#f00');"
                                             "g.addColorStop(0.5, '#0f0');"),
           {{10, 25, kRed}, {90, 25, kBlue}}, ""},
          {"equal-offsets-step", FILL_ACROSS("g.addColorStop(0.5, '#f00'); g.addColorStop(0.5, '#0f0');"),
           {{40, 25, kRed}, {60, 25, kGreen}}, ""},
      },
      0);
}

TEST(CanvasGradients, StopsAddedLaterAndRadialGradientsBetweenTwoCircles) {
  test::expectCanvasCases({
      {"stop-added-after-assignment", "var g = ctx.createLinearGradient(25, 0, 75, 0); g.addColorStop(0, '#f00');"
                                      "ctx.fillStyle = g; g.addColorStop(1, '#00f'); ctx.fillRect(0, 0, 100, 50);",
       {{10, 25, kRed}, {90, 25, kBlue}}, ""},
      {"stop-added-to-stroke", "var g = ctx.createLinearGradient(25, 0, 75, 0); g.addColorStop(0, '#f00');"
                               "ctx.strokeStyle = g; g.addColorStop(1, '#00f'); ctx.lineWidth = 10;"
                               "ctx.moveTo(0, 25); ctx.lineTo(100, 25); ctx.stroke();",
       {{10, 25, kRed}, {90, 25, kBlue}}, ""},
      {"stop-added-after-save", "var g = ctx.createLinearGradient(25, 0, 75, 0); g.addColorStop(0, '#f00');"
                                "ctx.fillStyle = g; ctx.save(); ctx.fillStyle = '#000'; g.addColorStop(1, '#00f');"
                                "ctx.restore(); ctx.fillRect(0, 0, 100, 50);",
       {{10, 25, kRed}, {90, 25, kBlue}}, ""},
      // Circles of radius 10 moving from x 30 to 70: a band 20 tall; at x
      // 50 the last circle through the point is three quarters along.
      {"two-centres", "var g = ctx.createRadialGradient(30, 25, 10, 70, 25, 10); g.addColorStop(0, '#f00');"
                      "g.addColorStop(1, '#0f0'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, 0x40BF00FFu}, {90, 25, kGreen}, {5, 25, kRed}, {50, 5, kClear}, {50, 45, kClear}}, ""},
      // Inside the first circle the ramp has not begun; the pixel at x 65
      // (its centre 15.5 out) is 0.55 along.
      {"first-radius", "var g = ctx.createRadialGradient(50, 25, 10, 50, 25, 20); g.addColorStop(0, '#f00');"
                       "g.addColorStop(1, '#0f0'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kRed}, {55, 25, kRed}, {65, 25, 0x728D00FFu}, {80, 25, kGreen}}, ""},
      // A cone from a point (radius 0) at x 20: beyond its apex and sides
      // nothing; the pixel at x 30 is on the circle 0.52 along.
      {"cone", "var g = ctx.createRadialGradient(20, 25, 0, 60, 25, 20); g.addColorStop(0, '#f00');"
               "g.addColorStop(1, '#0f0'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50);",
       {{30, 25, 0x798600FFu}, {90, 25, kGreen}, {5, 25, kClear}, {25, 5, kClear}}, ""},
      {"text-painted-with-it", "var g = ctx.createLinearGradient(0, 0, 100, 0); g.addColorStop(0, '#0f0');"
                               "g.addColorStop(1, '#0f0'); ctx.fillStyle = '#f00'; ctx.fillStyle = g;"
                               "ctx.font = '40px sans-serif'; ctx.fillText('MMMM', 0, 40);"
                               "var d = ctx.getImageData(0, 0, 100, 50).data, best = 0;"
                               "for (var i = 0; i < d.length; i += 4) if (d[i + 3] > d[best + 3]) best = i;"
                               "return [d[best], d[best + 1], d[best + 2], d[best + 3] > 200].join();",
       {}, "0,255,0,true"},
  }, 4);
}

}  // namespace
}  // namespace vorel
