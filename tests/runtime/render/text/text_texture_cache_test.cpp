// Rasterised texts kept as textures: a text drawn again is not rasterised
// again, yet what reaches the canvas is what a fresh raster gives, at whole
// and fractional positions; one kept text serves every colour, the font is
// part of what is kept; the cache stays bounded; clearing the font caches
// empties it; texts that follow each other draw together.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/font_face.h"
#include "runtime/render/text/font_family.h"
#include "runtime/render/text/text_draw.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_raster.h"
#include "tests/runtime/render/gl/gl_test_support.h"

namespace vorel {
namespace {

class CachedTextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    main = std::make_unique<test::MainGL>(64, 64);
    ASSERT_TRUE(main->attached);
  }
  void TearDown() override {
    for (CanvasRenderingContext2D* context : contexts) context->release();
    contexts.clear();
    main.reset();
  }
  CanvasRenderingContext2D* make(int w, int h) {
    auto* context = new CanvasRenderingContext2D(nullptr, nullptr);
    context->resize(w, h);
    context->nativeSetFontPath("DejaVu Sans");
    context->nativeSetFontInfo(20, false, false);
    context->nativeSetTextAlign("left");
    context->nativeSetTextBaseline("alphabetic");
    contexts.push_back(context);
    return context;
  }
  static std::vector<uint8_t> read(CanvasRenderingContext2D* context) {
    std::vector<uint8_t> pixels(static_cast<size_t>(context->width()) * context->height() * 4);
    context->nativeGetImageData(0, 0, context->width(), context->height(), pixels.data(), pixels.size());
    return pixels;
  }
  // Pixels that are mostly the given primary (0 red, 1 green, 2 blue).
  static int countPrimary(const std::vector<uint8_t>& pixels, int channel) {
    int n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (pixels[i + 3] < 200) continue;
      bool strong = pixels[i + channel] > 200;
      bool othersWeak = true;
      for (int c = 0; c < 3; ++c) {
        if (c != channel && pixels[i + c] > 60) othersWeak = false;
      }
      n += strong && othersWeak ? 1 : 0;
    }
    return n;
  }
  void clear(CanvasRenderingContext2D* context) {
    context->nativeSetFillStyle(0x000000FF);
    context->fillRect(0, 0, static_cast<float>(context->width()), static_cast<float>(context->height()));
  }

  // What the canvases (made without a native context) draw with: the 2D
  // system of the test's GL share tree, its fonts and text atlas.
  static Shared2dContext& shared() { return *sharedContextFor(nullptr); }
  static FontCache& fonts() { return shared().fonts().cache; }
  static size_t keptTexts() { return shared().vectorPrograms()->textAtlas().cachedTextCount(); }

  std::unique_ptr<test::MainGL> main;
  std::vector<CanvasRenderingContext2D*> contexts;
};

TEST_F(CachedTextDraw, ADrawnAgainTextGivesTheSamePixelsFromOneEntry) {
  CanvasRenderingContext2D* context = make(120, 40);
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Score 42", 4, 28);
  context->flush();
  std::vector<uint8_t> first = read(context);
  ASSERT_GT(countPrimary(first, 0), 40);
  EXPECT_EQ(keptTexts(), 1u);

  // The next frame draws the same text at the same place: one entry still,
  // and exactly the pixels of the first raster.
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Score 42", 4, 28);
  context->flush();
  EXPECT_EQ(read(context), first);
  EXPECT_EQ(keptTexts(), 1u);

  // Moved by whole pixels, the same entry draws the same shape further on.
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Score 42", 14, 28);
  context->flush();
  std::vector<uint8_t> moved = read(context);
  EXPECT_EQ(keptTexts(), 1u);
  EXPECT_EQ(countPrimary(moved, 0), countPrimary(first, 0));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x + 10 < 120; ++x) {
      size_t a = (static_cast<size_t>(y) * 120 + x) * 4;
      size_t b = (static_cast<size_t>(y) * 120 + x + 10) * 4;
      ASSERT_EQ(first[a + 0], moved[b + 0]) << "at " << x << "," << y;
      ASSERT_EQ(first[a + 3], moved[b + 3]) << "at " << x << "," << y;
    }
  }
}

