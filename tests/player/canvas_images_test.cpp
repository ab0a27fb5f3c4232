// Images and canvases drawn onto a canvas as a page reads them back:
// scaled up with smoothing off, each source pixel becomes a sharp block (as
// pixel-art games draw), and the setting is part of the saved state.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

// A 2 x 2 canvas: red top left, blue bottom right, the rest clear.
const std::string kTwoByTwo =
    "var source = document.createElement('canvas'); source.width = 2; source.height = 2;"
    "var s = source.getContext('2d'); s.fillStyle = '#f00'; s.fillRect(0, 0, 1, 1);"
    "s.fillStyle = '#00f'; s.fillRect(1, 1, 1, 1);";

TEST(CanvasImageSmoothing, WithSmoothingOffEachSourcePixelIsASharpBlock) {
  // Drawn 20 times larger at the origin, then (smoothing on again) at x 50,
  // where the pixels about the middle blend.
  const std::string sharp = kTwoByTwo +
                            "ctx.imageSmoothingEnabled = false; ctx.drawImage(source, 0, 0, 40, 40);"
                            "ctx.imageSmoothingEnabled = true; ctx.drawImage(source, 50, 0, 40, 40);"
                            "var mixed = ctx.getImageData(69, 19, 1, 1).data;"
                            "return mixed[0] > 0 && mixed[0] < 250 && mixed[2] > 0 && mixed[3] < 250;";
  const std::string restored = kTwoByTwo +
                               "ctx.imageSmoothingEnabled = false; ctx.save(); ctx.imageSmoothingEnabled = true;"
                               "ctx.restore(); ctx.drawImage(source, 0, 0, 40, 40);";
  const std::string flagOnly = "var values = [ctx.imageSmoothingEnabled]; ctx.imageSmoothingEnabled = 0;"
                               "values.push(ctx.imageSmoothingEnabled); ctx.save(); ctx.imageSmoothingEnabled = 1;"
                               "values.push(ctx.imageSmoothingEnabled); ctx.restore();"
                               "values.push(ctx.imageSmoothingEnabled); return values.join();";
  test::expectCanvasCases({
      {"off", sharp.c_str(),
       {{19, 19, kRed}, {20, 20, kBlue}, {19, 20, kClear}, {20, 19, kClear}, {2, 2, kRed}, {37, 37, kBlue}}, ""},
      {"on-again-blends", sharp.c_str(), {}, "true"},
      {"off-restored", restored.c_str(), {{19, 19, kRed}, {20, 20, kBlue}, {19, 20, kClear}}, ""},
      {"flag", flagOnly.c_str(), {}, "true,false,true,false"},
  });
}

}  // namespace
}  // namespace vorel
