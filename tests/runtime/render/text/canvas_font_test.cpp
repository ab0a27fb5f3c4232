// Fonts on fontconfig, FreeType and HarfBuzz: family mapping, face choice
// with fallback for Chinese text, measuring, cutting, font files and the
// CPU side of text rasterisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/font_face.h"
#include "runtime/render/text/font_family.h"
#include "runtime/render/text/font_file.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/text/text_draw.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_raster.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Each test has fonts of its own (a FontStore, as each run has): font
// files one loads are registered in its store only.
const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* kChineseText = "中文字体";  // four ideographs

const float kIdentity[6] = {1, 0, 0, 1, 0, 0};

FontFace& faceOf(FontStore& fonts, const std::string& family, float size, bool bold = false, bool italic = false,
                 float strokeWidth = 0) {
  FontKey key;
  key.family = mapFontFamily(family.c_str());
  key.size = size;
  key.strokeWidth = strokeWidth;
  key.bold = bold;
  key.italic = italic;
  return fonts.cache.find(key)->face;
}

struct Ink {
  long pixels = 0;      // pixels with any coverage
  long coverage = 0;    // summed alpha
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Ink inkOf(const TextBitmap& bitmap) {
  Ink ink;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      uint8_t a = bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3];
      if (a == 0) continue;
      ++ink.pixels;
      ink.coverage += a;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  }
  return ink;
}

std::vector<uint8_t> rasterCopy(FontFace& face, const std::string& text, uint32_t colour, bool stroke,
                                int* width = nullptr, int* height = nullptr) {
  TextBitmap bitmap;
  rasterizeText(face, text, colour, stroke, bitmap);
  std::vector<uint8_t> bytes(bitmap.pixels, bitmap.pixels + static_cast<size_t>(bitmap.width) * bitmap.height * 4);
  if (width) *width = bitmap.width;
  if (height) *height = bitmap.height;
  bitmap.free();
  return bytes;
}