TEST_F(CachedTextDraw, OneEntryServesEveryColourAndTheFontIsPartOfIt) {
  CanvasRenderingContext2D* context = make(120, 40);
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Gold", 4, 28);
  context->flush();
  std::vector<uint8_t> red = read(context);

  // The same text in blue comes from the same entry, in blue, pixel for
  // pixel where the red one was.
  clear(context);
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillText("Gold", 4, 28);
  context->flush();
  std::vector<uint8_t> blue = read(context);
  EXPECT_EQ(keptTexts(), 1u);
  EXPECT_GT(countPrimary(blue, 2), 40);
  EXPECT_EQ(countPrimary(blue, 0), 0);
  for (size_t i = 0; i < red.size(); i += 4) {
    ASSERT_EQ(blue[i + 2], red[i]) << "pixel " << i / 4;
    ASSERT_EQ(blue[i], 0) << "pixel " << i / 4;
  }
  // Both in one frame, each in its own colour.
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Gold", 4, 28);
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillText("Gold", 64, 28);
  context->flush();
  std::vector<uint8_t> both = read(context);
  EXPECT_EQ(countPrimary(both, 0), countPrimary(red, 0));
  EXPECT_EQ(countPrimary(both, 2), countPrimary(red, 0));

  // A larger size is another font: a larger raster, not the cached one.
  clear(context);
  context->nativeSetFontInfo(30, false, false);
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillText("Gold", 4, 34);
  context->flush();
  EXPECT_EQ(keptTexts(), 2u);
  EXPECT_GT(countPrimary(read(context), 2), countPrimary(blue, 2) * 3 / 2);
}

// What reaches the canvas is the text's whole raster, pixel for pixel,
// wherever the text stands: the pen's quarter pixel is rendered into the
// raster, which then sits on whole pixels (so the text is as sharp at a
// fractional position as at a whole one), with the baseline on a whole
// row. The line width other drawing left set changes nothing.
TEST_F(CachedTextDraw, TextsAtWholeAndFractionalPositionsDrawTheirRasterOnWholePixels) {
  const int w = 160, h = 48;
  CanvasRenderingContext2D* context = make(w, h);
  context->nativeSetLineWidth(9);
  FontKey key;
  key.family = mapFontFamily("DejaVu Sans");
  key.size = 20;
  const float positions[][2] = {{10, 30}, {10.5f, 30}, {33.25f, 30.5f}, {7.75f, 29.25f}, {12.4f, 30.2f}};
  for (const auto& at : positions) {
    const double fraction = at[0] - std::floor(at[0]);
    const int phase = static_cast<int>(std::lround(fraction * 4)) % 4;
    TextCoverage raster;
    rasterizeTextCoverage(fonts().find(key)->face, "Level 7!", false, raster, phase / 4.0f);
    ASSERT_GT(raster.width, 40);
    const int left = static_cast<int>(std::lround(at[0] - phase / 4.0f));
    const int top = static_cast<int>(std::lround(at[1] - raster.baseline));
    clear(context);
    context->nativeSetFillStyle(0xFF0000FF);
    context->fillText("Level 7!", at[0], at[1]);
    context->flush();
    std::vector<uint8_t> pixels = read(context);
    int inked = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int u = x - left, v = y - top;
        const int expected = (u < 0 || v < 0 || u >= raster.width || v >= raster.height)
                                 ? 0
                                 : raster.mask[static_cast<size_t>(v) * raster.width + u];
        int red = pixels[(static_cast<size_t>(y) * w + x) * 4];
        ASSERT_LE(std::abs(red - expected), 3) << "at " << x << "," << y << " for the text at " << at[0] << ","
                                               << at[1];
        inked += red > 0 ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 150) << at[0] << "," << at[1];
  }
}

