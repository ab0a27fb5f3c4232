#include "runtime/render/text/canvas_font.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/core/util/file_util.h"
#include "runtime/render/text/font_face.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/text/font_family.h"
#include "runtime/render/text/font_locator.h"
#include "runtime/render/text/text_layout.h"

namespace vorel {

namespace {

// The smallest scale text is rasterised at: a text shrunk further is drawn
// from a raster of this scale (its glyphs are then under a pixel anyway).
constexpr float kMinTextScale = 1.0f / 16;

// A NaN in a cache key would never compare equal and fill the cache with
// one new entry per call.
float finiteOrZero(float value) {
  return std::isnan(value) ? 0.0f : value;
}

// Where the composed sequences and code points of a text lie in UTF-16
// units and in UTF-8 bytes.
struct TextIndex {
  std::vector<size_t> unitOfCodepoint;  // size = codepoints + 1
  std::vector<size_t> byteOfCodepoint;  // size = codepoints + 1
  std::vector<size_t> sequenceUnits;    // boundaries in UTF-16 units, from 0 to the length
  size_t length = 0;                    // in UTF-16 units

  bool build(std::string_view text) {
    std::vector<uint32_t> codepoints;
    if (!decodeUtf8(text, &codepoints, &byteOfCodepoint)) return false;
    unitOfCodepoint.resize(codepoints.size() + 1);
    size_t units = 0;
    for (size_t i = 0; i < codepoints.size(); ++i) {
      unitOfCodepoint[i] = units;
      units += codepoints[i] >= 0x10000 ? 2 : 1;
    }
    unitOfCodepoint[codepoints.size()] = units;
    length = units;
    for (size_t boundary : composedSequenceBoundaries(codepoints)) {
      size_t unit = unitOfCodepoint[boundary];
      if (sequenceUnits.empty() || sequenceUnits.back() != unit) sequenceUnits.push_back(unit);
    }
    if (sequenceUnits.empty()) sequenceUnits.push_back(0);
    return true;
  }

  // The start of the composed sequence holding unit k, and its end.
  size_t sequenceStart(size_t k) const {
    auto it = std::upper_bound(sequenceUnits.begin(), sequenceUnits.end(), k);
    return it == sequenceUnits.begin() ? 0 : *(it - 1);
  }
  size_t sequenceEnd(size_t k) const {
    auto it = std::upper_bound(sequenceUnits.begin(), sequenceUnits.end(), k);
    return it == sequenceUnits.end() ? length : *it;
  }
  size_t bytesBefore(size_t unit) const {
    auto it = std::lower_bound(unitOfCodepoint.begin(), unitOfCodepoint.end(), unit);
    size_t index = static_cast<size_t>(it - unitOfCodepoint.begin());
    return byteOfCodepoint[std::min(index, byteOfCodepoint.size() - 1)];
  }
};

}  // namespace

void CanvasFont::setFontPath(const std::string& name) {
  if (name == requestedFont_) return;
  requestedFont_ = name;
  std::string local = resolveFontResource(context_, name);
  resolvedFont_ = (!local.empty() && fontFileExists(context_, local)) ? local : name;
  family_ = mapFontFamily(resolvedFont_.c_str());
  // A file of the context's bundle: the faces, shared by every context,
  // are keyed by its full path.
  if (!isAbsolutePath(family_)) {
    std::string file = fontFileIn(fontBundleFolder(context_), family_);
    if (!file.empty()) family_ = std::move(file);
  }
  for (LastFont& last : lastFonts_) last.font = FontHold();
}

CachedFont* CanvasFont::findFont(LastFont& last, bool bold, bool italic, float size, float strokeWidth) {
  size = finiteOrZero(size);
  strokeWidth = finiteOrZero(strokeWidth);
  uint64_t generation = fonts_.cache.generation();
  if (last.font && last.generation == generation && last.size == size && last.strokeWidth == strokeWidth &&
      last.bold == bold && last.italic == italic) {
    return last.font.get();
  }
  FontKey key;
  key.size = size;
  key.strokeWidth = strokeWidth;
  key.family = family_;
  key.bold = bold;
  key.italic = italic;
  last = LastFont{fonts_.cache.find(key), generation, size, strokeWidth, bold, italic};
  return last.font.get();
}

FontFace& CanvasFont::measuringFace(bool bold, bool italic, float fontSize) {
  return findFont(lastFonts_[0], bold, italic, fontSize, 0)->face;
}

float CanvasFont::measureText(std::string_view text, bool bold, bool italic, float fontSize) {
  return fonts_.widths.width(measuringFace(bold, italic, fontSize), text);
}

TextMetrics CanvasFont::measureTextMetrics(std::string_view text, bool bold, bool italic, float fontSize,
                                           int32_t textAlign, int32_t textBaseline) {
  return vorel::measureTextMetrics(measuringFace(bold, italic, fontSize), text, textAlign, textBaseline, &fonts_.inks);
}

float CanvasFont::getLineHeight(bool bold, bool italic, float fontSize) {
  return measuringFace(bold, italic, fontSize).lineHeight;
}

int CanvasFont::cutText(std::string_view text, bool bold, bool italic, float maxWidth, float fontSize) {
  FontFace& face = measuringFace(bold, italic, fontSize);
  TextIndex index;
  if (!index.build(text)) return -1;
  auto widthOfPrefix = [&](size_t unit) { return measureTextWidth(face, text.substr(0, index.bytesBefore(unit))); };

  float fullWidth = measureTextWidth(face, text);
  if (fullWidth <= maxWidth) return -1;
  size_t length = index.length;
  if (length == 0) return -1;
  if (length == 1) return 0;

  double estimate = static_cast<double>(maxWidth) / fullWidth * static_cast<double>(length);
  long guess = std::isfinite(estimate) ? static_cast<long>(std::max(-1.0, std::min(estimate, 1e9))) : 1;
  guess = std::clamp<long>(guess, 1, static_cast<long>(length) - 1);
  size_t d = index.sequenceStart(static_cast<size_t>(guess));
  float w = widthOfPrefix(d);
  size_t lo;
  size_t hi;
  if (w <= maxWidth && maxWidth - w < 1) {
    return static_cast<int>(index.bytesBefore(d));
  } else if (w <= maxWidth) {
    lo = d;
    hi = length;
  } else {
    lo = 0;
    hi = d;
  }
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    size_t p = index.sequenceStart(mid);
    if (p == lo) p = index.sequenceEnd(mid);
    if (p >= hi) break;
    float wp = widthOfPrefix(p);
    if (wp > maxWidth) {
      hi = p;
    } else {
      lo = p;
      if (maxWidth - wp < 1) break;
    }
  }
  return static_cast<int>(index.bytesBefore(lo));
}

