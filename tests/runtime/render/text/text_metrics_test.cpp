// measureText's numbers for a few texts, alignments and baselines, against
// the numbers the browser gives for the same text in the same font (the
// corpus page text/measure_text_boxes holds the full table).

#include <gtest/gtest.h>

#include <string>

#include "runtime/render/text/font_face.h"
#include "runtime/render/text/font_family.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_metrics.h"

namespace vorel {
namespace {

FontFace& dejaVuSans(FontStore& fonts, float size) {
  FontKey key;
  key.family = mapFontFamily("DejaVu Sans");
  key.size = size;
  return fonts.cache.find(key)->face;
}

struct MetricsCase {
  const char* name;
  const char* text;
  float size;
  int32_t align;
  int32_t baseline;
  // width, ink left, right, ascent, descent, font ascent, descent, and the
  // alphabetic, hanging and ideographic baselines
  float expected[kTextMetricsFields];
};

TEST(TextMetrics, BoxesAlignmentsAndBaselinesAsTheBrowserMeasures) {
  const MetricsCase cases[] = {
      {"descenders", "gjpqy", 24, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC,
       {66.57421875f, -1, 66.37109375f, 19, 5, 22, 6, 0, 17.6f, -6}},
      {"centred", "Agjy Mq", 24, TEXT_ALIGN_CENTER, TEXT_BASELINE_ALPHABETIC,
       {96.09375f, 48.046875f, 46.8125f, 19, 5, 22, 6, 0, 17.6f, -6}},
      {"right", "Agjy Mq", 24, TEXT_ALIGN_RIGHT, TEXT_BASELINE_ALPHABETIC,
       {96.09375f, 96.09375f, -1.234375f, 19, 5, 22, 6, 0, 17.6f, -6}},
      {"top", "Agjy", 16, TEXT_ALIGN_LEFT, TEXT_BASELINE_TOP,
       {35.015625f, 0, 34.546875f, -0.15625f, 15.15625f, 2.84375f, 16.15625f, -12.15625f, -0.15625f, -16.15625f}},
      {"hanging", "Agjy", 16, TEXT_ALIGN_LEFT, TEXT_BASELINE_HANGING,
       {35.015625f, 0, 34.546875f, 0, 15, 3, 16, -12, 0, -16}},
      {"middle", "Agjy", 16, TEXT_ALIGN_LEFT, TEXT_BASELINE_MIDDLE,
       {35.015625f, 0, 34.546875f, 7.84375f, 7.15625f, 10.84375f, 8.15625f, -4.15625f, 7.84375f, -8.15625f}},
      {"ideographic", "Agjy", 16, TEXT_ALIGN_LEFT, TEXT_BASELINE_IDEOGRAPHIC,
       {35.015625f, 0, 34.546875f, 16, -1, 19, 0, 4, 16, 0}},
      {"bottom", "Agjy", 16, TEXT_ALIGN_LEFT, TEXT_BASELINE_BOTTOM,
       {35.015625f, 0, 34.546875f, 15.84375f, -0.84375f, 18.84375f, 0.15625f, 3.84375f, 15.84375f, -0.15625f}},
      // Nothing inks: the ink box is a point at the alignment point, the
      // font box stays.
      {"empty", "", 24, TEXT_ALIGN_CENTER, TEXT_BASELINE_ALPHABETIC, {0, 0, 0, 0, 0, 22, 6, 0, 17.6f, -6}},
      // Spaces alone: a point where the last one starts.
      {"spaces", "  ", 24, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC,
       {15.2578125f, -7.62890625f, 7.62890625f, 0, 0, 22, 6, 0, 17.6f, -6}},
      // A leading space moves the ink's left edge in.
      {"leading space", " Hi", 24, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC,
       {32.34375f, -9.62890625f, 30.67578125f, 19, 0, 22, 6, 0, 17.6f, -6}},
      // Chinese comes from the fallback face, whose ink reaches higher and
      // lower; the font box stays the primary face's.
      {"fallback face", "\u4f60\u597d\u4e16\u754c", 24, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC,
       {96, 0, 96, 20, 3, 22, 6, 0, 17.6f, -6}},
      // Right-to-left words laid out in the browser's order.
      {"hebrew", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", 24, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC,
       {111.8671875f, -2, 110.86328125f, 18, 3, 22, 6, 0, 17.6f, -6}},
  };
  FontStore fonts;
  for (const MetricsCase& c : cases) {
    FontFace& face = dejaVuSans(fonts, c.size);
    float got[kTextMetricsFields];
    textMetricsFields(measureTextMetrics(face, c.text, c.align, c.baseline), got);
    for (int i = 0; i < kTextMetricsFields; ++i) {
      EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.name << ", field " << i;
    }
  }
}

TEST(TextMetrics, ColourEmojiInkTheirPicturesBox) {
  FontStore fonts;
  FontFace& face = dejaVuSans(fonts, 24);
  // A face and a heart asked for as a picture: the bitmaps reach above the
  // text face's ascent and down to its descent.
  const TextMetrics m = measureTextMetrics(face, "\U0001F600\u2764\uFE0F", TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC);
  EXPECT_NEAR(m.width, 55, 0.25);
  EXPECT_EQ(m.inkLeft, -2);
  EXPECT_NEAR(m.inkRight, 55, 0.25);
  EXPECT_EQ(m.inkAscent, 23);
  EXPECT_EQ(m.inkDescent, 6);
}

TEST(TextMetrics, MalformedTextInksNothingAndKeepsTheFontBox) {
  FontStore fonts;
  FontFace& face = dejaVuSans(fonts, 24);
  const TextMetrics m = measureTextMetrics(face, std::string("A\xC0\x80", 3), TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.inkRight, 0);
  EXPECT_EQ(m.inkAscent, 0);
  EXPECT_EQ(m.fontAscent, 22);
  EXPECT_EQ(m.fontDescent, 6);
}

TEST(TextMetrics, KeptLinesAnswerAsAFreshMeasureAndStayBounded) {
  FontStore fonts;
  FontFace& face = dejaVuSans(fonts, 24);
  KeptTextInk kept;
  const char* texts[] = {"Score: 10", "gjpqy", "", "  ", "\u4f60\u597d", "Score: 10"};
  for (const char* text : texts) {
    for (int32_t baseline : {TEXT_BASELINE_ALPHABETIC, TEXT_BASELINE_MIDDLE}) {
      float fresh[kTextMetricsFields], again[kTextMetricsFields];
      textMetricsFields(measureTextMetrics(face, text, TEXT_ALIGN_CENTER, baseline), fresh);
      textMetricsFields(measureTextMetrics(face, text, TEXT_ALIGN_CENTER, baseline, &kept), again);
      for (int i = 0; i < kTextMetricsFields; ++i) EXPECT_EQ(again[i], fresh[i]) << text << ", field " << i;
    }
  }
  EXPECT_EQ(kept.size(), 5u);
  // Another face of the same text is a line of its own.
  measureTextMetrics(dejaVuSans(fonts, 12), "gjpqy", TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC, &kept);
  EXPECT_EQ(kept.size(), 6u);
  for (size_t i = 0; i < kKeptWidthsMax + 10; ++i) {
    measureTextMetrics(face, "label " + std::to_string(i), TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC, &kept);
    ASSERT_LE(kept.size(), kKeptWidthsMax);
  }
  // Texts too long to keep are measured each time.
  const std::string longText(kKeptWidthTextMax + 1, 'x');
  const size_t before = kept.size();
  EXPECT_GT(measureTextMetrics(face, longText, TEXT_ALIGN_LEFT, TEXT_BASELINE_ALPHABETIC, &kept).width, 0);
  EXPECT_EQ(kept.size(), before);
  kept.clear();
  EXPECT_EQ(kept.size(), 0u);
}

}  // namespace
}  // namespace vorel
