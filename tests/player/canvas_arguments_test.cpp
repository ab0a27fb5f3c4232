// Canvas 2D calls with arguments that are not finite numbers (NaN,
// Infinity) do nothing, and what follows draws as if they had not been
// made; gradients refuse such numbers with the errors a page can catch.

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

using test::CanvasCase;

// After the call, a green square on the left half.
std::string thenGreenLeftHalf(const char* call) {
  // The square covers x 0 to 50 of a canvas 100 wide, so a shift or scale left behind by the call
  // would show up in where the green lands.
  return std::string(call) + "; ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 50, 50);";
}

// The text of each call doubles as its case name, so a failure tells which transform took effect.
// The probes expect (25, 25) green and (75, 25) untouched, as they are when the fill runs under
// the identity transform a fresh canvas starts with.
TEST(CanvasNonFiniteArguments, TransformsWithThemDoNothing) {
  const char* calls[] = {
      "ctx.scale(NaN, 1)",
      "ctx.scale(1, Infinity)",
      "ctx.rotate(NaN)",
      "ctx.translate(Infinity, 0)",
      "ctx.translate(0, -Infinity)",
      "ctx.transform(1, 0, 0, NaN, 0, 0)",
      "ctx.transform(1, 0, 0, 1, Infinity, 0)",
      "ctx.setTransform(NaN, 0, 0, 1, 0, 0)",
      "ctx.setTransform(1, 0, 0, 1, 0, Infinity)",
  };
  std::vector<std::string> scripts;
  // All strings are built before a pointer into them is taken: CanvasCase keeps a bare const
  // char*, and growth of this vector moves the strings, so a c_str() taken in this loop could
  // dangle after the next push_back.
  for (const char* call : calls) scripts.push_back(thenGreenLeftHalf(call));
  std::vector<CanvasCase> cases;
  for (size_t i = 0; i < scripts.size(); ++i) {
    // From here on scripts must stay alive and unchanged until expectCanvasCases returns, because
    // the case only borrows its text.
    cases.push_back({calls[i], scripts[i].c_str(), {{25, 25, kGreen}, {75, 25, kClear}}, ""});
  }
  test::expectCanvasCases(cases);
}

