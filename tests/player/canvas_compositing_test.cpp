// How canvas 2D draws meet the pixels already there, as a page reads them
// back: composite operations that clear outside the drawn shape,
// putImageData replacing pixels whatever the state, and image data of
// negative sizes.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

// A red canvas, then a blue square (25..75 x 10..40) with the operation.
std::string squareWith(const char* operation) {
  // The red fill comes before the operation is set, so it lands with the default source-over and
  // covers the canvas; only the blue square is drawn with the operation. The name is pasted
  // between single quotes, so it must not hold one itself.
  return std::string("ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50); ctx.globalCompositeOperation = '") +
         operation + "'; ctx.fillStyle = '#00f'; ctx.fillRect(25, 10, 50, 30);";
}

// Each operation is sampled once inside the square, at (50, 25), and at two opposite corners
// outside it, so clearing on one side only would not pass.
TEST(CanvasComposite, OperationsThatKeepNothingOutsideTheSourceClearThere) {
  struct Row {
    const char* operation;
    uint32_t inside;
    uint32_t outside;
  };
  // Colours are packed as RRGGBBAA. Both squares are opaque, so source-out and xor leave nothing
  // where they overlap, while lighter adds red and blue to 0xFF00FFFF. The rows that expect kRed
  // outside are the contrast: those operations must leave the rest of the canvas alone.
  const Row rows[] = {
      {"copy", kBlue, kClear},          {"source-in", kBlue, kClear},       {"source-out", kClear, kClear},
      {"destination-in", kRed, kClear}, {"destination-atop", kRed, kClear}, {"source-over", kBlue, kRed},
      {"source-atop", kBlue, kRed},     {"destination-over", kRed, kRed},   {"destination-out", kClear, kRed},
      {"xor", kClear, kRed},            {"lighter", 0xFF00FFFFu, kRed},
  };
  // All the strings are in place before the next loop takes c_str() from them: growing this vector
  // later could move them and leave earlier pointers dangling.
  std::vector<std::string> scripts;
  for (const Row& row : rows) scripts.push_back(squareWith(row.operation));
  std::vector<test::CanvasCase> cases;
  for (size_t i = 0; i < scripts.size(); ++i) {
    cases.push_back({rows[i].operation, scripts[i].c_str(),
                     {{50, 25, rows[i].inside}, {5, 5, rows[i].outside}, {95, 45, rows[i].outside}}, ""});
  }
  test::expectCanvasCases(cases);
}

TEST(CanvasComposite, EveryKindOfDrawClearsOutsideItselfAndOnlyInsideTheClip) {
  // With every pixel opaque red beforehand, a clear sample can only come from the draw that
  // follows.
  const char* red = "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);";
  // The point (33, 8) is 17 left of and 17 above the centre, about 24 away, so it is outside the
  // radius of 20 yet inside the circle's bounding box (30..70 x 5..45). Clearing only outside the
  // box would leave it red.
  const std::string avatar = std::string(red) +
                             "ctx.globalCompositeOperation = 'destination-in';"
                             "ctx.beginPath(); ctx.arc(50, 25, 20, 0, 2 * Math.PI); ctx.fill();";
  // An L shape: (50, 30) is within its bounds, 20..60 x 10..40, but in the notch, so it must be
  // cleared too.
  const std::string concave = std::string(red) +
                              "ctx.globalCompositeOperation = 'copy'; ctx.fillStyle = '#00f';"
                              "ctx.moveTo(20, 10); ctx.lineTo(60, 10); ctx.lineTo(60, 20); ctx.lineTo(30, 20);"
                              "ctx.lineTo(30, 40); ctx.lineTo(20, 40); ctx.fill();";
  const std::string stroke = std::string(red) +
                             "ctx.globalCompositeOperation = 'copy'; ctx.strokeStyle = '#00f'; ctx.lineWidth = 10;"
                             "ctx.moveTo(0, 25); ctx.lineTo(100, 25); ctx.stroke();";
  const std::string image = std::string(red) +
                            "var src = document.createElement('canvas'); src.width = 10; src.height = 10;"
                            "var s = src.getContext('2d'); s.fillStyle = '#0f0'; s.fillRect(0, 0, 10, 10);"
                            "ctx.globalCompositeOperation = 'copy'; ctx.drawImage(src, 45, 20);";
  // The second fill erases the first, so (10, 10) ends clear; merging the two into one draw would
  // leave it blue.
  const std::string twoFills = std::string(red) +
                               "ctx.globalCompositeOperation = 'copy'; ctx.fillStyle = '#00f';"
                               "ctx.fillRect(0, 0, 20, 20); ctx.fillRect(80, 30, 20, 20);";
  // The copy clears (5, 5), which is in the clip but outside the filled square, and leaves (75,
  // 25), beyond the clip, red.
  const std::string clipped = std::string(red) +
                              "ctx.beginPath(); ctx.rect(0, 0, 50, 50); ctx.clip();"
                              "ctx.globalCompositeOperation = 'copy'; ctx.fillStyle = '#00f';"
                              "ctx.fillRect(20, 20, 10, 10);";
  const std::string clearRect =
      std::string(red) + "ctx.globalCompositeOperation = 'copy'; ctx.clearRect(0, 0, 50, 50);";
  // New image data is transparent black, so putting it clears 10 x 10 pixels, and copy must not
  // extend that to the rest.
  const std::string put = std::string(red) +
                          "ctx.globalCompositeOperation = 'copy'; var d = ctx.createImageData(10, 10);"
                          "ctx.putImageData(d, 0, 0);";
  test::expectCanvasCases({
      {"round-avatar", avatar.c_str(), {{50, 25, kRed}, {2, 2, kClear}, {33, 8, kClear}, {97, 47, kClear}}, ""},
      {"concave-fill", concave.c_str(), {{25, 30, kBlue}, {50, 15, kBlue}, {50, 30, kClear}, {90, 45, kClear}}, ""},
      {"stroke", stroke.c_str(), {{50, 25, kBlue}, {50, 5, kClear}}, ""},
      {"image", image.c_str(), {{50, 25, kGreen}, {5, 5, kClear}}, ""},
      {"each-draw-its-own", twoFills.c_str(), {{90, 40, kBlue}, {10, 10, kClear}, {50, 25, kClear}}, ""},
      {"inside-a-clip", clipped.c_str(), {{25, 25, kBlue}, {5, 5, kClear}, {75, 25, kRed}}, ""},
      {"clearRect-only-its-rectangle", clearRect.c_str(), {{25, 25, kClear}, {75, 25, kRed}}, ""},
      {"putImageData-only-its-rectangle", put.c_str(), {{5, 5, kClear}, {75, 25, kRed}}, ""},
  });
}

