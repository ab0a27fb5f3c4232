#pragma once
// The text-field node: plain text or styled runs with font, size, colours,
// bold, italic, stroke, underline, word wrap, alignment, line spacing,
// scrolling, background and border. It keeps the properties the command
// buffer sends, lays the text out into lines measured by the display list's
// text measurer (the renderer's text canvas), places each run and builds
// the background, border and underline paths. The renderer paints the
// placed runs into the field's own texture when the field is dirty and
// draws that texture as one quad.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/display_object.h"
#include "runtime/render/displaylist/display_graphics.h"

namespace vorel {

class CanvasRenderingContext2D;

// Property numbers of the text property command (slots of `properties`).
enum DisplayTextProperty : int32_t {
  kDisplayTextSize = 0,
  kDisplayTextLineSpacing = 1,
  kDisplayTextColour = 2,
  kDisplayTextWidth = 3,
  kDisplayTextHeight = 4,
  kDisplayTextFontFamily = 7,
  kDisplayTextAlign = 8,
  kDisplayTextVerticalAlign = 9,
  kDisplayTextText = 10,
  kDisplayTextBold = 11,
  kDisplayTextItalic = 12,
  kDisplayTextWordWrap = 13,
  kDisplayTextMaxChars = 15,
  kDisplayTextType = 16,
  kDisplayTextStrokeColour = 17,
  kDisplayTextStroke = 18,
  kDisplayTextScrollV = 19,
  kDisplayTextLineCount = 20,
  kDisplayTextMultiline = 21,
  kDisplayTextBorder = 22,
  kDisplayTextBorderColour = 23,
  kDisplayTextBackground = 24,
  kDisplayTextBackgroundColour = 25,
  kDisplayTextInputType = 26,
  kDisplayTextFlow = 27,
  kDisplayTextLayoutNeeded = 28,
  kDisplayTextPropertyCount = 29,
};

enum DisplayTextAlign : int32_t { kDisplayAlignLeft = 0, kDisplayAlignRight = 1, kDisplayAlignCenter = 2 };
enum DisplayVerticalAlign : int32_t { kDisplayAlignTop = 0, kDisplayAlignBottom = 1, kDisplayAlignMiddle = 2 };

// Colours: 0xRRGGBBFF, 0 = unset (the default style's colour applies).
struct DisplayTextStyle {
  uint32_t textColour = 0;
  uint32_t strokeColour = 0;
  float size = -1;
  float stroke = 0;
  int32_t bold = 0;
  int32_t italic = 0;
  int32_t underline = 0;
  std::string fontFamily;
};

// A piece of one line. The style belongs to its run, or is the field's
// default style.
struct DisplayTextFragment {
  std::string text;
  float width = 0;
  const DisplayTextStyle* style = nullptr;
};

struct DisplayTextLine {
  float width = 0;
  float height = 0;
  int32_t byteCount = 0;
  std::vector<DisplayTextFragment> fragments;
};

struct DisplayTextRun {
  std::string text;
  std::unique_ptr<DisplayTextStyle> style;
};

struct DisplayPlacedRun {
  float x = 0, y = 0;
  DisplayTextFragment fragment;
};

struct DisplayUnderline {
  int32_t x = 0, y = 0, width = 0;
  uint32_t colour = 0;
};

// A colour word as the field stores it: 0xRRGGBB becomes 0xRRGGBBFF, and
// -1 (unset) becomes 0.
uint32_t storedTextColour(int32_t colour);

// Through the display list's text measurer (the list of the field's host);
// without a list or measurer they log at ERROR and answer 10 and 1.
float sys_measureTextWidth(const DisplayList* list, std::string_view text, const std::string& family, bool bold,
                           bool italic, float size);
int32_t sys_cutTextWithWidth(const DisplayList* list, std::string_view text, const std::string& family, bool bold,
                             bool italic, float width, float size);
// The same on a text canvas; a null canvas logs and answers as above.
float measureTextOnCanvas(CanvasRenderingContext2D* canvas, std::string_view text, const std::string& family,
                          bool bold, bool italic, float size);
int32_t cutTextOnCanvas(CanvasRenderingContext2D* canvas, std::string_view text, const std::string& family, bool bold,
                        bool italic, float width, float size);

// The custom-font map behind nrSetCustomFont (the list's context's): a
// registered path for the family, or the family itself.
std::string mapCustomFont(const DisplayList* list, const std::string& family);

class DisplayTextField : public DisplayObject, public DisplayTextMetrics {
 public:
  explicit DisplayTextField(DisplayListHost& host);
  ~DisplayTextField() override;

  void setWidth(float width) override;
  void setHeight(float height) override;
  float getWidth() override;
  float getHeight() override;
  void computeOwnBounds(DisplayRect& rect) override;

  // DisplayTextMetrics.
  float layoutTextWidth() override;
  float textHeight() override { return getTextHeight(); }

  // Command 151: one property from `words` (count words); returns the words
  // it used. Unknown properties are ignored.
  int32_t setProperty(int32_t property, const int32_t* words, int32_t count);
  // Property 27: the run list. Returns the words used; a list that runs
  // past `count` words keeps the runs read so far and logs.
  int32_t setTextFlow(const int32_t* words, int32_t count);
  // Command 137.
  void setTyping(bool on);
  // Command 149: the texture goes; the next render paints a new one.
  void disposeTextData();

  // Layout (only when slot 28 is set).
  void layoutLines();
  float getTextHeight();
  void placeRuns();
  void buildDecoration(const std::vector<DisplayUnderline>& underlines);
  void updateDrawRect();
  // What the traversal calls when `dirty` is 1.
  void relayout();

  int32_t intProperty(int32_t slot) const;
  float floatProperty(int32_t slot) const;
  void setIntProperty(int32_t slot, int32_t value);
  void setFloatProperty(int32_t slot, float value);

  const std::vector<DisplayTextLine>& lines() const { return lines_; }
  const std::vector<DisplayTextRun>& runs() const { return runs_; }
  const std::vector<DisplayPlacedRun>& placedRuns() const { return placedRuns_; }
  const std::vector<std::unique_ptr<GraphicsPath>>& decorationPaths() const { return decoration_; }
  bool hasDecoration() const { return hasDecoration_; }
  const DisplayTextStyle& defaultStyle() const { return defaultStyle_; }

  // The area painted into the texture, in node space.
  float drawLeft = 0, drawTop = 0, drawRight = 0, drawBottom = 0;
  bool typing = false;
  bool hasContent = true;
  // The painted texture (the renderer's), or null.
  std::unique_ptr<RenderResource> texture;
  // -1 never laid out; 1 relayout and repaint; other non-zero: repaint.
  int32_t dirty = -1;
  std::string fontFamily = "Arial";
  std::string text;
  float textWidth_ = 0;
  float textHeight_ = 0;

 private:
  void propertyChanged();
  void computeBreakPositions(const std::string& runText);
  void closeLine(DisplayTextLine& line, float x);

  uint32_t properties_[kDisplayTextPropertyCount] = {};
  DisplayTextStyle defaultStyle_;
  bool hasDecoration_ = false;
  std::vector<std::unique_ptr<GraphicsPath>> decoration_;
  DisplayRect decorationBounds_;
  std::vector<DisplayTextLine> lines_;
  std::vector<DisplayTextRun> runs_;
  std::vector<DisplayPlacedRun> placedRuns_;
  // The break positions of the run being laid out, and the widths of the
  // segments between them, each measured once per layout (-1 until then).
  std::vector<int32_t> breakPositions_;
  std::vector<float> segmentWidths_;
};

}  // namespace vorel