class LogCapture {
 public:
  LogCapture() {
    token_ = addLogObserver([this](int32_t level, std::string_view text) { lines_.emplace_back(text); });
  }
  ~LogCapture() { removeLogObserver(token_); }
  bool contains(const std::string& part) const {
    for (const auto& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  int token_;
  std::vector<std::string> lines_;
};

// ---------------------------------------------------------------------------

TEST(FontFamilyMapping, TableOfNames) {
  struct Case {
    const char* name;
    const char* family;
  } cases[] = {
      {"宋体", "Songti SC"},
      {"simsun", "Songti SC"},
      {"SimSun", "Songti SC"},
      {"SIMSUN", "Songti SC"},
      {"\\5b8b\\4f53", "Songti SC"},
      {"\\5B8B\\4F53", "Songti SC"},
      {"黑体", "PingFang SC"},
      {"微软雅黑", "PingFang SC"},
      {"ms mingliu", "Songti TC"},
      {"MS MingLiU", "Songti TC"},
      {"微軟新細明體", "Songti TC"},
      {"微軟正黑體", "PingFang TC"},
      {"Microsoft JhengHei", "PingFang TC"},
      // Passed unchanged: the Latin name of 微软雅黑, near misses, others.
      {"Microsoft YaHei", "Microsoft YaHei"},
      {"simsun ", "simsun "},
      {"sim", "sim"},
      {"Arial", "Arial"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapFontFamily(c.name), c.family) << c.name;
  }
  EXPECT_EQ(mapFontFamily(nullptr), "");
}

TEST(FontFamilyMapping, CssFamilyListsSplitAndLoseTheirQuotes) {
  EXPECT_EQ(cssFamilyList("serif"), std::vector<std::string>({"serif"}));
  EXPECT_EQ(cssFamilyList(" 'My Font' , \"Other, Font\",sans-serif "),
            std::vector<std::string>({"My Font", "\"Other", "Font\"", "sans-serif"}));
  EXPECT_EQ(cssFamilyList("\"DejaVu Sans\", , monospace"), std::vector<std::string>({"DejaVu Sans", "monospace"}));
  EXPECT_TRUE(cssFamilyList("").empty());
  EXPECT_TRUE(cssFamilyList(" , ").empty());
}

// A named family answers only with a face of its own; the generic families
// and the runtime's Chinese families always find one.
TEST(FontFamilyMapping, NamedFamiliesAnswerOnlyWithTheirOwnFaces) {
  FontRequest fallback;
  FontLocation mono = browserFontFor(nullptr, "NoSuchFamily, \"DejaVu Sans Mono\"", false, &fallback);
  EXPECT_NE(mono.path.find("DejaVuSansMono.ttf"), std::string::npos) << mono.path;
  FontRequest exact;
  exact.family = "NoSuchFamily";
  exact.exactFamily = true;
  EXPECT_FALSE(matchFont(exact).valid());
  exact.family = "DejaVu Serif";
  EXPECT_NE(matchFont(exact).path.find("DejaVuSerif.ttf"), std::string::npos);
  EXPECT_TRUE(browserFontFor(nullptr, "NoSuchFamily", false, &fallback).valid());
  EXPECT_EQ(browserFontFor(nullptr, "NoSuchFamily", false, &fallback).path, browserFontFor(nullptr, "", false, &fallback).path);
  EXPECT_TRUE(browserFontFor(nullptr, "cursive", true, &fallback).valid());
}

// A page's endless family list is read only as far as 32 names: each one
// costs a font look-up.
TEST(FontFamilyMapping, AnEndlessFamilyListIsReadAsFarAsThirtyTwoNames) {
  FontRequest fallback;
  std::string near, far;
  for (int i = 0; i < 31; ++i) near += "NoSuch" + std::to_string(i) + ", ";
  for (int i = 0; i < 100000; ++i) far += "NoSuch" + std::to_string(i) + ", ";
  EXPECT_NE(browserFontFor(nullptr, near + "\"DejaVu Sans Mono\"", false, &fallback).path.find("DejaVuSansMono.ttf"),
            std::string::npos);
  EXPECT_EQ(browserFontFor(nullptr, far + "\"DejaVu Sans Mono\"", false, &fallback).path,
            browserFontFor(nullptr, "", false, &fallback).path);
}

TEST(FontFamilyMapping, ChineseFamiliesReachAnInstalledChineseFace) {
  FontStore fonts;
  const uint32_t zhong = 0x4E2D;  // 中
  for (const char* family : {"宋体", "SimSun", "黑体", "微软雅黑", "微軟正黑體", "ms mingliu"}) {
    FontFace& face = faceOf(fonts, family, 20);
    ASSERT_TRUE(face.valid()) << family;
    EXPECT_TRUE(face.primary().data->hasGlyph(zhong)) << family << " resolved to "
                                                       << face.primary().data->location.path;
  }
}

TEST(FontFace, FamiliesAndWeightsPickTheirFiles) {
  FontStore fonts;
  FontFace& regular = faceOf(fonts, "DejaVu Sans", 20);
  FontFace& bold = faceOf(fonts, "DejaVu Sans", 20, true);
  ASSERT_TRUE(regular.valid());
  ASSERT_TRUE(bold.valid());
  EXPECT_NE(regular.primary().data->location.path.find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_NE(bold.primary().data->location.path.find("DejaVuSans-Bold.ttf"), std::string::npos);
  EXPECT_FALSE(bold.primary().syntheticBold);
  EXPECT_EQ(regular.familyName, "DejaVu Sans");

  // The Chinese face has no bold cut: it is emboldened instead.
  FontFace& chineseBold = faceOf(fonts, "WenQuanYi Micro Hei", 20, true);
  EXPECT_TRUE(chineseBold.primary().syntheticBold);
}

TEST(FontFace, MetricsScaleWithSize) {
  FontStore fonts;
  FontFace& small = faceOf(fonts, "DejaVu Sans", 50);
  FontFace& large = faceOf(fonts, "DejaVu Sans", 100);
  // DejaVu Sans: ascender 1901, descender 483 of 2048 units.
  EXPECT_NEAR(large.ascent, 100.0f * 1901 / 2048, 0.05f);
  EXPECT_NEAR(large.descent, 100.0f * 483 / 2048, 0.05f);
  EXPECT_FLOAT_EQ(large.lineHeight, large.ascent + large.descent);
  EXPECT_NEAR(small.lineHeight * 2, large.lineHeight, 0.05f);
}

TEST(FontFace, CacheKeysSeparateStrokeWidthsAndStyles) {
  FontStore fonts;
  size_t before = fonts.cache.size();
  FontKey a;
  a.family = "DejaVu Sans";
  a.size = 33;
  FontKey b = a;
  b.strokeWidth = 2;
  FontKey c = a;
  c.italic = true;
  CachedFont* fa = fonts.cache.find(a);
  CachedFont* fb = fonts.cache.find(b);
  CachedFont* fc = fonts.cache.find(c);
  EXPECT_NE(fa, fb);
  EXPECT_NE(fa, fc);
  EXPECT_EQ(fa, fonts.cache.find(a));
  EXPECT_EQ(fonts.cache.size(), before + 3);
  EXPECT_FLOAT_EQ(a.numericKey(), 33.0f * 1000000.0f);
  EXPECT_FLOAT_EQ(c.numericKey(), 33.0f * 1000000.0f + 1.0f);
  // Keys that differ only by family share a hash but stay distinct.
  FontKey d = a;
  d.family = "DejaVu Serif";
  EXPECT_EQ(FontKeyHash()(a), FontKeyHash()(d));
  EXPECT_FALSE(a == d);
  // Odd sizes from scripts hash without undefined conversions.
  FontKey odd = a;
  odd.size = -5;
  EXPECT_EQ(FontKeyHash()(odd), 0u);
  odd.size = 1e30f;
  EXPECT_EQ(FontKeyHash()(odd), 0u);
}

// ---------------------------------------------------------------------------

TEST(TextMeasure, WidthsOfLatinAndChineseText) {
  FontStore fonts;
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  float narrow = font.measureText("iiii", false, false, 20);
  float wide = font.measureText("WWWW", false, false, 20);
  EXPECT_GT(narrow, 0);
  EXPECT_GT(wide, narrow * 2);
  // Linear in the size (no hinting).
  EXPECT_NEAR(font.measureText("Hello, world", false, false, 40),
              2 * font.measureText("Hello, world", false, false, 20), 0.01f);
  // A Latin family still measures Chinese through the fallback face, whose
  // ideographs are one em wide.
  EXPECT_NEAR(font.measureText(kChineseText, false, false, 20), 80.0f, 0.5f);
  // Mixed text is the sum of its parts.
  EXPECT_NEAR(font.measureText("ab中文", false, false, 20),
              font.measureText("ab", false, false, 20) + font.measureText("中文", false, false, 20), 0.01f);
  // Italic leans but does not widen.
  EXPECT_FLOAT_EQ(font.measureText("Hello", false, true, 20), font.measureText("Hello", false, false, 20));
  EXPECT_GT(font.measureText("Hello", true, false, 20), font.measureText("Hello", false, false, 20));
}

// measureText keeps the widths of texts it measured: each answer is what
// shaping the text afresh in the face the settings ask gives, whatever was
// measured before (another family, size, weight, slant or text), after the
// font caches were emptied, and past the count it keeps.
TEST(TextMeasure, KeptWidthsAnswerAsAFreshMeasure) {
  FontStore fonts;
  struct Case {
    const char* family;
    float size;
    bool bold;
    bool italic;
    const char* text;
  };
  const Case cases[] = {
      {"DejaVu Sans", 20, false, false, "Score 128450"}, {"DejaVu Sans", 24, false, false, "Score 128450"},
      {"DejaVu Sans", 24, true, false, "Score 128450"},  {"DejaVu Sans", 24, true, true, "Score 128450"},
      {"DejaVu Serif", 24, true, true, "Score 128450"},  {"DejaVu Serif", 24, true, true, "Score 128451"},
      {"DejaVu Sans", 20, false, false, "欢迎回来，勇士！"}, {"DejaVu Sans", 20, false, false, ""},
      {"DejaVu Sans", 20, false, false, "abc\xc3"},
  };
  fonts.clear(false);
  auto expectFresh = [&](const char* round) {
    for (size_t pass = 0; pass < 2; ++pass) {
      CanvasFont font(fonts);
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        font.setFontPath(c.family);
        float kept = font.measureText(c.text, c.bold, c.italic, c.size);
        float fresh = measureTextWidth(faceOf(fonts, c.family, c.size, c.bold, c.italic), c.text);
        EXPECT_EQ(kept, fresh) << round << " pass " << pass << " case " << i;
      }
    }
  };
  expectFresh("first");
  EXPECT_GT(fonts.widths.size(), 0u);
  EXPECT_LE(fonts.widths.size(), std::size(cases));
  fonts.clear(false);
  EXPECT_EQ(fonts.widths.size(), 0u);
  expectFresh("after clearing the fonts");

  // Many other texts: the count stays bounded and answers stay right.
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  for (size_t i = 0; i < kKeptWidthsMax + 10; ++i) font.measureText(std::to_string(i), false, false, 20);
  EXPECT_LE(fonts.widths.size(), kKeptWidthsMax);
  EXPECT_EQ(font.measureText("7", false, false, 20), measureTextWidth(faceOf(fonts, "DejaVu Sans", 20), "7"));
  // A long text is measured, not kept.
  size_t before = fonts.widths.size();
  std::string line(kKeptWidthTextMax + 1, 'x');
  EXPECT_EQ(font.measureText(line, false, false, 20), measureTextWidth(faceOf(fonts, "DejaVu Sans", 20), line));
  EXPECT_EQ(fonts.widths.size(), before);
  expectFresh("after many others");
}

TEST(TextMeasure, MalformedUtf8MeasuresZero) {
  FontStore fonts;
  CanvasFont font(fonts);
  for (const char* bad : {"\xff", "abc\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_EQ(font.measureText(bad, false, false, 20), 0.0f) << bad;
    EXPECT_EQ(font.cutText(bad, false, false, -5, 20), -1);
  }
}

TEST(TextMeasure, LineHeightIsAscentPlusDescent) {
  FontStore fonts;
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  EXPECT_NEAR(font.getLineHeight(false, false, 100), 100.0f * (1901 + 483) / 2048, 0.05f);
}

TEST(TextLayout, ComposedSequences) {
  struct Case {
    std::vector<uint32_t> text;
    std::vector<size_t> boundaries;
  } cases[] = {
      {{}, {0, 0}},
      {{'a', 'b'}, {0, 1, 2}},
      {{'e', 0x0301, 'x'}, {0, 2, 3}},                      // e + combining acute
      {{0x1F44D, 0x1F3FD}, {0, 2}},                         // thumbs up + skin tone
      {{0x1F468, 0x200D, 0x1F469, 'a'}, {0, 3, 4}},         // joined emoji
      {{0x1F1E8, 0x1F1F3, 0x1F1FA, 0x1F1F8}, {0, 2, 4}},    // two flags
      {{0x2764, 0xFE0F}, {0, 2}},                           // heart + emoji selector
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composedSequenceBoundaries(c.text), c.boundaries);
  }
}

// Where each word's glyphs (as the word alone shapes them) stand in the
// line's glyphs; -1 when they stand nowhere in that order.
std::vector<int> wordPlaces(FontFace& face, const std::vector<std::string>& words) {
  std::string phrase;
  for (const std::string& word : words) phrase += (phrase.empty() ? "" : " ") + word;
  TextLine line = layoutTextLine(face, phrase);
  std::vector<int> places;
  for (const std::string& word : words) {
    TextLine alone = layoutTextLine(face, word);
    auto same = [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.glyph == b.glyph && a.face == b.face; };
    auto found = std::search(line.glyphs.begin(), line.glyphs.end(), alone.glyphs.begin(), alone.glyphs.end(), same);
    places.push_back(found == line.glyphs.end() ? -1 : static_cast<int>(found - line.glyphs.begin()));
  }
  return places;
}

// Right-to-left words in a left-to-right line stand as the bidirectional
// algorithm orders them, numbers among them read as written, also when
// their letters come from a fallback face and the spaces from the primary
// (DejaVu Serif has no Hebrew or Arabic).
TEST(TextLayout, RightToLeftWordsStandInBidirectionalOrder) {
  struct Case {
    const char* family;
    std::vector<std::string> words;
    std::vector<int> leftToRight;  // word indices from the left
  } cases[] = {
      {"DejaVu Sans", {"\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd"}, {1, 0}},
      {"DejaVu Serif", {"\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd"}, {1, 0}},
      {"DejaVu Serif", {"\u0645\u0631\u062d\u0628\u0627", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645"}, {1, 0}},
      {"DejaVu Sans", {"Score:", "\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd", "42"}, {0, 3, 2, 1}},
      {"DejaVu Serif", {"\u05e2\u05d5\u05dc\u05dd", "123", "\u05e9\u05dc\u05d5\u05dd"}, {2, 1, 0}},
      {"DejaVu Sans", {"abc", "\u0645\u0631\u062d\u0628\u0627", "def"}, {0, 1, 2}},
      {"DejaVu Sans", {"Level", "12"}, {0, 1}},
  };
  for (const Case& c : cases) {
    FontStore fonts;
    std::vector<int> places = wordPlaces(faceOf(fonts, c.family, 24), c.words);
    std::vector<int> order(c.words.size());
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_GE(places[i], 0) << c.family << " word " << i << " is not drawn whole";
      order[i] = static_cast<int>(i);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return places[a] < places[b]; });
    EXPECT_EQ(order, c.leftToRight) << c.family << " " << c.words[0];
  }
}

// The result of cutText: the prefix fits and one more composed sequence
// would not.
void expectCutIsLongestFit(CanvasFont& font, const std::string& text, float maxWidth) {
  int cut = font.cutText(text, false, false, maxWidth, 20);
  ASSERT_GE(cut, 0) << text;
  ASSERT_LE(static_cast<size_t>(cut), text.size());
  std::string prefix = text.substr(0, cut);
  std::vector<uint32_t> codepoints;
  ASSERT_TRUE(decodeUtf8(prefix, &codepoints)) << "cut inside a UTF-8 sequence of " << text;
  EXPECT_LE(font.measureText(prefix, false, false, 20), maxWidth);
  // The next boundary.
  std::vector<uint32_t> all;
  std::vector<size_t> bytes;
  ASSERT_TRUE(decodeUtf8(text, &all, &bytes));
  std::vector<size_t> bounds = composedSequenceBoundaries(all);
  size_t next = text.size();
  for (size_t b : bounds) {
    if (bytes[b] > static_cast<size_t>(cut)) {
      next = bytes[b];
      break;
    }
  }
  EXPECT_TRUE(std::find(bounds.begin(), bounds.end(),
                        static_cast<size_t>(std::find(bytes.begin(), bytes.end(), static_cast<size_t>(cut)) -
                                            bytes.begin())) != bounds.end())
      << "cut inside a composed sequence of " << text;
  EXPECT_GT(font.measureText(text.substr(0, next), false, false, 20), maxWidth);
}

TEST(TextCut, FitsGivesMinusOneAndCutsEndOnBoundaries) {
  FontStore fonts;
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  EXPECT_EQ(font.cutText("Hello", false, false, 1000, 20), -1);
  EXPECT_EQ(font.cutText("", false, false, 0, 20), -1);
  // One character that does not fit.
  EXPECT_EQ(font.cutText("W", false, false, 1, 20), 0);
  EXPECT_EQ(font.cutText("中", false, false, 1, 20), 0);
  // Ideographs are 20 wide at size 20: two and a half fit as two (6 bytes).
  EXPECT_EQ(font.cutText(kChineseText, false, false, 50, 20), 6);
  for (float width : {7.0f, 23.0f, 41.0f, 66.0f, 90.0f}) {
    expectCutIsLongestFit(font, "The quick brown fox jumps", width);
    expectCutIsLongestFit(font, "混合 mixed 文本 text", width);
    expectCutIsLongestFit(font, "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81", width / 3);
    expectCutIsLongestFit(font, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80 ok", width / 2);
  }
}

// ---------------------------------------------------------------------------

TEST(CanvasFontPath, ResolvesOncePerChangeOfName) {
  FontStore fonts;
  test::TempDir dir;
  std::string path = dir.file("face.ttf");
  std::filesystem::copy_file(kDejaVuSerif, path);
  CanvasFont font(fonts);
  EXPECT_EQ(font.resolvedFont(), "");
  font.setFontPath(path);
  EXPECT_EQ(font.resolvedFont(), path);
  EXPECT_EQ(font.requestedFont(), path);
  // The same name again is not resolved again, even though the file went.
  std::filesystem::remove(path);
  font.setFontPath(path);
  EXPECT_EQ(font.resolvedFont(), path);
  // Another name resolves anew; coming back finds no file: a family name.
  font.setFontPath("DejaVu Sans");
  EXPECT_EQ(font.resolvedFont(), "DejaVu Sans");
  font.setFontPath(path);
  EXPECT_EQ(font.resolvedFont(), path);
  EXPECT_EQ(font.requestedFont(), path);
}

TEST(FontFiles, LoadRegisterAndName) {
  FontStore fonts;
  test::TempDir dir;
  std::string path = dir.file("serif-copy.ttf");
  std::filesystem::copy_file(kDejaVuSerif, path);
  std::string junk = dir.file("junk.ttf");
  test::writeFile(junk, "this is not a font");

  EXPECT_EQ(fonts.files.fontNameFromFile(dir.path(), dir.file("missing.ttf")), "");
  EXPECT_EQ(fonts.files.fontNameFromFile(dir.path(), junk), "");
  EXPECT_EQ(fonts.files.load(junk), nullptr);

  EXPECT_EQ(fonts.files.fontNameFromFile(dir.path(), path), "DejaVuSerif");
  // The cache keeps the file, so its PostScript name now names a family.
  FontLocation registered = fonts.files.registeredFontFor("dejavuserif", false);
  EXPECT_EQ(registered.path, path);

  FontFile* first = fonts.files.load(path);
  FontFile* second = fonts.files.load(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->referenceCount(), 3);  // two callers and the cache
  second->release();
  first->release();

  // A face made from the PostScript name draws from the loaded file.
  FontFace& face = faceOf(fonts, "DejaVuSerif", 24);
  ASSERT_TRUE(face.valid());
  EXPECT_EQ(face.primary().data->location.path, path);

  // A face made from the path holds a reference to the file.
  FontFace& byPath = faceOf(fonts, path, 24);
  ASSERT_TRUE(byPath.file);
  EXPECT_EQ(byPath.file.get()->path(), path);
  EXPECT_EQ(byPath.familyName, "");

  // A file holds one weight: bold text from it is emboldened, as a browser
  // does with a font of one weight.
  FontFace& boldByPath = faceOf(fonts, path, 24, true);
  EXPECT_FALSE(byPath.primary().syntheticBold);
  ASSERT_TRUE(boldByPath.primary().syntheticBold);
  TextBitmap bitmap;
  rasterizeText(byPath, "Title", 0xFFFFFF, false, bitmap);
  const long thin = inkOf(bitmap).coverage;
  rasterizeText(boldByPath, "Title", 0xFFFFFF, false, bitmap);
  EXPECT_GT(inkOf(bitmap).coverage, thin * 11 / 10);
  bitmap.free();
}

// Parts whose folders have the bundle given (their data root below it).
RuntimeParts partsWithBundle(const test::TempDir& bundle) {
  RuntimeParts parts;
  parts.folders = std::make_shared<const AppFolders>(AppFolders::atRoot(bundle.file("data"), bundle.path()));
  return parts;
}

TEST(FontFiles, RelativePathsAreReadFromTheBundle) {
  FontStore fonts;
  test::TempDir bundle;
  std::filesystem::create_directories(bundle.file("fonts"));
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", bundle.file("fonts/title.ttf"));
  EXPECT_EQ(fonts.files.fontNameFromFile(bundle.path(), "fonts/title.ttf"), "DejaVuSerif-Bold");
  EXPECT_EQ(fonts.files.fontNameFromFile(bundle.path(), "fonts/missing.ttf"), "");
  NativeContext context(partsWithBundle(bundle));
  CanvasFont font(fonts, &context);
  font.setFontPath("fonts/title.ttf");
  EXPECT_EQ(font.resolvedFont(), "fonts/title.ttf");
  FontFace& face = font.measuringFace(false, false, 20);
  EXPECT_EQ(face.primary().data->location.path, bundle.path() + "/fonts/title.ttf");
  EXPECT_GT(font.measureText("Title", false, false, 20), 0);

  // Faces kept by one store for two contexts: one whose bundle lacks the
  // file must not get the face of another's.
  test::TempDir otherBundle;
  NativeContext other(partsWithBundle(otherBundle));
  CanvasFont elsewhere(fonts, &other);
  elsewhere.setFontPath("fonts/title.ttf");
  EXPECT_NE(elsewhere.measuringFace(false, false, 20).primary().data->location.path,
            bundle.path() + "/fonts/title.ttf");
}

TEST(FontFiles, ASecondFileWithTheSameNameIsLoggedAndStillUsable) {
  FontStore fonts;
  test::TempDir dir;
  std::string one = dir.file("a.ttf");
  std::string two = dir.file("b.ttf");
  std::filesystem::copy_file(kDejaVuMono, one);
  std::filesystem::copy_file(kDejaVuMono, two);
  FontFile* first = fonts.files.load(one);
  ASSERT_NE(first, nullptr);
  LogCapture log;
  FontFile* second = fonts.files.load(two);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(log.contains("Failed to load font:"));
  EXPECT_EQ(fonts.files.registeredFontFor("DejaVuSansMono", false).path, one);
  // Releasing the callers' references leaves the cache's; the name stays.
  first->release();
  second->release();
  EXPECT_EQ(fonts.files.registeredFontFor("DejaVuSansMono", false).path, one);
}

// A copy of a font file whose family name is its PostScript name: each
// family string of its name table is overwritten in place by the
// PostScript name of the same platform (no longer, so nothing moves).
std::string withFamilyAsPostScriptName(const std::string& path) {
  std::string bytes = test::readFile(path);
  auto u16 = [&](size_t at) { return static_cast<size_t>(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t name = 0;
  for (size_t i = 0; i < u16(4); ++i) {
    if (bytes.compare(12 + 16 * i, 4, "name") == 0) name = u32(12 + 16 * i + 8);
  }
  EXPECT_NE(name, 0u);
  const size_t count = u16(name + 2), strings = name + u16(name + 4);
  auto record = [&](size_t i) { return name + 6 + 12 * i; };
  std::map<size_t, std::string> postScriptNames;  // by platform
  for (size_t i = 0; i < count; ++i) {
    if (u16(record(i) + 6) == 6) postScriptNames[u16(record(i))] = bytes.substr(strings + u16(record(i) + 10), u16(record(i) + 8));
  }
  int rewritten = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t r = record(i);
    auto postScript = postScriptNames.find(u16(r));
    if (u16(r + 6) != 1 || postScript == postScriptNames.end() || postScript->second.size() > u16(r + 8)) continue;
    bytes.replace(strings + u16(r + 10), postScript->second.size(), postScript->second);
    bytes[r + 8] = static_cast<char>(postScript->second.size() >> 8);
    bytes[r + 9] = static_cast<char>(postScript->second.size() & 0xFF);
    ++rewritten;
  }
  EXPECT_GT(rewritten, 0);
  return bytes;
}

// A file whose every name another file already answers to is registered
// under none; held past the run's files, it must still forget them.
TEST(FontFiles, AFileWithoutNamesOfItsOwnOutlivesItsFiles) {
  test::TempDir dir;
  const std::string named = dir.file("named.ttf");
  const std::string nameless = dir.file("nameless.ttf");
  std::filesystem::copy_file(kDejaVuMono, named);
  test::writeFile(nameless, withFamilyAsPostScriptName(kDejaVuMono));
  ASSERT_EQ(familyNameOfFile(nameless, 0), "DejaVuSansMono");

  FontFileRef held;
  {
    FontFiles files;
    FontFileRef first(files.load(named));
    ASSERT_TRUE(first);
    LogCapture log;
    held = FontFileRef(files.load(nameless));
    ASSERT_TRUE(held);
    EXPECT_TRUE(log.contains("already registered"));
    EXPECT_EQ(files.registeredFontFor("DejaVuSansMono", false).path, named);
    EXPECT_EQ(held.get()->referenceCount(), 2);  // this test and the cache
  }
  EXPECT_EQ(held.get()->referenceCount(), 1);
  EXPECT_EQ(held.get()->path(), nameless);
  held.reset();  // frees the file without reaching back into the files
}

// A font held past its cache keeps the faces it draws from open: it still
// measures, lays out, opens a fallback face and rasterises as before.
TEST(FontCache, AFontHeldPastItsCacheStillDraws) {
  auto fonts = std::make_unique<FontStore>();
  FontHold held = fonts->cache.find([] {
    FontKey key;
    key.family = mapFontFamily("DejaVu Sans");
    key.size = 24;
    return key;
  }());
  FontFace& face = held->face;
  ASSERT_TRUE(face.valid());
  const float latinWidth = measureTextWidth(face, "Held");
  int latinWidthPixels = 0;
  std::vector<uint8_t> latin = rasterCopy(face, "Held", 0xFFFFFF, false, &latinWidthPixels);
  fonts.reset();

  EXPECT_EQ(measureTextWidth(face, "Held"), latinWidth);
  int widthAfter = 0;
  EXPECT_EQ(rasterCopy(face, "Held", 0xFFFFFF, false, &widthAfter), latin);
  EXPECT_EQ(widthAfter, latinWidthPixels);
  // The Chinese text needs a fallback face, opened only now.
  const SizedFace& chinese = face.faceFor(0x4E2D);
  ASSERT_NE(chinese.data, face.primary().data);
  EXPECT_TRUE(chinese.data->hasGlyph(0x4E2D));
  EXPECT_GT(measureTextWidth(face, kChineseText), 0);
}

// ---------------------------------------------------------------------------

TEST(TextRaster, FillBitmapSizeBaselineAndColour) {
  FontStore fonts;
  FontFace& face = faceOf(fonts, "DejaVu Sans", 40);
  TextBitmap bitmap;
  rasterizeText(face, "Hg", 0x3366CC, false, bitmap);
  TextLine line = layoutTextLine(face, "Hg");
  EXPECT_EQ(bitmap.width, static_cast<int>(std::ceil(line.width)));
  // The baseline on a whole row, the descent below it.
  EXPECT_FLOAT_EQ(bitmap.baseline, std::ceil(face.ascent));
  EXPECT_EQ(bitmap.height, static_cast<int>(std::ceil(face.ascent) + std::ceil(face.descent)));
  EXPECT_FLOAT_EQ(bitmap.originX, 0);
  EXPECT_FLOAT_EQ(bitmap.advance, line.width);
  Ink ink = inkOf(bitmap);
  EXPECT_GT(ink.pixels, 200);
  // 'H' stands on the baseline, 'g' hangs below it.
  EXPECT_LT(ink.minY, static_cast<int>(bitmap.baseline) - 20);
  EXPECT_GT(ink.maxY, static_cast<int>(bitmap.baseline) + 4);
  // Premultiplied: every inked pixel is the colour scaled by its alpha.
  int checked = 0;
  for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
    const uint8_t* p = bitmap.pixels + i * 4;
    if (p[3] != 255) continue;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x66);
    EXPECT_EQ(p[2], 0xCC);
    ++checked;
  }
  EXPECT_GT(checked, 50);
  bitmap.free();
}

TEST(TextRaster, StrokedBitmapIsPaddedByTheStrokeWidth) {
  FontStore fonts;
  FontFace& fill = faceOf(fonts, "DejaVu Sans", 40, false, false, 0);
  FontFace& stroked = faceOf(fonts, "DejaVu Sans", 40, false, false, 6);
  int fillW = 0, fillH = 0, strokeW = 0, strokeH = 0;
  std::vector<uint8_t> filled = rasterCopy(fill, "Ab", 0xFFFFFF, false, &fillW, &fillH);
  std::vector<uint8_t> outlined = rasterCopy(stroked, "Ab", 0xFFFFFF, true, &strokeW, &strokeH);
  TextLine line = layoutTextLine(fill, "Ab");
  EXPECT_EQ(strokeW, static_cast<int>(std::ceil(line.width + 6)));
  EXPECT_EQ(strokeH, static_cast<int>(std::ceil(fill.ascent + 3) + std::ceil(fill.descent + 3)));
  EXPECT_NE(filled.size(), outlined.size());
  // A stroke leaves the inside of the glyphs empty: the 'b' bowl's centre.
  TextBitmap bitmap;
  rasterizeText(stroked, "O", 0xFFFFFF, true, bitmap);
  int cx = bitmap.width / 2;
  int cy = static_cast<int>(bitmap.baseline - stroked.ascent * 0.36f);
  EXPECT_EQ(bitmap.pixels[(static_cast<size_t>(cy) * bitmap.width + cx) * 4 + 3], 0);
  Ink ring = inkOf(bitmap);
  EXPECT_GT(ring.pixels, 100);
  bitmap.free();
}

TEST(TextRaster, ChineseInALatinFamilyDrawsWithTheChineseFace) {
  FontStore fonts;
  FontFace& latin = faceOf(fonts, "DejaVu Sans", 32);
  FontFace& chinese = faceOf(fonts, "WenQuanYi Micro Hei", 32);
  const SizedFace& used = latin.faceFor(0x4E2D);
  ASSERT_NE(used.data, latin.primary().data);
  EXPECT_NE(used.data->location.path.find("wqy"), std::string::npos);
  // The glyphs drawn through the fallback equal those of the Chinese face
  // itself (same size, same outline, same baseline offset within the line).
  TextLine viaLatin = layoutTextLine(latin, "中");
  TextLine direct = layoutTextLine(chinese, "中");
  ASSERT_EQ(viaLatin.glyphs.size(), 1u);
  ASSERT_EQ(direct.glyphs.size(), 1u);
  EXPECT_EQ(viaLatin.glyphs[0].glyph, direct.glyphs[0].glyph);
  EXPECT_NE(viaLatin.glyphs[0].glyph, 0u);
  TextBitmap bitmap;
  rasterizeText(latin, kChineseText, 0xFFFFFF, false, bitmap);
  Ink ink = inkOf(bitmap);
  EXPECT_GT(ink.pixels, 600);
  // Four ideographs spread over the whole width.
  EXPECT_LT(ink.minX, bitmap.width / 8);
  EXPECT_GT(ink.maxX, bitmap.width * 7 / 8);
  bitmap.free();
}

TEST(TextRaster, ItalicLeansRightAndBoldAddsInk) {
  FontStore fonts;
  FontFace& upright = faceOf(fonts, "DejaVu Sans", 40);
  FontFace& italic = faceOf(fonts, "DejaVu Sans", 40, false, true);
  TextBitmap bitmap;
  rasterizeText(upright, "l", 0xFFFFFF, false, bitmap);
  Ink straight = inkOf(bitmap);
  rasterizeText(italic, "l", 0xFFFFFF, false, bitmap);
  Ink leaning = inkOf(bitmap);
  // The top of an upright 'l' sits over its foot; the slanted one's top
  // moves right by about tan(10 degrees) of its height.
  auto topMeanX = [&](int row) {
    long sum = 0, count = 0;
    for (int x = 0; x < bitmap.width; ++x) {
      if (bitmap.pixels[(static_cast<size_t>(row) * bitmap.width + x) * 4 + 3] > 128) {
        sum += x;
        ++count;
      }
    }
    return count ? static_cast<float>(sum) / count : -1.0f;
  };
  float top = topMeanX(leaning.minY + 2);
  float foot = topMeanX(leaning.maxY - 2);
  ASSERT_GE(top, 0);
  ASSERT_GE(foot, 0);
  EXPECT_NEAR(top - foot, (leaning.maxY - leaning.minY - 4) * kItalicShear, 2.0f);
  EXPECT_NEAR(straight.coverage, leaning.coverage, straight.coverage / 20);

  FontFace& chinese = faceOf(fonts, "WenQuanYi Micro Hei", 40);
  FontFace& chineseBold = faceOf(fonts, "WenQuanYi Micro Hei", 40, true);
  rasterizeText(chinese, "中文", 0xFFFFFF, false, bitmap);
  long thin = inkOf(bitmap).coverage;
  rasterizeText(chineseBold, "中文", 0xFFFFFF, false, bitmap);
  long thick = inkOf(bitmap).coverage;
  EXPECT_GT(thick, thin * 11 / 10);
  bitmap.free();
}

TEST(TextRaster, EmptyMalformedAndHugeTextsLeaveAnEmptyBitmap) {
  FontStore fonts;
  FontFace& face = faceOf(fonts, "DejaVu Sans", 20);
  TextBitmap bitmap;
  rasterizeText(face, "x", 0, false, bitmap);
  EXPECT_GT(bitmap.width, 0);
  rasterizeText(face, "", 0, false, bitmap);
  EXPECT_EQ(bitmap.width, 0);
  EXPECT_EQ(bitmap.height, 0);
  rasterizeText(face, "ab\xff", 0, false, bitmap);
  EXPECT_EQ(bitmap.width * bitmap.height, 0);

  FontFace& huge = faceOf(fonts, "DejaVu Sans", 50000);
  LogCapture log;
  rasterizeText(huge, "big", 0, false, bitmap);
  EXPECT_EQ(bitmap.width * bitmap.height, 0);
  EXPECT_TRUE(log.contains("too large to draw"));
  bitmap.free();
}

TEST(TextBitmapStore, GrowsOnly) {
  TextBitmap bitmap;
  ASSERT_TRUE(bitmap.resize(10, 10));
  uint64_t capacity = bitmap.capacity;
  EXPECT_EQ(capacity, 400u);
  ASSERT_TRUE(bitmap.resize(5, 5));
  EXPECT_EQ(bitmap.capacity, capacity);
  EXPECT_EQ(bitmap.width, 5);
  ASSERT_TRUE(bitmap.resize(30, 2));
  EXPECT_EQ(bitmap.capacity, 400u);
  ASSERT_TRUE(bitmap.resize(30, 20));
  EXPECT_EQ(bitmap.capacity, 2400u);
  bitmap.free();
  EXPECT_EQ(bitmap.pixels, nullptr);
}

// ---------------------------------------------------------------------------

struct QuadCase {
  int32_t align;
  int32_t baseline;
};

TEST(TextQuad, AlignmentAndBaselines) {
  FontStore fonts;
  TextCommand command;
  command.font = fonts.cache.find([] {
    FontKey key;
    key.family = "DejaVu Sans";
    key.size = 40;
    return key;
  }());
  const FontFace& face = command.font->face;
  command.scale = 2;
  command.x = 100;
  command.y = 60;
  TextBitmap bitmap;
  bitmap.width = 120;
  bitmap.height = 48;
  bitmap.baseline = face.ascent;
  // A stroke's raster: the line starts 3 pixels in, its advance is 112.
  bitmap.originX = 3;
  bitmap.advance = 112;
  const float W = 60, H = 24, B = face.ascent / 2;
  const float A = 56, O = 1.5f;
  // The em box, split at the baseline in the ratio of the face's
  // typographic ascender and descender (DejaVu's sits lower than its
  // ascent), in face pixels at scale 2.
  EXPECT_NEAR(face.emAscent + face.emDescent, 40, 1e-4);
  EXPECT_LT(face.emAscent, face.ascent);
  EXPECT_GT(face.emDescent, 0);
  const float emUp = face.emAscent / 2, emDown = face.emDescent / 2;

  QuadCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {0, 3}, {1, 4}, {2, 5}, {0, 99}};
  for (const QuadCase& c : cases) {
    command.textAlign = c.align;
    command.textBaseline = c.baseline;
    float q[8];
    computeTextQuad(command, bitmap, q);
    float left = q[2], top = q[3], right = q[4], bottom = q[1];
    EXPECT_FLOAT_EQ(right - left, W);
    EXPECT_FLOAT_EQ(bottom - top, H);
    // The alignment places the advance; the padding lies around it.
    float expectedLeft = (c.align == 0 ? 100 : c.align == 1 ? 100 - A / 2 : 100 - A) - O;
    EXPECT_FLOAT_EQ(left, expectedLeft) << c.align;
    float baselineY = top + B;
    switch (c.baseline) {
      case 1:  // the em box's top on y
        EXPECT_NEAR(baselineY - emUp, 60, 1e-4);
        break;
      case 2:  // the hanging baseline, 80% of the whole-pixel ascent, on y
        EXPECT_NEAR(baselineY - std::round(face.ascent) * 0.8f / 2, 60, 1e-4);
        break;
      case 3:  // the em box centred on y
        EXPECT_NEAR((baselineY - emUp + baselineY + emDown) / 2, 60, 1e-4);
        break;
      case 4:  // the whole-pixel descent line on y
        EXPECT_NEAR(baselineY + std::round(face.descent) / 2, 60, 1e-4);
        break;
      case 5:  // the em box's bottom on y
        EXPECT_NEAR(baselineY + emDown, 60, 1e-4);
        break;
      default:  // alphabetic (and unknown values): the baseline on y
        EXPECT_NEAR(baselineY, 60, 1e-4);
    }
  }
}

// A command at scale 1 in DejaVu Sans of the size, at (x, y).
std::unique_ptr<TextCommand> commandAt(FontStore& fonts, float size, float x, float y) {
  auto command = std::make_unique<TextCommand>();
  FontKey key;
  key.family = "DejaVu Sans";
  key.size = size;
  command->font = fonts.cache.find(key);
  command->scale = 1;
  command->x = x;
  command->y = y;
  return command;
}

TEST(TextQuad, CornersFollowTheTransform) {
  FontStore fonts;
  std::unique_ptr<TextCommand> made = commandAt(fonts, 10, 0, 0);
  TextCommand& command = *made;
  const float rotate90[6] = {0, 1, -1, 0, 50, 20};  // (x, y) -> (50 - y, 20 + x)
  std::memcpy(command.transform, rotate90, sizeof rotate90);
  TextBitmap bitmap;
  bitmap.width = 30;
  bitmap.height = 10;
  bitmap.baseline = 8;
  float q[8];
  computeTextQuad(command, bitmap, q);
  // Untransformed corners: (0, 2), (0, -8), (30, 2), (30, -8).
  const float expected[8] = {48, 20, 58, 20, 48, 50, 58, 50};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(q[i], expected[i], 1e-4) << i;
}

TEST(TextCommands, ScaleKeyColourAndOwnership) {
  FontStore fonts;
  CanvasFont font(fonts);
  font.setFontPath("DejaVu Sans");
  const float zoom[6] = {3, 0, 0, 2, 5, 5};
  auto fill = font.createFillTextCommand("Hi", 0x11223344, false, false, 3, 1, zoom, 4, 5, 10, 2);
  ASSERT_TRUE(fill);
  EXPECT_FALSE(fill->stroke);
  EXPECT_EQ(fill->colour, 0x112233u);
  EXPECT_FLOAT_EQ(fill->scale, 3);
  EXPECT_FLOAT_EQ(fill->font->face.size, 30);
  // A fill's font ignores the line width: the raster is not padded.
  EXPECT_FLOAT_EQ(fill->font->face.strokeWidth, 0);
  EXPECT_EQ(fill->text, "Hi");
  EXPECT_EQ(fill->textBaseline, 3);
  EXPECT_EQ(fill->textAlign, 1);
  EXPECT_FLOAT_EQ(fill->transform[4], 5);

  const float mirror[6] = {-2, 0, 0, 0.5f, 0, 0};
  auto stroke = font.createStrokeTextCommand("Hi", 0xFF0000FF, true, false, 0, 0, mirror, 0, 0, 10, 1);
  EXPECT_TRUE(stroke->stroke);
  // A mirrored transform's scale is its longer axis.
  EXPECT_FLOAT_EQ(stroke->scale, 2);
  EXPECT_FLOAT_EQ(stroke->font->face.size, 20);
  EXPECT_FLOAT_EQ(stroke->font->face.strokeWidth, 2);
  EXPECT_TRUE(stroke->font->face.bold);

  // Turned a quarter or a half at scale 3: rasterised at 3.
  const float turned[2][6] = {{0, 3, -3, 0, 9, 9}, {-3, 0, 0, -3, 9, 9}};
  for (const auto& m : turned) {
    auto turnedText = font.createFillTextCommand("Hi", 0, false, false, 0, 0, m, 0, 0, 10, 1);
    EXPECT_FLOAT_EQ(turnedText->scale, 3);
    EXPECT_FLOAT_EQ(turnedText->font->face.size, 30);
  }

  // Fills at two line widths share a font; strokes do not.
  auto other = font.createFillTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, 4);
  auto again = font.createFillTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, 1);
  EXPECT_EQ(other->font, again->font);
  auto wide = font.createStrokeTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, 4);
  auto thin = font.createStrokeTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, 1);
  EXPECT_NE(wide->font, thin->font);
  // A NaN line width does not make a new entry per call.
  auto nan1 = font.createStrokeTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, std::nanf(""));
  auto nan2 = font.createStrokeTextCommand("Hi", 0, false, false, 0, 0, kIdentity, 0, 0, 10, std::nanf(""));
  EXPECT_EQ(nan1->font, nan2->font);
}