// In the path cases the bad call sits among good ones, so skipping it gives a known shape. For the
// curves and the arc that shape is the triangle (0, 0), (50, 0), (0, 50): (10, 10) lies inside it,
// and (45, 45) outside because 45 + 45 exceeds 50, whereas a curve ending at (50, 50) would have
// covered that point.
TEST(CanvasNonFiniteArguments, PathsAndDrawsWithThemDoNothing) {
  // The lineTo stroke is 10 wide along y = 25 and starts at x = 10, so (50, 25) is black and (5,
  // 25) stays clear. In the moveTo case the pen remains at (60, 10), which makes the next lineTo a
  // vertical line through (60, 20). An error of another type from putImageData is thrown again,
  // and the page then answers "threw ...", which matches no probe.
  test::expectCanvasCases({
      {"lineTo", "ctx.lineWidth = 10; ctx.moveTo(10, 25); ctx.lineTo(NaN, 25); ctx.lineTo(90, 25); ctx.stroke();",
       {{50, 25, kBlack}, {5, 25, kClear}}, ""},
      {"moveTo", "ctx.lineWidth = 10; ctx.moveTo(60, 10); ctx.moveTo(NaN, 40); ctx.lineTo(60, 40); ctx.stroke();",
       {{60, 20, kBlack}, {30, 40, kClear}}, ""},
      {"quadraticCurveTo", "ctx.moveTo(0, 0); ctx.lineTo(50, 0); ctx.quadraticCurveTo(NaN, 50, 50, 50);"
                           "ctx.lineTo(0, 50); ctx.fill();",
       {{10, 10, kBlack}, {45, 45, kClear}}, ""},
      {"bezierCurveTo", "ctx.moveTo(0, 0); ctx.lineTo(50, 0); ctx.bezierCurveTo(50, Infinity, 50, 50, 50, 50);"
                        "ctx.lineTo(0, 50); ctx.fill();",
       {{10, 10, kBlack}, {45, 45, kClear}}, ""},
      {"arc", "ctx.moveTo(0, 0); ctx.lineTo(50, 0); ctx.arc(Infinity, 25, 10, 0, 1); ctx.lineTo(0, 50); ctx.fill();",
       {{10, 10, kBlack}, {45, 45, kClear}}, ""},
      {"rect", "ctx.rect(0, 0, NaN, 50); ctx.rect(50, 0, 50, 50); ctx.fill();",
       {{25, 25, kClear}, {75, 25, kBlack}}, ""},
      {"fillRect", "ctx.fillRect(0, 0, Infinity, 50); ctx.fillRect(NaN, 0, 10, 10);",
       {{50, 25, kClear}, {5, 5, kClear}}, ""},
      {"clearRect", "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50); ctx.clearRect(NaN, 0, 50, 50);"
                    "ctx.clearRect(0, 0, Infinity, 50);",
       {{25, 25, kGreen}, {75, 25, kGreen}}, ""},
      {"drawImage", "var src = document.createElement('canvas'); src.width = 10; src.height = 10;"
                    "var s = src.getContext('2d'); s.fillStyle = '#0f0'; s.fillRect(0, 0, 10, 10);"
                    "ctx.drawImage(src, NaN, 0, 50, 50); ctx.drawImage(src, 0, 0, Infinity, 50);"
                    "ctx.drawImage(src, 0, 0, 10, 10, 50, 0, 50, NaN);",
       {{25, 25, kClear}, {75, 25, kClear}}, ""},
      {"putImageData", "var d = ctx.createImageData(10, 10);"
                       "for (var i = 0; i < d.data.length; i += 4) { d.data[i + 1] = 255; d.data[i + 3] = 255; }"
                       // Refused with a TypeError, as the browser does.
                       "[function () { ctx.putImageData(d, Infinity, 0); }, function () { ctx.putImageData(d, 0, NaN); },"
                       " function () { ctx.putImageData(d, 20, 20, 0, 0, NaN, 10); }].forEach(function (put) {"
                       "  try { put(); } catch (e) { if (!(e instanceof TypeError)) throw e; }"
                       "});",
       {{5, 5, kClear}, {25, 25, kClear}}, ""},
  });
}

// These cases have no probes; they compare the error names as one comma-joined string. Finite but
// out of range numbers are included to keep the two kinds of error apart: NaN gives a TypeError, a
// radius of -1 or an offset of 1.5 an IndexSizeError.
TEST(CanvasNonFiniteArguments, GradientsRefuseThemWithAnError) {
  const char* names =
      "function nameOf(f) { try { f(); return 'none'; } catch (e) { return e.name; } }"
      "var g = ctx.createLinearGradient(0, 0, 10, 0);";
  // The last call in each list is valid and must answer 'none', which shows that the calls are not
  // simply refused altogether.
  std::string linear = std::string(names) +
                       "return [nameOf(function () { ctx.createLinearGradient(0, 0, NaN, 0); }),"
                       "        nameOf(function () { ctx.createRadialGradient(0, 0, 1, Infinity, 0, 2); }),"
                       "        nameOf(function () { ctx.createRadialGradient(0, 0, -1, 0, 0, 2); }),"
                       "        nameOf(function () { ctx.createRadialGradient(0, 0, 1, 0, 0, 2); })].join();";
  std::string stops = std::string(names) +
                      "return [nameOf(function () { g.addColorStop(NaN, 'red'); }),"
                      "        nameOf(function () { g.addColorStop(1.5, 'red'); }),"
                      "        nameOf(function () { g.addColorStop(0, 'not a colour'); }),"
                      "        nameOf(function () { g.addColorStop(1, 'red'); })].join();";
  test::expectCanvasCases({
      {"constructors", linear.c_str(), {}, "TypeError,TypeError,IndexSizeError,none"},
      {"stops", stops.c_str(), {}, "TypeError,IndexSizeError,SyntaxError,none"},
  });
}

}  // namespace
}  // namespace vorel
