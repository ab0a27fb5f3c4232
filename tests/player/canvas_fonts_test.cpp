// Which face a canvas font names, as a page measures it: the family list
// is read in order, quoted names are names, a generic family is the
// browser's choice for it, and a named family that is not installed is
// passed over rather than answered by whatever face fontconfig offers for
// any name. Each case compares two widths, so it holds whichever faces
// stand behind the names on the machine.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorel
