// Text-field nodes: properties from the command buffer, line layout with
// breaks, cuts and word wrap, placing with alignment and scrolling, the
// decoration and the drawing rectangle. Text is measured by a fixed-pitch
// measurer (10 pixels a byte) so every width is known.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/render/displaylist/display_text_field.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

// Writes text properties as command words through the display list's decoder, then reads back the
// laid-out lines, placed runs, decoration paths and drawing rectangle. A test changes a property
// first, then calls layoutLines() for the line breaks or relayout() for the placing too, and only
// then looks at lines(), placedRuns() or decorationPaths(). The measurer ignores family, style and
// size and gives 10 pixels a byte, so 25 letters are 250 wide. It also counts the bytes it is
// asked about, so that a test can bound the work of a layout.
class FixedPitch : public DisplayTextMeasurer {
 public:
  float measure(std::string_view text, const std::string&, bool, bool, float) override {
    bytesMeasured += text.size();
    return 10.0f * static_cast<float>(text.size());
  }
  // Returns how many bytes fit, or -1 when the whole text does: 25 bytes in a width of 95 give 9.
  // A negative width gives 0, since dividing it could give a negative count.
  int32_t cut(std::string_view text, const std::string& family, bool, bool, float width, float) override {
    bytesMeasured += text.size();
    cutFamilies.push_back(family);
    if (10.0f * static_cast<float>(text.size()) <= width) return -1;
    return width < 0 ? 0 : static_cast<int32_t>(width / 10);
  }
  std::vector<std::string> cutFamilies;
  size_t bytesMeasured = 0;
};

class DisplayTextFieldTest : public test::DisplayListTest {
 protected:
  // The list gets a pointer to the fixture's measurer, which stays alive until after TearDown has
  // destroyed the list.
  void SetUp() override {
    test::DisplayListTest::SetUp();
    list->setTextMeasurer(&measurer);
    field = make<DisplayTextField>(kDisplayTypeTextField);
    ASSERT_NE(field, nullptr);
  }

  // Property commands through the decoder.
  void setInt(int32_t property, int32_t value) {
    test::DisplayBufferBuilder b;
    // The words are the command, the node, the number of value words, the property and the value;
    // the count does not include the property word.
    b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(1).i(property).i(value);
    b.applyTo(*list);
  }
  void setFloat(int32_t property, float value) {
    test::DisplayBufferBuilder b;
    b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(1).i(property).f(value);
    b.applyTo(*list);
  }
  void setText(const std::string& text) {
    test::DisplayBufferBuilder b;
    // The terminating NUL takes room as well, so a text of 4 bytes needs 4 / 4 + 1 = 2 words. The
    // count has to agree with what str() writes, or the string would be cut short or run on.
    b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(static_cast<int32_t>(text.size() / 4 + 1)).i(kDisplayTextText).str(text);
    b.applyTo(*list);
  }
  std::vector<std::string> lineTexts() {
    field->layoutLines();
    std::vector<std::string> out;
    for (const DisplayTextLine& line : field->lines()) {
      std::string text;
      for (const DisplayTextFragment& f : line.fragments) text += f.text;
      out.push_back(text);
    }
    return out;
  }

  FixedPitch measurer;
  DisplayTextField* field = nullptr;
};

TEST_F(DisplayTextFieldTest, LineBreaksPairCarriageReturnAndLineFeedOnce) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Two different break characters in a row are one break and two equal ones are two, with an
  // empty line between. A break at the very end opens no further line.
  const Case cases[] = {
      {"A\r\nB", {"A", "B"}},
      {"A\n\rB", {"A", "B"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"AB", {"AB"}},
      {"A\n", {"A"}},
  };
  for (const Case& c : cases) {
    setText(c.text);
    EXPECT_EQ(lineTexts(), c.lines) << "text with " << c.text.size() << " bytes";
    EXPECT_EQ(field->intProperty(kDisplayTextLineCount), static_cast<int32_t>(c.lines.size()));
  }
}

TEST_F(DisplayTextFieldTest, NarrowFieldCutsAndWordWrapBreaksAfterTheSpace) {
  setFloat(kDisplayTextWidth, 100);
  setText("abcdefghijklmnopqrstuvwxy");  // 250 pixels, one word
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abcdefghij", "klmnopqrst", "uvwxy"}));
  for (const DisplayTextLine& line : field->lines()) EXPECT_LE(line.width, 100);
  EXPECT_FLOAT_EQ(field->layoutTextWidth(), 100);
  EXPECT_EQ(measurer.cutFamilies.front(), "Arial") << "cuts use the field's family";

  setInt(kDisplayTextWordWrap, 1);
  setText("abcdefg hijklmn");
  // With the second word the line would be 150 wide; the space stays on the first line, which
  // makes it 80.
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abcdefg ", "hijklmn"}));
  // A word longer than the field still breaks by cutting.
  setText("ab cdefghijklmnopq");
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"ab ", "cdefghijkl", "mnopq"}));
  // Closing punctuation stays with the word before it.
  setFloat(kDisplayTextWidth, 60);
  setText("abcd, efgh");
  // The six bytes "abcd, " fill the 60 pixels exactly, trailing space included.
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abcd, ", "efgh"}));
}

// A layout measures each byte of the text a few times at most, however
// long the text: wrapped words, a long word cut by characters, and a long
// line without wrap.
TEST_F(DisplayTextFieldTest, LayoutMeasuresInProportionToTheText) {
  std::string words;
  for (int i = 0; i < 3000; ++i) words += (i % 3 == 0) ? "alpha " : "be ";
  std::string word(20000, 'x');
  struct Case {
    const char* name;
    bool wrap;
    const std::string& text;
    size_t firstLine;
  } cases[] = {{"words", true, words, 30}, {"one long word", true, word, 30}, {"no wrap", false, word, 30}};
  setFloat(kDisplayTextWidth, 300);
  for (const Case& c : cases) {
    setInt(kDisplayTextWordWrap, c.wrap ? 1 : 0);
    setText(c.text);
    measurer.bytesMeasured = 0;
    std::vector<std::string> lines = lineTexts();
    ASSERT_GT(lines.size(), 100u) << c.name;
    EXPECT_LE(lines[0].size(), c.firstLine) << c.name;
    size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    EXPECT_EQ(total, c.text.size()) << c.name << ": every byte is laid out once";
    for (const DisplayTextLine& line : field->lines()) EXPECT_LE(line.width, 300) << c.name;
    // For 20000 bytes the limit is 160000. Measuring the whole rest of the text again for each of
    // its 667 lines would come to several million bytes.
    EXPECT_LE(measurer.bytesMeasured, 8 * c.text.size()) << c.name;
  }
}

TEST_F(DisplayTextFieldTest, WidthZeroHasNoLinesAndMinusOneFollowsTheText) {
  setText("hello");
  setFloat(kDisplayTextWidth, 0);
  // Zero is a real width in which nothing fits, while -1 leaves the width open and takes it from
  // the text, here 5 * 10 = 50.
  EXPECT_TRUE(lineTexts().empty());
  field->relayout();
  EXPECT_TRUE(field->placedRuns().empty());
  setFloat(kDisplayTextWidth, -1);
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"hello"}));
  EXPECT_FLOAT_EQ(field->lines()[0].width, 50);
  EXPECT_FLOAT_EQ(field->getWidth(), 50);
  EXPECT_FLOAT_EQ(field->getHeight(), 30) << "default size 30";
}