// A centred text's width is kept once, in the table of the fonts it is
// drawn with: measured by its drawing, then by the script at the same size
// (the canvas's scale is 1, so the same font), it is one entry.
TEST_F(CachedTextDraw, ACentredTextKeepsOneWidthInItsFonts) {
  CanvasRenderingContext2D* context = make(120, 40);
  context->nativeSetTextAlign("center");
  KeptTextWidths& widths = shared().fonts().widths;
  widths.clear();
  clear(context);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillText("Centred", 60.3f, 28);
  context->flush();
  EXPECT_GT(countPrimary(read(context), 0), 40);
  EXPECT_EQ(widths.size(), 1u);

  FontKey key;
  key.family = mapFontFamily("DejaVu Sans");
  key.size = 20;
  const float width = measureTextWidth(fonts().find(key)->face, "Centred");
  EXPECT_EQ(context->font()->measureText("Centred", false, false, 20), width);
  EXPECT_EQ(widths.size(), 1u);
}

TEST_F(CachedTextDraw, ManyDifferentTextsStayBoundedAndClearingFontsEmptiesIt) {
  CanvasRenderingContext2D* context = make(64, 32);
  // More distinct texts than the cache keeps, drawn over a few frames.
  for (int frame = 0; frame < 6; ++frame) {
    for (size_t i = 0; i < kTextCacheMaxEntries / 4; ++i) {
      context->nativeSetFillStyle(0xFFFFFFFF);
      context->fillText(std::to_string(frame * 10000 + i), 0, 20);
    }
    context->flush();
  }
  size_t kept = keptTexts();
  EXPECT_GT(kept, kTextCacheMaxEntries / 2);
  EXPECT_LE(kept, kTextCacheMaxEntries);

  // The newest text is still drawn right after all the evictions.
  clear(context);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillText("88", 2, 24);
  context->flush();
  EXPECT_GT(countPrimary(read(context), 1), 20);

  shared().clearText();
  EXPECT_EQ(keptTexts(), 0u);
  // Drawing after the clear makes the fonts and the entry again.
  clear(context);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillText("88", 2, 24);
  context->flush();
  EXPECT_EQ(keptTexts(), 1u);
  EXPECT_GT(countPrimary(read(context), 1), 20);
}

TEST_F(CachedTextDraw, TextsThatFollowEachOtherDrawInFewCalls) {
  CanvasRenderingContext2D* context = make(200, 200);
  const uint32_t colours[3] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
  auto frame = [&] {
    clear(context);
    for (int i = 0; i < 60; ++i) {
      context->nativeSetFillStyle(colours[i % 3]);
      context->fillText("line " + std::to_string(i), static_cast<float>(i % 5) * 40, 12 + static_cast<float>(i / 5) * 15);
    }
    context->flush();
  };
  frame();  // rasterises and places every text
  std::vector<uint8_t> first = read(context);
  DrawCallCount& count = GLContext::current()->drawCalls();
  count.reset();
  frame();
  uint32_t calls = count.sinceLatch;
  // Sixty texts in three colours, one paint: the clear plus a handful of
  // calls, not one per text.
  EXPECT_GT(calls, 0u);
  EXPECT_LT(calls, 10u);
  // Drawn together, they give what they gave on the first frame; each
  // colour's texts are there.
  EXPECT_EQ(read(context), first);
  EXPECT_GT(countPrimary(first, 0), 200);
  EXPECT_GT(countPrimary(first, 1), 200);
  EXPECT_GT(countPrimary(first, 2), 200);
}

