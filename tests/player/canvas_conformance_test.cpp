// Canvas 2D answers as the browser gives them where a page tests the
// edges of the interface: refused arguments and the errors they throw,
// attributes that do not take invalid values, the gradient and image data
// classes, and lines far wider than the canvas.

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

// nameOf(f): "none" when f returns, else the kind of error it threw.
#define NAME_OF                                                                           \
  "function nameOf(f) {"                                                                  \
  "  try { f(); return 'none'; } catch (e) { return e instanceof TypeError ? 'TypeError' : e.name; }" \
  "}"

TEST(CanvasConformance, RefusedValuesAndTheirErrors) {
  test::expectCanvasCases({
      {"line-width-refused",
       "var out = [];"
       "[0, -1, Infinity, -Infinity, NaN, 'string', false, [1, 2]].forEach(function (v) {"
       "  ctx.lineWidth = 1.5; ctx.lineWidth = v; out.push(ctx.lineWidth);"
       "});"
       "ctx.lineWidth = true; out.push(ctx.lineWidth);"
       "ctx.lineWidth = '2.5'; out.push(ctx.lineWidth);"
       "return out.join();",
       {},
       "1.5,1.5,1.5,1.5,1.5,1.5,1.5,1.5,1,2.5"},
      {"line-defaults", "return [ctx.lineWidth, ctx.lineCap, ctx.lineJoin, ctx.miterLimit].join();", {},
       "1,butt,miter,10"},
      {"line-join-and-miter-limit",
       "ctx.lineJoin = 'bevel'; ctx.lineJoin = 'other'; ctx.miterLimit = 3; ctx.miterLimit = 0;"
       "ctx.miterLimit = NaN; var set = ctx.lineJoin + ' ' + ctx.miterLimit;"
       "ctx.save(); ctx.lineJoin = 'round'; ctx.miterLimit = 7; ctx.restore();"
       "return set + ', ' + ctx.lineJoin + ' ' + ctx.miterLimit;",
       {},
       "bevel 3, bevel 3"},
      {"arc-negative-radius",
       "try { ctx.arc(0, 0, -1, 0, 0, true); return 'none'; }"
       "catch (e) { return [e.name, e.code, e instanceof DOMException].join(); }",
       {},
       "IndexSizeError,1,true"},
      {"image-data-arguments",
       NAME_OF
       "var d = ctx.createImageData(10, 10);"
       "return [function () { ctx.createImageData(Infinity, 10); }, function () { ctx.createImageData(10, NaN); },"
       "        function () { ctx.createImageData(null); }, function () { ctx.createImageData(10, 0); },"
       "        function () { ctx.createImageData(0.99, 10); }, function () { ctx.createImageData(-10.5, 1.5); },"
       "        function () { ctx.getImageData(NaN, 0, 1, 1); }, function () { ctx.getImageData(0, 0, Infinity, 1); },"
       "        function () { ctx.getImageData(1, 1, 0.1, 10); }, function () { ctx.getImageData(1, 1, -1, 1); },"
       "        function () { ctx.putImageData(d, Infinity, 0); }, function () { ctx.putImageData(null, 0, 0); },"
       "        function () { ctx.putImageData({width: 1, height: 1, data: [255, 0, 0, 255]}, 0, 0); },"
       "        function () { ctx.putImageData('cheese', 0, 0); },"
       "        function () { ctx.putImageData(d, 0, 0, 0, 0, NaN, 1); },"
       "        function () { ctx.putImageData(d, 0, 0, 0, 0); },"
       "        function () { ctx.putImageData(d, 1.5, 0); }].map(nameOf).join();",
       {},
       "TypeError,TypeError,TypeError,IndexSizeError,IndexSizeError,none,TypeError,TypeError,IndexSizeError,none,"
       "TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,none"},
      {"image-data-read-only",
       "var d = ctx.getImageData(0, 0, 10, 10); var data = d.data;"
       "d.width = 123; d.height = 123; d.data = [100, 100, 100, 100];"
       "return [d.width, d.height, d.data === data, d.data[0], Object.prototype.toString.call(d)].join();",
       {},
       "10,10,true,0,[object ImageData]"},
      {"get-context-invalid",
       NAME_OF
       "return [canvas.getContext(''), canvas.getContext('2d#'), canvas.getContext('2D'), canvas.getContext('2d\\0'),"
       "        canvas.getContext('undefined'), canvas.getContext(undefined), canvas.getContext('2d') === ctx,"
       "        nameOf(function () { canvas.getContext(); })].join();",
       {},
       ",,,,,,true,TypeError"},
      // The class's prototype stays; its methods may be replaced and
      // deleted, as a page can in the browser (and are put back here).
      {"prototype-methods",
       "var C = CanvasRenderingContext2D, P = C.prototype, fill = P.fill;"
       "C.prototype = null; delete C.prototype; var kept = C.prototype === P;"
       "P.fill = 1; var set = ctx.fill; delete P.fill; var gone = P.fill === undefined && ctx.fill === undefined;"
       "P.fill = fill;"
       "return [kept, set, gone, typeof ctx.fill].join();",
       {},
       "true,1,true,function"},
      {"gradient-class",
       NAME_OF
       "CanvasGradient.prototype.mark = 'made by the context';"
       "var g = ctx.createRadialGradient(0, 0, 1, 0, 0, 2);"
       "return [typeof CanvasGradient, g instanceof CanvasGradient, g.mark, Object.prototype.toString.call(g),"
       "        nameOf(function () { new CanvasGradient(); })].join();",
       {},
       "function,true,made by the context,[object CanvasGradient],TypeError"},
      // createImageData called on something that is not a 2D context.
      {"image-data-foreign-this",
       NAME_OF
       "var create = CanvasRenderingContext2D.prototype.createImageData, d = ctx.createImageData(1, 1);"
       "return [null, undefined, {}, canvas].map(function (self) {"
       "  return nameOf(function () { create.call(self, d); }) + '/' + nameOf(function () { create.call(self, 1, 1); });"
       "}).join() + ',' + create.call(ctx, 2, 1).width;",
       {},
       "TypeError/TypeError,TypeError/TypeError,TypeError/TypeError,TypeError/TypeError,2"},
  });
}