TEST_F(DisplayTextFieldTest, ColoursAreStoredWithAlphaAndMinusOneMeansUnset) {
  EXPECT_EQ(field->intProperty(kDisplayTextColour), -1) << "never set: all bits, opaque white";
  setInt(kDisplayTextColour, 0x123456);
  // The alpha byte goes in below the colour, so 0x123456 becomes 0x123456FF. Writing -1 stores 0,
  // which differs from the all-ones value of a field whose colour was never written.
  EXPECT_EQ(static_cast<uint32_t>(field->intProperty(kDisplayTextColour)), 0x123456FFu);
  setInt(kDisplayTextColour, -1);
  EXPECT_EQ(field->intProperty(kDisplayTextColour), 0);
  // A styled run without a colour of its own paints in the field's colour.
  setInt(kDisplayTextColour, 0x00FF00);
  test::DisplayBufferBuilder b;
  // The 21 value words are the run count, then for each run eight style words, an empty family of
  // one word and one word of text: 1 + 2 * (8 + 1 + 1).
  b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(21).i(kDisplayTextFlow);
  b.i(2);                                                  // two runs
  b.i(1).i(-1).i(-1).f(-1).f(-1).i(-1).i(-1).i(1).str("");  // styled, all unset, underlined
  b.str("ab");
  b.i(1).i(0xFF0000).i(-1).f(12).f(-1).i(1).i(0).i(0).str("");
  b.str("c");
  ASSERT_EQ(b.wordCount(), 6u + 21u);
  b.applyTo(*list);
  ASSERT_EQ(field->runs().size(), 2u);
  EXPECT_EQ(field->runs()[0].style->textColour, 0u);
  EXPECT_EQ(field->runs()[1].style->textColour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(field->runs()[1].style->size, 12);
  EXPECT_EQ(field->runs()[1].style->fontFamily, "Arial") << "an empty family takes the field's";
  field->relayout();
  ASSERT_EQ(field->placedRuns().size(), 2u);
  // The underline of the first run takes the field's colour.
  ASSERT_EQ(field->decorationPaths().size(), 1u);
  auto* underline = static_cast<const StrokePath*>(field->decorationPaths()[0].get());
  EXPECT_EQ(underline->colour, 0x00FF00FFu);
  EXPECT_EQ(underline->thickness, 2);
  EXPECT_EQ(underline->data, (std::vector<float>{1, 0, 30, 2, 20, 30}));
}

TEST_F(DisplayTextFieldTest, AlignmentScrollingAndInputFieldsPlaceRuns) {
  setFloat(kDisplayTextWidth, 200);
  setInt(kDisplayTextAlign, kDisplayAlignCenter);
  setText("abcde");  // 50 wide
  field->relayout();
  ASSERT_EQ(field->placedRuns().size(), 1u);
  // Centred text starts at (200 - 50) / 2 = 75, right-aligned text at 200 - 50 = 150.
  EXPECT_FLOAT_EQ(field->placedRuns()[0].x, 75);
  setInt(kDisplayTextAlign, kDisplayAlignRight);
  field->relayout();
  EXPECT_FLOAT_EQ(field->placedRuns()[0].x, 150);

  // Three lines of 30 in a field 40 high, scrolled to line 2.
  setInt(kDisplayTextAlign, kDisplayAlignLeft);
  setInt(kDisplayTextMultiline, 1);
  setFloat(kDisplayTextHeight, 40);
  setInt(kDisplayTextScrollV, 2);
  setText("one\ntwo\nsix");
  field->relayout();
  ASSERT_FALSE(field->placedRuns().empty());
  EXPECT_EQ(field->placedRuns()[0].fragment.text, "two");
  // y is the middle of the line, not its top: 30 / 2 = 15.
  EXPECT_FLOAT_EQ(field->placedRuns()[0].y, 15);
  EXPECT_EQ(field->placedRuns().size(), 1u) << "the third line would start below 40";

  // A single-line input field: one line, and its text height is the size.
  setInt(kDisplayTextMultiline, 0);
  setInt(kDisplayTextType, 1);
  setInt(kDisplayTextScrollV, 0);
  setFloat(kDisplayTextHeight, -1);
  field->relayout();
  EXPECT_EQ(field->placedRuns().size(), 1u);
  // The text still has three lines; a single-line input field places only the first.
  EXPECT_EQ(field->placedRuns()[0].fragment.text, "one");
  EXPECT_FLOAT_EQ(field->getTextHeight(), 30);

  // Vertical middle in a tall field: (100 - 30) / 2 above the line.
  setInt(kDisplayTextType, 0);
  setText("x");
  setFloat(kDisplayTextHeight, 100);
  setInt(kDisplayTextVerticalAlign, kDisplayAlignMiddle);
  field->relayout();
  EXPECT_FLOAT_EQ(field->placedRuns()[0].y, 35 + 15);
}

TEST_F(DisplayTextFieldTest, DecorationAndDrawingRectangle) {
  setFloat(kDisplayTextWidth, 40);
  setFloat(kDisplayTextHeight, 20);
  setText("ab");
  field->relayout();
  EXPECT_TRUE(field->decorationPaths().empty());
  EXPECT_FLOAT_EQ(field->drawLeft, -2);
  // Without decoration the rectangle begins 2 before the field, and its far edges lie 4 beyond the
  // size: 40 + 4 = 44 and 20 + 4 = 24.
  EXPECT_FLOAT_EQ(field->drawRight, 44);
  EXPECT_FLOAT_EQ(field->drawBottom, 24);
  setInt(kDisplayTextBackground, 1);
  setInt(kDisplayTextBackgroundColour, 0x336699);
  setInt(kDisplayTextBorder, 1);
  setInt(kDisplayTextBorderColour, 0xFF0000);
  setFloat(kDisplayTextStroke, 1.5f);
  field->relayout();
  ASSERT_EQ(field->decorationPaths().size(), 2u);
  auto* fill = static_cast<const FillPath*>(field->decorationPaths()[0].get());
  auto* border = static_cast<const StrokePath*>(field->decorationPaths()[1].get());
  EXPECT_EQ(fill->colour, 0x336699FFu);
  EXPECT_EQ(fill->data, (std::vector<float>{1, 0, 0, 2, 40, 0, 2, 40, 20, 2, 0, 20, 2, 0, 0}));
  EXPECT_EQ(border->colour, 0xFF0000FFu);
  EXPECT_EQ(border->thickness, 1);
  // The border's second point is at 40 - 1 = 39, one less than the fill, which goes to the full
  // width.
  EXPECT_EQ(border->data[4], 39);
  // Border adds 2, a stroke of 1.5 adds 2 × 3 on each side.
  EXPECT_FLOAT_EQ(field->drawLeft, -5);
  EXPECT_FLOAT_EQ(field->drawTop, -5);
  EXPECT_FLOAT_EQ(field->drawRight, 40 + 2 + 6 + 4);
  EXPECT_FLOAT_EQ(field->drawBottom, 20 + 2 + 6 + 4);
}

TEST_F(DisplayTextFieldTest, SizeChangesReplaceKeptLinesAndTypingHidesTheText) {
  setText("abcdef");
  field->relayout();
  // Cleared by hand so that the 1 below can only come from setWidth(). A layout at the new width
  // of 30 would cut the text into two lines, so the single line shows that the kept ones are still
  // in use.
  field->dirty = 0;
  field->setWidth(30);
  EXPECT_EQ(field->dirty, 1);
  EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abcdef"})) << "lines stay until a property changes";
  setInt(kDisplayTextType, 1);
  test::DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetIsTyping).i(idOf(field)).i(1);
  b.applyTo(*list);
  EXPECT_TRUE(field->typing);
  field->relayout();
  EXPECT_TRUE(field->placedRuns().empty());
}