TEST(TextQuad, SitsOnWholePixelsWhenTheRasterMatchesThem) {
  FontStore fonts;
  std::unique_ptr<TextCommand> made = commandAt(fonts, 16, 20.3f, 30.6f);
  TextCommand& command = *made;
  TextBitmap bitmap;
  bitmap.width = 40;
  bitmap.height = 20;
  bitmap.baseline = 15;
  bitmap.advance = 39;
  struct Case {
    float m[6];
    bool whole;
  } cases[] = {
      {{1, 0, 0, 1, 0.25f, 0}, true},   // a move
      {{0, 1, -1, 0, 7.1f, 0}, true},   // a quarter turn
      {{-1, 0, 0, 1, 0, 0}, true},      // a mirror
      {{0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0}, false},  // turned an eighth: filtered
  };
  for (const Case& c : cases) {
    std::memcpy(command.transform, c.m, sizeof c.m);
    float q[8];
    computeTextQuad(command, bitmap, q);
    bool whole = true;
    for (float v : q) whole = whole && std::fabs(v - std::round(v)) < 1e-3f;
    EXPECT_EQ(whole, c.whole) << c.m[0] << " " << c.m[1];
  }
}

TEST(TextRaster, APixelFractionIsRenderedIntoTheRaster) {
  FontStore fonts;
  FontFace& face = faceOf(fonts, "DejaVu Sans", 16);
  TextCoverage whole, half;
  rasterizeTextCoverage(face, "Il", false, whole, 0);
  rasterizeTextCoverage(face, "Il", false, half, 0.5f);
  EXPECT_FLOAT_EQ(whole.originX, 0);
  EXPECT_FLOAT_EQ(half.originX, 0.5f);
  EXPECT_FLOAT_EQ(whole.advance, half.advance);
  // The ink moves half a pixel right: more of it in the later columns.
  auto centre = [](const TextCoverage& c) {
    double sum = 0, weight = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        sum += x * c.mask[static_cast<size_t>(y) * c.width + x];
        weight += c.mask[static_cast<size_t>(y) * c.width + x];
      }
    }
    return sum / weight;
  };
  EXPECT_NEAR(centre(half) - centre(whole), 0.5, 0.15);
}