TEST(CanvasConformance, DrawingAtTheEdges) {
  test::expectCanvasCases({
      // currentColor in a stop is black, whatever the canvas's style says.
      {"gradient-current-colour",
       "canvas.setAttribute('style', 'color: #f00');"
       "var g = ctx.createLinearGradient(0, 0, 100, 0);"
       "g.addColorStop(0, 'currentColor'); g.addColorStop(1, 'currentColor');"
       "ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kBlack}, {2, 2, kBlack}},
       ""},
      // A refused arc leaves the path as it was.
      {"refused-arc-adds-nothing",
       "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50);"
       "try { ctx.arc(50, 25, -5, 0, 1); } catch (e) {}"
       "ctx.fillStyle = '#f00'; ctx.fill();",
       {{50, 25, kGreen}},
       ""},
      // After rect(), lineTo starts at its corner; round caps 225 wide
      // each way cover the canvas from (150, 150).
      {"wide-round-caps",
       "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);"
       "ctx.lineWidth = 450; ctx.lineCap = 'round'; ctx.strokeStyle = '#0f0';"
       "ctx.beginPath(); ctx.rect(150, 150, 2000, 2000); ctx.lineTo(160, 160); ctx.stroke();",
       {{0, 0, kGreen}, {99, 0, kGreen}, {0, 49, kGreen}, {50, 25, kGreen}, {99, 49, kGreen}},
       ""},
      // A square cap 400 wide at an open corner reaches the canvas.
      {"wide-square-caps",
       "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);"
       "ctx.strokeStyle = '#0f0'; ctx.lineCap = 'square'; ctx.lineWidth = 400;"
       "ctx.beginPath(); ctx.moveTo(200, 200); ctx.lineTo(200, 1000); ctx.lineTo(1000, 1000);"
       "ctx.lineTo(1000, 200); ctx.lineTo(200, 200); ctx.stroke();",
       {{1, 1, kGreen}, {48, 1, kGreen}, {48, 48, kGreen}, {1, 48, kGreen}},
       ""},
      // A closed subpath has no caps, whatever lineCap: with bevel joins
      // nothing reaches the canvas from a square 400 wide round (200, 200).
      {"closed-subpath-no-caps",
       "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50);"
       "ctx.strokeStyle = '#f00'; ctx.lineJoin = 'bevel'; ctx.lineCap = 'square'; ctx.lineWidth = 400;"
       "ctx.beginPath(); ctx.moveTo(200, 200); ctx.lineTo(200, 1000); ctx.lineTo(1000, 1000);"
       "ctx.lineTo(1000, 200); ctx.closePath(); ctx.stroke();",
       {{1, 1, kGreen}, {48, 1, kGreen}, {48, 48, kGreen}, {1, 48, kGreen}},
       ""},
      // Joins of right angles 20 wide at (10, 20), (30, 20) ... (90, 20):
      // a miter fills its corner square, a bevel (asked for or past the
      // miter limit) and a round join leave (x + 8, 11) clear, and a round
      // join covers (x + 5, 14). The join is saved and restored.
      {"joins-and-miter-limit",
       "function corner(join, limit, x) {"
       "  ctx.lineJoin = join; ctx.miterLimit = limit; ctx.beginPath();"
       "  ctx.moveTo(x - 10, 20); ctx.lineTo(x, 20); ctx.lineTo(x, 50); ctx.stroke();"
       "}"
       "ctx.lineWidth = 20; ctx.save(); corner('miter', 10, 10); ctx.restore();"
       "ctx.save(); corner('bevel', 10, 30); corner('miter', 1.4, 50); ctx.restore(); corner('round', 10, 70);"
       "ctx.lineJoin = 'bevel'; ctx.save(); ctx.lineJoin = 'miter'; ctx.restore(); corner(ctx.lineJoin, 10, 90);",
       {{18, 11, kBlack}, {38, 11, kClear}, {58, 11, kClear}, {78, 11, kClear}, {75, 14, kBlack},
        {98, 11, kClear}},
       ""},
      // Zero-length segments at a corner draw nothing of their own: the
      // miter limit bevels the corner as it would without them.
      {"zero-length-segments-at-a-corner",
       "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50);"
       "ctx.strokeStyle = '#f00'; ctx.lineWidth = 400; ctx.lineJoin = 'miter'; ctx.miterLimit = 1.4;"
       "ctx.beginPath(); ctx.moveTo(-1000, 200); ctx.lineTo(-100, 200); ctx.lineTo(-100, 200);"
       "ctx.lineTo(-100, 200); ctx.lineTo(-100, 1000); ctx.stroke();",
       {{50, 25, kGreen}},
       ""},
      // An open subpath back at its start keeps its caps there and has no
      // join: butt ends at the corner (20, 20) leave its outer corner clear.
      {"open-subpath-back-at-its-corner",
       "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50); ctx.strokeStyle = '#f00'; ctx.lineWidth = 40;"
       "ctx.beginPath(); ctx.moveTo(20, 20); ctx.lineTo(20, 100); ctx.lineTo(100, 100); ctx.lineTo(100, 20);"
       "ctx.lineTo(20, 20); ctx.stroke();",
       {{1, 1, kGreen}, {48, 1, kRed}, {1, 48, kRed}},
       ""},
      // A line 300 wide along y = -120 reaches down to y = 30.
      {"wide-line", "ctx.lineWidth = 300; ctx.moveTo(0, -120); ctx.lineTo(100, -120); ctx.stroke();",
       {{50, 10, kBlack}, {50, 28, kBlack}, {50, 32, kClear}},
       ""},
  });
}

