// Setting a canvas's width or height, even to the value it has (the way
// pages clear a canvas), clears it to transparent and starts its 2D
// context over: default styles and transform, no clip, no saved states,
// an empty path.

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

// Getters and pixels are checked in separate cases, because a reset could reach the values a
// script reads back but not the state used for drawing, or the other way round. A probe is x, y
// and the expected RGBA colour; the last string is what the script returns.
TEST(CanvasSizeSet, SettingTheSizeClearsAndResetsTheContext) {
  // In "drawing-resets" a surviving translate would put the square at x 50 to 60, and a surviving
  // alpha would make it translucent. "style-set-again" fails if the setter compares '#f00' with a
  // stale copy and skips it, leaving black. "path-goes" calls fill() without beginPath(), so a
  // kept rectangle would paint (25, 25). In "saved-states-go" the second save() holds red, so
  // restore() would bring red back if the stack outlived the reset.
  test::expectCanvasCases({
      {"same-width-clears", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50); canvas.width = canvas.width;",
       {{50, 25, kClear}, {5, 5, kClear}}, ""},
      {"same-height-clears", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50); canvas.height = 50;",
       {{50, 25, kClear}}, ""},
      {"new-width-clears", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50); canvas.width = 100;"
                           "canvas.width = 80; return canvas.width + ' ' + ctx.getImageData(10, 10, 1, 1).data[3];",
       {}, "80 0"},
      {"state-resets", "ctx.fillStyle = '#f00'; ctx.globalAlpha = 0.5; ctx.translate(50, 0);"
                       "ctx.globalCompositeOperation = 'xor'; ctx.lineWidth = 4; ctx.font = '30px serif';"
                       "ctx.textAlign = 'center'; canvas.width = canvas.width;"
                       "return [ctx.fillStyle, ctx.globalAlpha, ctx.globalCompositeOperation, ctx.lineWidth,"
                       "        ctx.font, ctx.textAlign].join();",
       {}, "#000000,1,source-over,1,10px sans-serif,start"},
      {"drawing-resets", "ctx.fillStyle = '#f00'; ctx.globalAlpha = 0.5; ctx.translate(50, 0);"
                         "canvas.width = canvas.width; ctx.fillRect(0, 0, 10, 10);",
       {{5, 5, kBlack}, {55, 5, kClear}}, ""},
      {"style-set-again", "ctx.fillStyle = '#f00'; canvas.width = canvas.width; ctx.fillStyle = '#f00';"
                          "ctx.fillRect(0, 0, 10, 10);",
       {{5, 5, 0xFF0000FFu}}, ""},
      {"clip-goes", "ctx.rect(0, 0, 10, 10); ctx.clip(); canvas.width = canvas.width; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kBlack}}, ""},
      {"path-goes", "ctx.rect(0, 0, 50, 50); canvas.height = canvas.height; ctx.fill();", {{25, 25, kClear}}, ""},
      {"saved-states-go", "ctx.save(); ctx.fillStyle = '#f00'; ctx.save(); canvas.width = canvas.width;"
                          "ctx.restore(); ctx.fillRect(0, 0, 10, 10); return ctx.fillStyle + ' ' +"
                          "ctx.getImageData(5, 5, 1, 1).data.join();",
       {}, "#000000 0,0,0,255"},
  });
}

}  // namespace
}  // namespace vorel