TEST(TextRaster, EmojiFallBackToTheColourFontAndKeepTheirColours) {
  FontStore fonts;
  FontFace& face = faceOf(fonts, "DejaVu Sans", 32);
  // The width of the emoji font's advance (about 1.25 em), not a box's.
  float width = measureTextWidth(face, "\xF0\x9F\x8E\xAE");  // U+1F3AE
  EXPECT_NEAR(width, 39.9f, 0.3f);
  TextCoverage coverage;
  rasterizeTextCoverage(face, "A\xF0\x9F\x8E\xAE", false, coverage);
  ASSERT_EQ(coverage.colour.size(), static_cast<size_t>(coverage.width) * coverage.height * 4);
  int coloured = 0;
  for (size_t i = 0; i < coverage.colour.size(); i += 4) {
    const uint8_t* p = &coverage.colour[i];
    int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    if (p[3] > 200 && hi - lo > 80) ++coloured;
  }
  EXPECT_GT(coloured, 20);
  // The plain glyph stays coverage, in the mask.
  long maskInk = 0;
  for (uint8_t a : coverage.mask) maskInk += a > 0;
  EXPECT_GT(maskInk, 50);
  // Drawn into a bitmap in black, the emoji keeps its colours.
  TextBitmap bitmap;
  rasterizeText(face, "\xF0\x9F\x8E\xAE", 0x000000, false, bitmap);
  int colouredInBitmap = 0;
  for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
    const uint8_t* p = bitmap.pixels + i * 4;
    if (p[3] > 200 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80) ++colouredInBitmap;
  }
  EXPECT_GT(colouredInBitmap, 20);
  bitmap.free();
}