// Exact pixels: neither a curve's flattening nor a path's own slits cut
// into the pixels that lie wholly inside a fill.
TEST(CanvasConformance, PixelsWhollyInsideAFillAreSolid) {
  test::expectCanvasCases(
      {
          // An ellipse (a circle scaled 2 by 0.5) whose edge passes just
          // outside the canvas's corners.
          {"scaled-circle",
           "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50); ctx.scale(2, 0.5); ctx.fillStyle = '#0f0';"
           "ctx.beginPath(); ctx.arc(25, 50, 56, 0, 2 * Math.PI, false); ctx.fill();",
           {{0, 0, kGreen}, {99, 0, kGreen}, {0, 49, kGreen}, {99, 49, kGreen}, {50, 25, kGreen}},
           ""},
          // One path round a ring, along a slit into its hole and round
          // the hole the other way (drawn through a skewing transform):
          // the slit's two sides cancel and leave no seam, here where the
          // slit meets the hole's corner.
          {"ring-with-slit",
           "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50); ctx.fillStyle = '#f00'; ctx.fillRect(20, 10, 60, 30);"
           "ctx.fillStyle = '#0f0'; ctx.fillRect(40, 20, 20, 10); ctx.transform(1, 4, 2, 3, 5, 6);"
           "var pts = [[-7.4, 11.2], [-43.4, 59.2], [-31.4, 53.2], [4.6, 5.2], [-7.4, 11.2], [-15.4, 25.2],"
           "           [-11.4, 23.2], [-19.4, 33.2], [-23.4, 35.2], [-15.4, 25.2], [-7.4, 11.2]];"
           "ctx.beginPath(); ctx.moveTo(pts[0][0], pts[0][1]);"
           "for (var i = 0; i < pts.length; ++i) ctx.lineTo(pts[i][0], pts[i][1]);"
           "ctx.fill();",
           {{39, 19, kGreen}, {21, 11, kGreen}, {79, 39, kGreen}, {61, 31, kGreen}, {50, 25, kGreen}},
           ""},
      },
      0);
}

}  // namespace
}  // namespace vorel
