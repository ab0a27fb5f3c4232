// Canvas 2D styles as a page sees them: the default style, CSS colour
// texts, and the state kept by save() and brought back by restore(), read
// back from the canvas in the player (direct and through the GL batch).

#include <gtest/gtest.h>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

using namespace test::case_colours;

using test::CanvasCase;

// Most cases paint side by side strips or halves, one per colour form, and probe inside each: four
// strips 25 pixels wide are read at x 10, 35, 60 and 85. Translucent colours land on an empty
// canvas, so the pixel read back is the parsed colour itself, with its alpha in the low byte and
// the channels not multiplied by it. A form that failed to parse would show the previous strip's
// colour instead.
TEST(CanvasColours, TheDefaultStyleIsBlackAndEveryCssColourFormParses) {
  // Short hex doubles each digit, so '#0f08' is 00FF0088. Fractional alpha is rounded to a byte:
  // 0.5 * 255 = 127.5 gives 0x80, and 25% is 63.75, giving 0x40. Hue wraps, so 480 degrees equals
  // 120, green. 'transparent' over red must leave red, as it parses to zero alpha, not to opaque
  // black. The rejected texts lack a component, have five hex digits or miss a percent sign; each
  // must leave the earlier colour in place. Getters give opaque colours as lower-case #rrggbb and
  // translucent ones as rgba().
  test::expectCanvasCases({
      {"default-fill", "ctx.fillRect(0, 0, 100, 50);", {{50, 25, kBlack}}, ""},
      {"default-stroke", "ctx.lineWidth = 10; ctx.moveTo(0, 25); ctx.lineTo(100, 25); ctx.stroke();",
       {{50, 25, kBlack}}, ""},
      {"default-getters", "return [ctx.fillStyle, ctx.strokeStyle].join();", {}, "#000000,#000000"},
      {"transparent", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);"
                      "ctx.fillStyle = 'transparent'; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kRed}}, ""},
      {"named", "ctx.fillStyle = 'pink'; ctx.fillRect(0, 0, 50, 50);"
                "ctx.fillStyle = 'RebeccaPurple'; ctx.fillRect(50, 0, 50, 50);",
       {{25, 25, 0xFFC0CBFFu}, {75, 25, 0x663399FFu}}, ""},
      {"hex-forms", "ctx.fillStyle = '#ff000080'; ctx.fillRect(0, 0, 25, 50);"
                    "ctx.fillStyle = '#0f08'; ctx.fillRect(25, 0, 25, 50);"
                    "ctx.fillStyle = '#00F'; ctx.fillRect(50, 0, 25, 50);"
                    "ctx.fillStyle = '#FfFf00'; ctx.fillRect(75, 0, 25, 50);",
       {{10, 25, 0xFF000080u}, {35, 25, 0x00FF0088u}, {60, 25, kBlue}, {85, 25, 0xFFFF00FFu}}, ""},
      {"rgb-forms", "ctx.fillStyle = 'rgb( 0 , 255 , 0 )'; ctx.fillRect(0, 0, 25, 50);"
                    "ctx.fillStyle = 'rgb(0%, 0%, 100%)'; ctx.fillRect(25, 0, 25, 50);"
                    "ctx.fillStyle = 'rgba(255, 0, 0, 0.5)'; ctx.fillRect(50, 0, 25, 50);"
                    "ctx.fillStyle = 'rgb(255 0 0 / 25%)'; ctx.fillRect(75, 0, 25, 50);",
       {{10, 25, kGreen}, {35, 25, kBlue}, {60, 25, 0xFF000080u}, {85, 25, 0xFF000040u}}, ""},
      {"hsl-forms", "ctx.fillStyle = 'hsl( 120 , 100% , 50% )'; ctx.fillRect(0, 0, 25, 50);"
                    "ctx.fillStyle = 'hsla(240, 100%, 50%, 0.5)'; ctx.fillRect(25, 0, 25, 50);"
                    "ctx.fillStyle = 'hsl(0deg 100% 50%)'; ctx.fillRect(50, 0, 25, 50);"
                    "ctx.fillStyle = 'hsl(480, 100%, 50%)'; ctx.fillRect(75, 0, 25, 50);",
       {{10, 25, kGreen}, {35, 25, 0x0000FF80u}, {60, 25, kRed}, {85, 25, kGreen}}, ""},
      {"unparsable-keeps-fill", "ctx.fillStyle = '#0f0'; ctx.fillStyle = 'invalid'; ctx.fillStyle = 'rgb(1, 2)';"
                                "ctx.fillStyle = '#12345'; ctx.fillStyle = 'hsl(0, 100, 50%)';"
                                "ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kGreen}}, ""},
      {"unparsable-keeps-stroke", "ctx.strokeStyle = '#00f'; ctx.strokeStyle = 'nonsense'; ctx.lineWidth = 10;"
                                  "ctx.moveTo(0, 25); ctx.lineTo(100, 25); ctx.stroke();",
       {{50, 25, kBlue}}, ""},
      {"getters-serialise", "ctx.fillStyle = 'RED'; ctx.strokeStyle = 'rgba(0, 255, 0, 0.5)';"
                            "var kept = [ctx.fillStyle, ctx.strokeStyle];"
                            "ctx.fillStyle = 'bogus'; kept.push(ctx.fillStyle); return kept.join(';');",
       {}, "#ff0000;rgba(0, 255, 0, 0.5);#ff0000"},
  });
}

// The "set-again" cases guard against a setter that skips a value it believes is already current.
// They set a value inside save(), restore, then set that same value again; if the remembered value
// were not restored along with the canvas, the second assignment would be dropped. Getter cases
// check what the script reads, pixel cases what is really drawn, since the two could disagree
// after a restore.
TEST(CanvasSaveRestore, TheScriptsStateIsSavedAndRestoredWithTheCanvas) {
  // A dropped second assignment shows as alpha FF instead of 80, as blue painted over the red
  // instead of under it, or as a blue right half. In the nested cases the inner restore returns to
  // red and the outer one to black. The text case scans the alpha byte, offset 3 of each 4-byte
  // pixel, for the topmost ink: with the baseline at y 40, leftover 40px text would rise above y
  // 28, and leftover right alignment would put the ink left of x 0. A restore() with no matching
  // save() must change nothing: the clip still limits blue to the left half, and the translate
  // still puts the square at x 50 to 60.
  test::expectCanvasCases({
      {"alpha-set-again", "ctx.save(); ctx.globalAlpha = 0.5; ctx.restore(); ctx.globalAlpha = 0.5;"
                          "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, 0xFF000080u}}, ""},
      {"composite-set-again", "ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 50);"
                              "ctx.save(); ctx.globalCompositeOperation = 'destination-over'; ctx.restore();"
                              "ctx.globalCompositeOperation = 'destination-over';"
                              "ctx.fillStyle = '#00f'; ctx.fillRect(0, 0, 100, 50);",
       {{50, 25, kRed}}, ""},
      {"style-set-again", "ctx.fillStyle = '#00f'; ctx.save(); ctx.fillStyle = '#f00'; ctx.restore();"
                          "ctx.fillRect(0, 0, 50, 50); ctx.fillStyle = '#f00'; ctx.fillRect(50, 0, 50, 50);",
       {{25, 25, kBlue}, {75, 25, kRed}}, ""},
      {"getters-after-restore",
       "ctx.save(); ctx.fillStyle = '#f00'; ctx.strokeStyle = '#0f0'; ctx.globalAlpha = 0.3;"
       "ctx.globalCompositeOperation = 'copy'; ctx.font = '40px serif'; ctx.textAlign = 'right';"
       "ctx.textBaseline = 'top'; ctx.lineWidth = 7; ctx.lineCap = 'round'; ctx.restore();"
       "return [ctx.fillStyle, ctx.strokeStyle, ctx.globalAlpha, ctx.globalCompositeOperation, ctx.font,"
       "        ctx.textAlign, ctx.textBaseline, ctx.lineWidth, ctx.lineCap].join();",
       {}, "#000000,#000000,1,source-over,10px sans-serif,start,alphabetic,1,butt"},
      {"nested-levels", "ctx.save(); ctx.fillStyle = '#f00'; ctx.save(); ctx.fillStyle = '#0f0'; ctx.restore();"
                        "ctx.fillRect(0, 0, 50, 50); var inner = ctx.fillStyle; ctx.restore();"
                        "ctx.fillRect(50, 0, 50, 50); return inner + ' ' + ctx.fillStyle;",
       {}, "#ff0000 #000000"},
      {"nested-pixels", "ctx.save(); ctx.fillStyle = '#f00'; ctx.save(); ctx.fillStyle = '#0f0'; ctx.restore();"
                        "ctx.fillRect(0, 0, 50, 50); ctx.restore(); ctx.fillRect(50, 0, 50, 50);",
       {{25, 25, kRed}, {75, 25, kBlack}}, ""},
      // Text set inside a save() is left-aligned and 10 pixels tall again
      // after the restore: the ink starts at the left edge, below y 28.
      {"text-after-restore",
       "ctx.save(); ctx.textAlign = 'right'; ctx.font = '40px sans-serif'; ctx.restore();"
       "ctx.fillText('MMMM', 0, 40);"
       "var d = ctx.getImageData(0, 0, 100, 50).data, left = false, top = 50;"
       "for (var y = 0; y < 50; ++y) for (var x = 0; x < 100; ++x) {"
       "  if (d[(y * 100 + x) * 4 + 3] > 128) { if (x < 20) left = true; if (y < top) top = y; } }"
       "return left + ' ' + (top >= 28 && top < 40);",
       {}, "true true"},
      {"unmatched-restore-keeps-clip", "ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 50);"
                                       "ctx.beginPath(); ctx.rect(0, 0, 50, 50); ctx.clip(); ctx.restore();"
                                       "ctx.fillStyle = '#00f'; ctx.fillRect(0, 0, 100, 50);",
       {{25, 25, kBlue}, {75, 25, kGreen}}, ""},
      {"unmatched-restore-keeps-state", "ctx.translate(50, 0); ctx.fillStyle = '#f00'; ctx.globalAlpha = 0.5;"
                                        "ctx.restore(); ctx.fillRect(0, 0, 10, 10);"
                                        "return ctx.fillStyle + ' ' + ctx.globalAlpha;",
       {}, "#ff0000 0.5"},
      {"unmatched-restore-pixels", "ctx.translate(50, 0); ctx.fillStyle = '#f00'; ctx.restore();"
                                   "ctx.fillRect(0, 0, 10, 10);",
       {{55, 5, kRed}, {5, 5, kClear}}, ""},
  });
}

}  // namespace
}  // namespace vorel