TEST_F(DisplayTextFieldTest, BrokenPropertyCommandsNeitherCrashNorReadOn) {
  test::LogCapture log;
  // A run list whose count promises more runs than its words hold.
  test::DisplayBufferBuilder b;
  // Three value words hold the run count 5, a 0 for a run without style and the text "ab", so the
  // words end after the first run.
  b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(3).i(kDisplayTextFlow).i(5).i(0).str("ab");
  b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(1).i(99).i(7);  // no such property
  b.cmd(kDisplayCmdTextProperty).i(idOf(field)).i(0).i(kDisplayTextText);  // no string words
  b.applyTo(*list);
  EXPECT_EQ(log.count("run list ends early"), 1u);
  EXPECT_TRUE(field->text.empty());
  EXPECT_EQ(field->runs().size(), 1u);
  // Metrics through the nr functions.
  setText("abc");
  EXPECT_FLOAT_EQ(getTextWidth(lists, idOf(field)), 30);
  EXPECT_FLOAT_EQ(getTextHeight(lists, idOf(field)), 30);
}

TEST_F(DisplayTextFieldTest, WithoutRendererMeasuringFallsBackAndSaysSo) {
  list->setTextMeasurer(nullptr);
  test::LogCapture log;
  // Without a measurer both functions still return a number and each logs one line; the width is
  // 10 here, where the fixture's measurer would give 30.
  EXPECT_FLOAT_EQ(sys_measureTextWidth(lists.list.get(), "abc", "Arial", false, false, 20), 10);
  EXPECT_EQ(sys_cutTextWithWidth(lists.list.get(), "abc", "Arial", false, false, 5, 20), 1);
  EXPECT_EQ(log.count("sys_measureTextWidth: renderer is null"), 1u);
  EXPECT_EQ(log.count("sys_cutTextWithWidth: renderer is null"), 1u);
  setCustomFont(lists, "Brand", "/fonts/brand.ttf");
  EXPECT_EQ(mapCustomFont(lists.list.get(), "Brand"), "/fonts/brand.ttf");
  // A name that was never registered maps to itself.
  EXPECT_EQ(mapCustomFont(lists.list.get(), "Other"), "Other");
}

}  // namespace
}  // namespace vorel