// Texts in a row share one set of paint values when theirs are alike; a
// text whose alpha differs from the one before it (its colour's or the
// global one) keeps its own. Drawn in one flush they give the pixels each
// gives when flushed alone.
TEST_F(CachedTextDraw, TextsInARowKeepTheirOwnAlpha) {
  struct Line {
    uint32_t rgba;
    float globalAlpha;
  };
  const Line lines[] = {
      {0xFF0000FF, 1.0f}, {0x00FF00FF, 1.0f},  // alike but for the colour
      {0x0000FF80, 1.0f},                      // the colour's own alpha
      {0xFF0000FF, 0.5f}, {0x00FF00FF, 0.5f},  // the global alpha
      {0x0000FFFF, 1.0f}, {0xFFFFFF40, 0.25f},
  };
  CanvasRenderingContext2D* context = make(160, 160);
  auto draw = [&](bool flushEach) {
    clear(context);
    for (size_t i = 0; i < std::size(lines); ++i) {
      context->nativeSetGlobalAlpha(lines[i].globalAlpha);
      context->nativeSetFillStyle(lines[i].rgba);
      context->fillText("Combo x" + std::to_string(i), 4, 18 + static_cast<float>(i) * 20);
      if (flushEach) context->flush();
    }
    context->nativeSetGlobalAlpha(1.0f);
    context->flush();
    return read(context);
  };
  std::vector<uint8_t> apart = draw(true);
  std::vector<uint8_t> together = draw(false);
  ASSERT_GT(countPrimary(apart, 0), 40);
  for (size_t i = 0; i < apart.size(); ++i) ASSERT_EQ(together[i], apart[i]) << "pixel " << i / 4;
}

// The font cache is bounded: a text whose size is tweened asks for a new
// font every frame, and a long game must not keep every one of them.
TEST_F(CachedTextDraw, ATweenedFontSizeKeepsTheFontCacheAtItsBound) {
  CanvasRenderingContext2D* context = make(120, 40);
  size_t most = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    clear(context);
    context->nativeSetFontInfo(12.0f + static_cast<float>(frame) * 0.01f, false, false);
    context->nativeSetFillStyle(0x00FF00FF);
    context->fillText("88", 2, 30);
    context->flush();
    most = std::max(most, fonts().size());
  }
  EXPECT_EQ(most, kFontCacheMaxFonts);
  // The newest font still draws.
  EXPECT_GT(countPrimary(read(context), 1), 20);
}

// Fonts the cache dropped leave nothing behind that a later font could be
// served: a text drawn afterwards in a new font (perhaps made at a dropped
// font's address) has the pixels and width of a fresh draw, and a text
// recorded before its font was dropped still draws in it when the context
// flushes.
TEST_F(CachedTextDraw, DroppedFontsNeitherLingerNorLeaveStaleTexts) {
  CanvasRenderingContext2D* context = make(160, 48);
  auto draw = [&](float size) {
    clear(context);
    context->nativeSetFontInfo(size, false, false);
    context->nativeSetFillStyle(0xFF0000FF);
    context->fillText("Level 7!", 10, 30);
  };
  // Fills the cache with other fonts, so that every font found before is
  // dropped from it.
  auto dropAllFonts = [] {
    for (size_t i = 0; i <= kFontCacheMaxFonts; ++i) {
      FontKey key;
      key.family = mapFontFamily("DejaVu Sans");
      key.size = 100.0f + static_cast<float>(i);
      fonts().find(key);
    }
  };
  // The reference: a fresh cache that keeps the same texts (a text's
  // place in the text cache may move its edge pixels by one step).
  shared().clearText();
  draw(26);
  context->flush();
  draw(20);
  context->flush();
  const std::vector<uint8_t> reference = read(context);
  ASSERT_GT(countPrimary(reference, 0), 60);
  const float referenceWidth = context->nativeGetTextWidth("Level 7!");

  struct Case {
    const char* name;
    bool recordBeforeDropping;  // else the text is drawn in a font made after the drop
  };
  const Case cases[] = {{"a font made after the drop", false}, {"a text recorded before the drop", true}};
  for (const Case& c : cases) {
    shared().clearText();
    // The same text at another size, kept in the text cache and measured.
    draw(26);
    context->flush();
    EXPECT_GT(context->nativeGetTextWidth("Level 7!"), referenceWidth) << c.name;
    if (c.recordBeforeDropping) draw(20);
    dropAllFonts();
    EXPECT_EQ(fonts().size(), kFontCacheMaxFonts) << c.name;
    // The context lets go of its fonts when its family changes: the dropped
    // ones are freed then, just before the next font is made.
    context->nativeSetFontPath("DejaVu Serif");
    context->nativeSetFontPath("DejaVu Sans");
    if (!c.recordBeforeDropping) draw(20);
    context->flush();
    EXPECT_EQ(read(context), reference) << c.name;
    EXPECT_EQ(context->nativeGetTextWidth("Level 7!"), referenceWidth) << c.name;
  }
}


