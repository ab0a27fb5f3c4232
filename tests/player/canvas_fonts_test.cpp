// Which face a canvas font names, as a page measures it: the family list
// is read in order, quoted names are names, a generic family is the
// browser's choice for it, and a named family that is not installed is
// passed over rather than answered by whatever face fontconfig offers for
// any name. Each case compares two widths, measured with the tests' own
// fonts (tests/fonts/test_fonts.cmake): there DejaVu Sans Mono is the one
// monospace face and Times New Roman is not installed.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/canvas_cases.h"

namespace vorel {
namespace {

TEST(CanvasFontFamilies, FacesAreChosenFromTheFamilyListAsTheBrowserChoosesThem) {
  test::expectCanvasCases({
      // Not installed: the default face, as for a name nobody has.
      {"absent-named-family",
       "var t = 'Hello, world!'; ctx.font = '16px Times New Roman'; var a = ctx.measureText(t).width;"
       "ctx.font = '16px NoSuchFamily'; return a === ctx.measureText(t).width;",
       {}, "true"},
      {"quoted-name",
       "var t = 'Hello, world!'; ctx.font = '16px \"DejaVu Sans Mono\"'; var a = ctx.measureText(t).width;"
       "ctx.font = '16px monospace'; return a === ctx.measureText(t).width;",
       {}, "true"},
      {"list-falls-through",
       "var t = 'Hello, world!'; ctx.font = '16px NoSuchFamily, serif'; var a = ctx.measureText(t).width;"
       "ctx.font = '16px serif'; var b = ctx.measureText(t).width; ctx.font = '16px sans-serif';"
       "return (a === b) + ',' + (a === ctx.measureText(t).width);",
       {}, "true,false"},
      {"quoted-absent-then-generic",
       "var t = 'Hello, world!'; ctx.font = \"bold 16px 'NoSuchFamily', monospace\";"
       "var a = ctx.measureText(t).width;"
       "ctx.font = 'bold 16px monospace'; return a === ctx.measureText(t).width;",
       {}, "true"},
  });
}

// Italic and oblique fonts are measured (and drawn) with the family's
// italic face, as the browser does: DejaVu Sans has an oblique face whose
// widths differ from the upright one's (Chromium: 453.94 against 452.88
// for the line below at 20 px), where a slanted upright face measures as
// upright.
TEST(CanvasFontStyles, ItalicAndObliqueTakeTheFamilysItalicFace) {
  const std::string widths =
      "var t = 'The quick brown fox jumps over 12 lazy dogs'; var w = {};"
      "['20px', 'italic 20px', 'oblique 20px']"
      ".forEach(function (s) { ctx.font = s + ' \"DejaVu Sans\"'; w[s] = ctx.measureText(t).width; });";
  const std::string italicDiffers = widths + "return w['italic 20px'] !== w['20px'];";
  const std::string obliqueIsItalic =
      widths + "return (w['oblique 20px'] === w['italic 20px']) + ',' + (w['oblique 20px'] !== w['20px']);";
  test::expectCanvasCases({
      {"italic-differs", italicDiffers.c_str(), {}, "true"},
      {"oblique-is-italic", obliqueIsItalic.c_str(), {}, "true,true"},
  });
}

}  // namespace
}  // namespace vorel