// A sequence asked for as an emoji picture (the emoji variation selector,
// a keycap, joined emoji) is drawn whole by the colour face, one picture,
// even where the text face has a plain glyph of its first character
// (DejaVu Sans has the heart, the sun, the check mark and the digit); the
// same characters asked for as text, or bare where the text face has them,
// stay plain glyphs of the text face.
TEST(TextLayout, SequencesAskedForAsPicturesTakeTheColourFace) {
  struct Case {
    const char* text;
    bool picture;
  } cases[] = {
      {"\u2764\ufe0f", true},                                   // heart + emoji selector
      {"\u2600\ufe0f", true},                                   // sun
      {"\u2714\ufe0f", true},                                   // check mark
      {"1\ufe0f\u20e3", true},                                  // keycap one
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467", true},     // family
      {"\U0001F44D\U0001F3FD", true},                           // thumbs up, skin tone
      {"\u2764\ufe0e", false},                                  // heart as text
      {"\u2764", false},                                        // bare heart: text by default
      {"1", false},
  };
  FontStore fonts;
  FontFace& face = faceOf(fonts, "DejaVu Sans", 24);
  for (const Case& c : cases) {
    TextLine line = layoutTextLine(face, c.text);
    ASSERT_TRUE(line.valid) << c.text;
    for (const PlacedGlyph& glyph : line.glyphs) {
      EXPECT_EQ(glyph.face->data->colourBitmaps(), c.picture) << c.text;
      EXPECT_NE(glyph.glyph, 0u) << c.text << " drew a missing glyph";
    }
    // One picture, the emoji face's width (about 1.25 em).
    if (!c.picture) continue;
    EXPECT_EQ(line.glyphs.size(), 1u) << c.text;
    EXPECT_NEAR(line.width, 29.9f, 0.5f) << c.text;
  }
}