TEST(CanvasImageData, PutImageDataReplacesPixelsWhateverTheState) {
  // An opaque red 20 x 20 block; only red and alpha are set because the other channels start at
  // zero.
  const char* data =
      "var d = ctx.createImageData(20, 20);"
      "for (var i = 0; i < d.data.length; i += 4) { d.data[i] = 255; d.data[i + 3] = 255; }";
  // The block covers 20..40 both ways, wholly outside the clip, and (39, 39) is its last pixel.
  const std::string clip = std::string(data) + "ctx.rect(0, 0, 10, 10); ctx.clip(); ctx.putImageData(d, 20, 20);";
  // Any state that leaked in would show: the translation would move the block over (55, 5), the
  // alpha would halve it, and destination-out would draw nothing on an empty canvas.
  const std::string state = std::string(data) +
                            "ctx.translate(50, 0); ctx.globalAlpha = 0.5;"
                            "ctx.globalCompositeOperation = 'destination-out'; ctx.putImageData(d, 0, 0);";
  // The dirty rectangle is offset by the destination: 10 + 2 gives pixels 12 to 15, so 11 and 17
  // stay clear although the whole block would cover them.
  const std::string dirty = std::string(data) + "ctx.putImageData(d, 10, 10, 2, 2, 4, 4);";
  // Blending half-transparent green over opaque blue would give an opaque mix; replacing keeps the
  // alpha of 128, read back as 0x80.
  const std::string translucent =
      "ctx.fillStyle = '#00f'; ctx.fillRect(0, 0, 100, 50); var d = ctx.createImageData(10, 10);"
      "for (var i = 0; i < d.data.length; i += 4) { d.data[i + 1] = 255; d.data[i + 3] = 128; }"
      "ctx.putImageData(d, 0, 0);";
  const std::string edge = std::string(data) + "ctx.putImageData(d, -10, -10); ctx.putImageData(d, 90, 40);";
  // Put too early, the block would be hidden by green at (5, 5); put too late, it would cover the
  // blue at (15, 5).
  const std::string order = std::string(data) +
                            "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50); ctx.putImageData(d, 0, 0);"
                            "ctx.fillStyle = '#00f'; ctx.fillRect(10, 0, 90, 50);";
  test::expectCanvasCases({
      {"ignores-the-clip", clip.c_str(), {{25, 25, kRed}, {39, 39, kRed}}, ""},
      {"ignores-transform-alpha-composite", state.c_str(), {{5, 5, kRed}, {55, 5, kClear}}, ""},
      {"dirty-rectangle", dirty.c_str(), {{13, 13, kRed}, {11, 11, kClear}, {17, 17, kClear}}, ""},
      {"replaces-not-blends", translucent.c_str(), {{5, 5, 0x00FF0080u}, {50, 25, kBlue}}, ""},
      {"partly-outside", edge.c_str(), {{5, 5, kRed}, {95, 45, kRed}, {50, 25, kClear}}, ""},
      {"keeps-the-drawing-order", order.c_str(), {{5, 5, kRed}, {15, 5, kBlue}, {50, 45, kBlue}}, ""},
  });
}

// Pixels still run left to right and top to bottom: reading 10 wide leftwards from x 10 gives red
// at index 0 (x 0) and none at 4 * 9 (x 9), since the red stops at x 5. A created size of -3 by -4
// holds 3 * 4 * 4 = 48 bytes.
TEST(CanvasImageData, NegativeSizesTakeTheRectangleTheOtherWay) {
  test::expectCanvasCases({
      {"get-negative", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 10, 10);"
                       "var d = ctx.getImageData(10, 10, -10, -10);"
                       "return d.width + 'x' + d.height + ' ' + d.data[0] + ' ' + d.data[d.data.length - 1];",
       {}, "10x10 255 255"},
      {"get-negative-width", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 5, 50);"
                             "var d = ctx.getImageData(10, 0, -10, 1);"
                             "return d.width + ' ' + d.data[0] + ' ' + d.data[4 * 9];",
       {}, "10 255 0"},
      {"create-negative", "var d = ctx.createImageData(-3, -4); return d.width + 'x' + d.height + ' ' + d.data.length;",
       {}, "3x4 48"},
      {"zero-is-an-error", "var names = [];"
                           "try { ctx.getImageData(0, 0, 0, 5); } catch (e) { names.push(e.name); }"
                           "try { ctx.createImageData(4, 0); } catch (e) { names.push(e.name); }"
                           "return names.join();",
       {}, "IndexSizeError,IndexSizeError"},
  });
}

}  // namespace
}  // namespace vorel
