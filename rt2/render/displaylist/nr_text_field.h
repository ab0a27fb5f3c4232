#pragma once
// The text-field node: plain text or styled runs with font, size, colours,
// bold, italic, stroke, underline, word wrap, alignment, line spacing,
// scrolling, background and border. It keeps the properties the command
// buffer sends, lays the text out into lines measured by the renderer's
// text canvas, places each run and builds the background, border and
// underline paths. The renderer paints the placed runs into the field's
// own texture when the field is dirty and draws that texture as one quad.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/render/displaylist/display_list_ops.h"
#include "rt2/render/displaylist/nr_display_object.h"
#include "rt2/render/displaylist/nr_graphics.h"

namespace vorel {

// Property numbers of the text property command (slots of `properties`).
enum NrTextProperty : int32_t {
  kNrTextSize = 0,
  kNrTextLineSpacing = 1,
  kNrTextColour = 2,
  kNrTextWidth = 3,
  kNrTextHeight = 4,
  kNrTextFontFamily = 7,
  kNrTextAlign = 8,
  kNrTextVerticalAlign = 9,
  kNrTextText = 10,
  kNrTextBold = 11,
  kNrTextItalic = 12,
  kNrTextWordWrap = 13,
  kNrTextMaxChars = 15,
  kNrTextType = 16,
  kNrTextStrokeColour = 17,
  kNrTextStroke = 18,
  kNrTextScrollV = 19,
  kNrTextLineCount = 20,
  kNrTextMultiline = 21,
  kNrTextBorder = 22,
  kNrTextBorderColour = 23,
  kNrTextBackground = 24,
  kNrTextBackgroundColour = 25,
  kNrTextInputType = 26,
  kNrTextFlow = 27,
  kNrTextLayoutNeeded = 28,
  kNrTextPropertyCount = 29,
};

enum NrTextAlign : int32_t { kNrAlignLeft = 0, kNrAlignRight = 1, kNrAlignCenter = 2 };
enum NrVerticalAlign : int32_t { kNrAlignTop = 0, kNrAlignBottom = 1, kNrAlignMiddle = 2 };

// Colours: 0xRRGGBBFF, 0 = unset (the default style's colour applies).
struct NrTextStyle {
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
struct NrTextFragment {
  std::string text;
  float width = 0;
  const NrTextStyle* style = nullptr;
};

struct NrTextLine {
  float width = 0;
  float height = 0;
  int32_t byteCount = 0;
  std::vector<NrTextFragment> fragments;
};

struct NrTextRun {
  std::string text;
  std::unique_ptr<NrTextStyle> style;
};

struct NrPlacedRun {
  float x = 0, y = 0;
  NrTextFragment fragment;
};

struct NrUnderline {
  int32_t x = 0, y = 0, width = 0;
  uint32_t colour = 0;
};

// A colour word as the field stores it: 0xRRGGBB becomes 0xRRGGBBFF, and
// -1 (unset) becomes 0.
uint32_t nrStoredTextColour(int32_t colour);

// How the layout measures text. The default goes through the current
// renderer's text canvas; tests can install their own.
class NrTextMeasurer {
 public:
  virtual ~NrTextMeasurer() = default;
  virtual float measure(std::string_view text, const std::string& family, bool bold, bool italic, float size) = 0;
  // Bytes of the longest prefix within width; -1 when all of it fits.
  virtual int32_t cut(std::string_view text, const std::string& family, bool bold, bool italic, float width,
                      float size) = 0;
};
// Null restores the default. The measurer is not owned.
void setNrTextMeasurer(NrTextMeasurer* measurer);

// Through the renderer's text canvas; without a renderer they log at ERROR
// and answer 10 and 1.
float sys_measureTextWidth(std::string_view text, const std::string& family, bool bold, bool italic, float size);
int32_t sys_cutTextWithWidth(std::string_view text, const std::string& family, bool bold, bool italic, float width,
                             float size);

// The custom-font map behind nrSetCustomFont: a registered path for the
// family, or the family itself.
void registerCustomFont(const std::string& family, const std::string& path);
std::string mapCustomFont(const std::string& family);

class NrTextField : public NrDisplayObject, public NrTextMetrics {
 public:
  NrTextField();
  ~NrTextField() override;

  void setWidth(float width) override;
  void setHeight(float height) override;
  float getWidth() override;
  float getHeight() override;
  void computeOwnBounds(NrRect& rect) override;

  // NrTextMetrics.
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
  void getLinesArr();
  float getTextHeight();
  void placeRuns();
  void buildDecoration(const std::vector<NrUnderline>& underlines);
  void updateDrawRect();
  // What the traversal calls when `dirty` is 1.
  void relayout();

  int32_t intProperty(int32_t slot) const;
  float floatProperty(int32_t slot) const;
  void setIntProperty(int32_t slot, int32_t value);
  void setFloatProperty(int32_t slot, float value);

  const std::vector<NrTextLine>& lines() const { return lines_; }
  const std::vector<NrTextRun>& runs() const { return runs_; }
  const std::vector<NrPlacedRun>& placedRuns() const { return placedRuns_; }
  const std::vector<std::unique_ptr<GraphicsPath>>& decorationPaths() const { return decoration_; }
  bool hasDecoration() const { return hasDecoration_; }
  const NrTextStyle& defaultStyle() const { return defaultStyle_; }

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
  void closeLine(NrTextLine& line, float x);

  uint32_t properties_[kNrTextPropertyCount] = {};
  NrTextStyle defaultStyle_;
  bool hasDecoration_ = false;
  std::vector<std::unique_ptr<GraphicsPath>> decoration_;
  NrRect decorationBounds_;
  std::vector<NrTextLine> lines_;
  std::vector<NrTextRun> runs_;
  std::vector<NrPlacedRun> placedRuns_;
  // The break positions of the run being laid out, and the widths of the
  // segments between them, each measured once per layout (-1 until then).
  std::vector<int32_t> breakPositions_;
  std::vector<float> segmentWidths_;
};

}  // namespace vorel
