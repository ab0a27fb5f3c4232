#pragma once
// The font of one 2D context: which font a name selects (a font file the
// name resolves to, else a family), measuring, cutting a text to a width
// and making the deferred draw commands of fillText and strokeText.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_metrics.h"

namespace vorel {

class FontFace;
class NativeContext;
struct FontStore;

class CanvasFont {
 public:
  // Fonts come from `fonts` (the run's; it must outlive this). Font URLs
  // resolve through the context's cache and packages (null: as local
  // paths and package files only).
  explicit CanvasFont(FontStore& fonts, NativeContext* context = nullptr) : fonts_(fonts), context_(context) {}

  // Resolves the name once per change: the local file of the name taken as
  // a resource URL when that file exists, else the name itself as a family.
  void setFontPath(const std::string& name);

  // Advance width in user units; 0 for text that is not UTF-8.
  float measureText(std::string_view text, bool bold, bool italic, float fontSize);
  // measureText's numbers, the ink boxes kept with the run's fonts.
  TextMetrics measureTextMetrics(std::string_view text, bool bold, bool italic, float fontSize, int32_t textAlign,
                                 int32_t textBaseline);
  // Ascent plus descent.
  float getLineHeight(bool bold, bool italic, float fontSize);
  // The byte count of the longest prefix, ending on a composed character
  // boundary, whose width stays within maxWidth; -1 when the whole text
  // fits (or is empty or not UTF-8).
  int cutText(std::string_view text, bool bold, bool italic, float maxWidth, float fontSize);

  // The font is chosen at the scale the whole transform gives (the longer
  // of its two axes, turned or not), so text stays sharp under scaling and
  // turning transforms; a fill's font ignores the line width.
  std::unique_ptr<TextCommand> createFillTextCommand(std::string_view text, uint32_t rgba, bool bold, bool italic,
                                                     int32_t textBaseline, int32_t textAlign,
                                                     const float transform[6], float x, float y, float fontSize,
                                                     float lineWidth);
  std::unique_ptr<TextCommand> createStrokeTextCommand(std::string_view text, uint32_t rgba, bool bold,
                                                       bool italic, int32_t textBaseline, int32_t textAlign,
                                                       const float transform[6], float x, float y,
                                                       float fontSize, float lineWidth);

  const std::string& resolvedFont() const { return resolvedFont_; }
  const std::string& requestedFont() const { return requestedFont_; }

  // The face for measuring (stroke width 0) at a size.
  FontFace& measuringFace(bool bold, bool italic, float fontSize);

 private:
  std::unique_ptr<TextCommand> createTextCommand(std::string_view text, uint32_t rgba, bool bold, bool italic,
                                                 int32_t textBaseline, int32_t textAlign,
                                                 const float transform[6], float x, float y, float fontSize,
                                                 float lineWidth, bool stroke);

  // The font of the last look-up of each kind (measuring, drawing): a
  // HUD draws many texts in one font, and the cache's key holds a string.
  // Held, so it stays good when the cache drops it.
  struct LastFont {
    FontHold font;
    uint64_t generation = 0;  // the font cache's, when found
    float size = 0;
    float strokeWidth = 0;
    bool bold = false;
    bool italic = false;
  };
  CachedFont* findFont(LastFont& last, bool bold, bool italic, float size, float strokeWidth);

  std::string resolvedFont_;
  FontStore& fonts_;
  NativeContext* context_;
  std::string requestedFont_;
  std::string family_;  // resolvedFont_ after mapFontFamily
  LastFont lastFonts_[2];
};

}  // namespace vorel