// Texts on whole pixels and turned or sheared ones share the atlas pages,
// which are sampled as each run of texts needs, and texts with colour
// glyphs draw from their own page with their own program: whatever was
// drawn before (in the same frame or the one before, in either order),
// each text gives the pixels it gives alone from a fresh atlas.
TEST_F(CachedTextDraw, EachTextSamplesAsItsTransformAsksWhateverWasDrawnBefore) {
  const int w = 240, h = 220;
  struct Case {
    const char* name;
    const char* text;
    float transform[6];
    float at[2];
    int region[4];  // x0, y0, x1, y1: where its ink lies, apart from the others'
    bool colourGlyphs = false;
  };
  const Case cases[] = {
      {"upright", "Level 7!", {1, 0, 0, 1, 0, 0}, {10, 30}, {0, 0, 120, 40}},
      {"turned", "Level 7!", {0.955f, 0.296f, -0.296f, 0.955f, 130, 20}, {0, 0}, {120, 0, 240, 80}},
      {"sheared", "Gold 12", {1, 0, -0.4f, 1, 20, 110}, {0, 0}, {0, 80, 120, 160}},
      // The last three draw in one run (one transform, one paint).
      {"upright at a quarter pixel", "Gold 12", {1, 0, 0, 1, 0, 0}, {140.25f, 130}, {120, 80, 240, 160}},
      {"with a colour glyph", "Cup \U0001F3C6 9", {1, 0, 0, 1, 0, 0}, {10, 190}, {0, 160, 120, 220}, true},
      {"after a colour glyph", "Gold 12", {1, 0, 0, 1, 0, 0}, {130, 190}, {120, 160, 240, 220}},
  };
  CanvasRenderingContext2D* context = make(w, h);
  auto draw = [&](const Case& c) {
    context->setTransform(c.transform[0], c.transform[1], c.transform[2], c.transform[3], c.transform[4],
                          c.transform[5]);
    context->nativeSetFillStyle(0xFFFFFFFF);
    context->fillText(c.text, c.at[0], c.at[1]);
    context->setTransform(1, 0, 0, 1, 0, 0);
  };
  auto inRegion = [](const Case& c, int x, int y) {
    return x >= c.region[0] && y >= c.region[1] && x < c.region[2] && y < c.region[3];
  };
  // Each text alone, from a fresh atlas.
  std::vector<std::vector<uint8_t>> alone;
  for (const Case& c : cases) {
    shared().clearText();
    clear(context);
    draw(c);
    context->flush();
    alone.push_back(read(context));
    int inked = 0, coloured = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* pixel = &alone.back()[(static_cast<size_t>(y) * w + x) * 4];
        if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) continue;
        ASSERT_TRUE(inRegion(c, x, y)) << c.name << " inks " << x << "," << y;
        ++inked;
        const auto [lo, hi] = std::minmax({pixel[0], pixel[1], pixel[2]});
        coloured += hi - lo > 80 ? 1 : 0;
      }
    }
    ASSERT_GT(inked, 80) << c.name;
    EXPECT_EQ(coloured > 40, c.colourGlyphs) << c.name << ": " << coloured << " coloured pixels";
  }
  // All in one frame, then in the other order in the next.
  shared().clearText();
  const size_t count = std::size(cases);
  for (bool reversed : {false, true}) {
    clear(context);
    for (size_t i = 0; i < count; ++i) draw(cases[reversed ? count - 1 - i : i]);
    context->flush();
    const std::vector<uint8_t> together = read(context);
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      for (int y = c.region[1]; y < c.region[3]; ++y) {
        for (int x = c.region[0]; x < c.region[2]; ++x) {
          for (int channel = 0; channel < 3; ++channel) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 4 + channel;
            // A text's place in the atlas may move a filtered edge by a step.
            ASSERT_LE(std::abs(together[at] - alone[i][at]), 2)
                << c.name << " at " << x << "," << y << (reversed ? ", drawn last first" : "");
          }
        }
      }
    }
  }
}
}  // namespace
}  // namespace vorel
