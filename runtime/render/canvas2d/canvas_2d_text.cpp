// The 2D context's text: deferred fill and stroke commands, measuring and
// cutting.

#include <cmath>
#include <cstring>

#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_metrics.h"
#include "runtime/render/vector/vector_renderer.h"

namespace vorel {

namespace {

// Font sizes this close to zero draw and measure nothing.
constexpr float kSmallestFontSize = 1.1920929e-7f;

}  // namespace

// Builds a command from the style and transform in force now, so that later changes leave queued
// text alone. The glyphs are drawn with the rest of the frame.
void CanvasRenderingContext2D::recordText(std::string_view text, float x, float y, bool stroke) {
  // The negated comparison also turns away a NaN size, which a plain "smaller than" test would let
  // through.
  if (!(std::fabs(fontSize) >= kSmallestFontSize) || text.empty()) return;
  // As every other drawing call: a place that is no finite number draws nothing.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (!beginFrame()) return;
  CanvasFont& canvasFont = ensureFont();
  // Read after beginFrame, which has handed the current line width to the renderer.
  float lineWidth = vectorRenderer_->strokeWidth();
  std::unique_ptr<TextCommand> command =
      stroke ? canvasFont.createStrokeTextCommand(text, strokeColor, bold, italic, textBaseline, textAlign,
                                                  transform_, x, y, fontSize, lineWidth)
             : canvasFont.createFillTextCommand(text, fillColor, bold, italic, textBaseline, textAlign, transform_,
                                                x, y, fontSize, lineWidth);
  vectorRenderer_->addTextCommand(std::move(command));
}

void CanvasRenderingContext2D::fillText(std::string_view text, float x, float y) {
  recordText(text, x, y, false);
}

void CanvasRenderingContext2D::strokeText(std::string_view text, float x, float y) {
  recordText(text, x, y, true);
}

float CanvasRenderingContext2D::nativeGetTextWidth(std::string_view text) {
  // Measuring needs the font but no frame, so it neither opens one nor makes the snapshot stale.
  if (text.empty() || !(std::fabs(fontSize) > kSmallestFontSize)) return 0;
  return ensureFont().measureText(text, bold, italic, fontSize);
}

// Writes kTextMetricsFields floats as raw bytes. A buffer that is too short is left untouched, and
// a font size near zero writes zeros.
void CanvasRenderingContext2D::nativeMeasureText(std::string_view text, uint8_t* output, size_t length) {
  float fields[kTextMetricsFields] = {};
  if (!output || length < sizeof fields) return;
  if (std::fabs(fontSize) > kSmallestFontSize) {
    textMetricsFields(ensureFont().measureTextMetrics(text, bold, italic, fontSize, textAlign, textBaseline), fields);
  }
  // Copied bytewise because a byte buffer need not be aligned for floats.
  std::memcpy(output, fields, sizeof fields);
}

int32_t CanvasRenderingContext2D::cutTextWithWidth(std::string_view text, float maxWidth) {
  // -1 marks text that could not be cut at all, which keeps it apart from any position.
  if (text.empty() || !(std::fabs(fontSize) >= kSmallestFontSize)) return -1;
  return ensureFont().cutText(text, bold, italic, maxWidth, fontSize);
}

}  // namespace vorel
