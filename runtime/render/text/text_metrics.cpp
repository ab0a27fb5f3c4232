/*
 * Turns a line of text into the numbers a page reads back. Layout places the glyphs, their ink
 * boxes are merged into one y-down box measured from the line's start, and that box is then
 * re-expressed around the alignment point and chosen baseline. The merged box depends on neither
 * of those, so one kept entry serves every combination of them. The face's own box needs no layout
 * and is filled in first.
 */
#include "runtime/render/text/text_metrics.h"

#include <algorithm>
#include <cmath>

#include "runtime/render/text/font_face.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_raster.h"

namespace vorel {

namespace {

// The boxes of the glyphs one after another, as the browser sums them: an
// empty box so far takes each glyph's place, even an empty glyph's (the
// ink of spaces alone is a point at the last one).
KeptTextInk::Line measureLine(FontFace& face, std::string_view text) {
  KeptTextInk::Line sum;
  TextLine line = layoutTextLine(face, text);
  if (!line.valid) return sum;
  sum.valid = true;
  sum.width = line.width;
  // Written as a negated test so that a NaN edge counts as empty too.
  auto empty = [](const KeptTextInk::Line& box) { return !(box.right > box.left && box.bottom > box.top); };
  for (const PlacedGlyph& placed : line.glyphs) {
    KeptTextInk::Line glyph;
    // Starts as a point at the pen, and stays one when the glyph inks nothing. Layout's y runs up,
    // hence the minus.
    glyph.left = glyph.right = placed.x;
    glyph.top = glyph.bottom = -placed.y;
    GlyphInkBox pixels;
    if (glyphInkBox(placed, face, &pixels)) {
      glyph.left += pixels.left;
      glyph.right += pixels.right;
      // Glyph boxes are y up: a top of 9 on the baseline becomes -9 here, a bottom of -2 becomes
      // 2.
      glyph.top -= pixels.top;
      glyph.bottom -= pixels.bottom;
    }
    if (empty(sum)) {
      sum.left = glyph.left;
      sum.top = glyph.top;
      sum.right = glyph.right;
      sum.bottom = glyph.bottom;
    } else if (!empty(glyph)) {
      sum.left = std::min(sum.left, glyph.left);
      sum.top = std::min(sum.top, glyph.top);
      sum.right = std::max(sum.right, glyph.right);
      sum.bottom = std::max(sum.bottom, glyph.bottom);
    }
  }
  return sum;
}

// 80% of the ascent, worked out as the browser does (in double, then
// float), so the number a page reads is the same to the last bit.
float hangingHeight(float ascent) {
  return static_cast<float>(ascent * 80 / 100.0);
}

}  // namespace

KeptTextInk::Line KeptTextInk::line(FontFace& face, std::string_view text) {
  if (text.size() > kKeptWidthTextMax) return measureLine(face, text);
  // The serial's bytes have a fixed length, so no text can make two faces' keys collide.
  key_.assign(reinterpret_cast<const char*>(&face.serial), sizeof face.serial);
  key_.append(text);
  auto found = kept_.find(key_);
  if (found != kept_.end()) return found->second;
  Line measured = measureLine(face, text);
  // A full map is dropped whole; lines still in use are measured again on their next call.
  if (kept_.size() >= kKeptWidthsMax) kept_.clear();
  kept_.emplace(key_, measured);
  return measured;
}

void KeptTextInk::clear() {
  // Swapping with a temporary also releases the bucket array, which the map's own clear() may
  // keep.
  std::unordered_map<std::string, Line>().swap(kept_);
}

float textBaselineShift(const FontFace& face, int32_t textBaseline) {
  switch (textBaseline) {
    case TEXT_BASELINE_TOP:
      return face.emAscent;
    case TEXT_BASELINE_HANGING:
      return hangingHeight(std::round(face.ascent));
    case TEXT_BASELINE_MIDDLE:
      return (face.emAscent - face.emDescent) / 2;
    case TEXT_BASELINE_IDEOGRAPHIC:
      return -std::round(face.descent);
    case TEXT_BASELINE_BOTTOM:
      return -face.emDescent;
    default:
      return 0;
  }
}

TextMetrics measureTextMetrics(FontFace& face, std::string_view text, int32_t textAlign, int32_t textBaseline,
                               KeptTextInk* kept) {
  TextMetrics metrics;
  const float shift = textBaselineShift(face, textBaseline);
  const float ascent = std::round(face.ascent);
  const float descent = std::round(face.descent);
  // A shift moves the box without resizing it: ascent 15, descent 4 and shift 12 give 3 and 16.
  metrics.fontAscent = ascent - shift;
  metrics.fontDescent = descent + shift;
  metrics.alphabeticBaseline = -shift;
  // Uses the same rounded ascent as textBaselineShift, so it comes out as 0 when "hanging" is the
  // baseline in use.
  metrics.hangingBaseline = hangingHeight(ascent) - shift;
  metrics.ideographicBaseline = -descent - shift;

  const KeptTextInk::Line ink = kept ? kept->line(face, text) : measureLine(face, text);
  if (!ink.valid) return metrics;
  metrics.width = ink.width;
  const double alignedAt = textAlign == TEXT_ALIGN_CENTER ? ink.width / 2.0
                           : textAlign == TEXT_ALIGN_RIGHT ? ink.width
                                                           : 0.0;
  // Centred, a width of 40 with ink from 1 to 38 gives 19 left and 18 right; left-aligned, inkLeft
  // is -1.
  metrics.inkLeft = static_cast<float>(alignedAt - ink.left);
  metrics.inkRight = static_cast<float>(ink.right - alignedAt);
  metrics.inkAscent = static_cast<float>(-ink.top - shift);
  metrics.inkDescent = static_cast<float>(ink.bottom + shift);
  return metrics;
}

void textMetricsFields(const TextMetrics& metrics, float out[kTextMetricsFields]) {
  const float fields[kTextMetricsFields] = {metrics.width,           metrics.inkLeft,         metrics.inkRight,
                                            metrics.inkAscent,       metrics.inkDescent,      metrics.fontAscent,
                                            metrics.fontDescent,     metrics.alphabeticBaseline,
                                            metrics.hangingBaseline, metrics.ideographicBaseline};
  std::copy(fields, fields + kTextMetricsFields, out);
}

}  // namespace vorel