// Texts made one after another through one font: each command holds the
// cache's entry for its own family, size, weight, slant, stroke width and
// device scale, also when the font cache was emptied between two of them.
TEST(TextCommands, EachTextTakesTheFontOfItsOwnSettings) {
  FontStore fonts;
  struct Case {
    const char* family;
    bool bold;
    bool italic;
    float size;
    float lineWidth;
    float zoom;
    bool stroke;
    bool clearBefore;
  };
  const Case cases[] = {
      {"DejaVu Sans", false, false, 12, 1, 1, false, false},
      {"DejaVu Sans", false, false, 12, 1, 1, false, false},  // the same again
      {"DejaVu Sans", false, false, 16, 1, 1, false, false},  // size
      {"DejaVu Sans", true, false, 16, 1, 1, false, false},   // weight
      {"DejaVu Sans", true, true, 16, 1, 1, false, false},    // slant
      {"DejaVu Sans", true, true, 16, 3, 1, true, false},     // stroke width
      {"DejaVu Sans", true, true, 16, 3, 2, true, false},     // device scale
      {"DejaVu Serif", true, true, 16, 3, 2, true, false},    // family
      {"DejaVu Serif", true, true, 16, 3, 2, true, true},     // the cache emptied
      {"DejaVu Sans", false, false, 12, 1, 1, false, true},
      {"DejaVu Sans", false, false, 12, 1, 1, false, false},
  };
  CanvasFont font(fonts);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.clearBefore) fonts.clear(false);
    font.setFontPath(c.family);
    const float transform[6] = {c.zoom, 0, 0, c.zoom, 0, 0};
    auto command = c.stroke ? font.createStrokeTextCommand("Hi", 0xFFFFFFFF, c.bold, c.italic, 0, 0, transform, 0,
                                                           0, c.size, c.lineWidth)
                            : font.createFillTextCommand("Hi", 0xFFFFFFFF, c.bold, c.italic, 0, 0, transform, 0, 0,
                                                         c.size, c.lineWidth);
    ASSERT_TRUE(command);
    FontKey key;
    key.size = c.size * c.zoom;
    key.strokeWidth = c.stroke ? c.lineWidth * c.zoom : 0;  // a fill is not padded
    key.family = mapFontFamily(c.family);
    key.bold = c.bold;
    key.italic = c.italic;
    EXPECT_EQ(command->font, fonts.cache.find(key)) << "case " << i;
    EXPECT_FLOAT_EQ(command->font->face.size, c.size * c.zoom) << "case " << i;
    EXPECT_EQ(command->font->face.bold, c.bold) << "case " << i;
    EXPECT_EQ(command->font->face.italic, c.italic) << "case " << i;

    // Measuring between two draws takes the face without stroke at the
    // size in user units.
    FontKey measuring = key;
    measuring.size = c.size;
    measuring.strokeWidth = 0;
    EXPECT_EQ(&font.measuringFace(c.bold, c.italic, c.size), &fonts.cache.find(measuring)->face) << "case " << i;
  }
}

TEST(FontCaches, ClearEmptiesTheFontCache) {
  FontStore fonts;
  faceOf(fonts, "DejaVu Sans", 12);
  EXPECT_GT(fonts.cache.size(), 0u);
  fonts.clear(false);
  EXPECT_EQ(fonts.cache.size(), 0u);
  // Fonts come back on the next use.
  EXPECT_TRUE(faceOf(fonts, "DejaVu Sans", 12).valid());
}

}  // namespace
}  // namespace vorel