std::unique_ptr<TextCommand> CanvasFont::createTextCommand(std::string_view text, uint32_t rgba, bool bold,
                                                           bool italic, int32_t textBaseline, int32_t textAlign,
                                                           const float transform[6], float x, float y,
                                                           float fontSize, float lineWidth, bool stroke) {
  // The scale the whole transform gives (turned and mirrored ones too): the
  // longer of the two axes a user unit becomes on the canvas.
  float scale = static_cast<float>(std::max(std::hypot(transform[0], transform[1]), std::hypot(transform[2], transform[3])));
  if (!(scale >= kMinTextScale) || !std::isfinite(scale)) scale = std::isfinite(scale) && scale > 0 ? kMinTextScale : 1.0f;
  auto command = std::make_unique<TextCommand>();
  // The line width pads a stroke's raster only: filled text is the same
  // whatever line width other drawing left set.
  command->font = findFont(lastFonts_[1], bold, italic, scale * fontSize, stroke ? scale * lineWidth : 0.0f);
  command->colour = rgba >> 8;
  command->x = x;
  command->y = y;
  command->text.assign(text.data(), text.size());
  command->stroke = stroke;
  std::copy(transform, transform + 6, command->transform);
  command->textAlign = textAlign;
  command->textBaseline = textBaseline;
  command->scale = scale;
  return command;
}

std::unique_ptr<TextCommand> CanvasFont::createFillTextCommand(std::string_view text, uint32_t rgba, bool bold,
                                                               bool italic, int32_t textBaseline, int32_t textAlign,
                                                               const float transform[6], float x, float y,
                                                               float fontSize, float lineWidth) {
  return createTextCommand(text, rgba, bold, italic, textBaseline, textAlign, transform, x, y, fontSize, lineWidth,
                           false);
}

std::unique_ptr<TextCommand> CanvasFont::createStrokeTextCommand(std::string_view text, uint32_t rgba, bool bold,
                                                                 bool italic, int32_t textBaseline,
                                                                 int32_t textAlign, const float transform[6],
                                                                 float x, float y, float fontSize,
                                                                 float lineWidth) {
  return createTextCommand(text, rgba, bold, italic, textBaseline, textAlign, transform, x, y, fontSize, lineWidth,
                           true);
}

}  // namespace vorel
