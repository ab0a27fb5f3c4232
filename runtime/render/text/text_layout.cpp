#include "runtime/render/text/text_layout.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace vorel {

namespace {

bool isExtender(uint32_t c) {
  if (c == 0x200D) return true;                              // zero-width joiner
  if (c >= 0xFE00 && c <= 0xFE0F) return true;               // variation selectors
  if (c >= 0xE0100 && c <= 0xE01EF) return true;             // supplementary selectors
  if (c >= 0x1F3FB && c <= 0x1F3FF) return true;             // emoji skin tones
  if (c >= 0xE0020 && c <= 0xE007F) return true;             // tag characters
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

bool isRegionalIndicator(uint32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Canvas text treats these white-space characters as plain spaces.
uint32_t normaliseSpace(uint32_t c) {
  return (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x0B) ? 0x20 : c;
}

// Characters after the first of a sequence that ask for it as an emoji
// picture: the emoji variation selector, a keycap, a joiner of emoji and
// skin tones.
bool asksForPicture(uint32_t c) {
  return c == 0xFE0F || c == 0x20E3 || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Whether the character can start right-to-left text (Hebrew, Arabic and
// the like, or a mark or control that opens a right-to-left span); text
// without one is laid out left to right with no bidirectional pass.
bool opensRightToLeft(uint32_t c) {
  if (c < 0x0590) return false;
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
      return true;
    default:
      return false;
  }
}

// The embedding level of each code point of a left-to-right line, by the
// Unicode bidirectional algorithm (ICU's); all 0 when ICU refuses the text.
std::vector<UBiDiLevel> bidiLevels(const std::vector<uint32_t>& codepoints) {
  std::vector<UBiDiLevel> levels(codepoints.size(), 0);
  std::vector<UChar> units;
  std::vector<size_t> firstUnit;  // the code point's first UTF-16 unit
  units.reserve(codepoints.size() + 8);
  firstUnit.reserve(codepoints.size());
  for (uint32_t c : codepoints) {
    firstUnit.push_back(units.size());
    if (c >= 0x10000) {
      units.push_back(static_cast<UChar>(0xD7C0 + (c >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 | (c & 0x3FF)));
    } else {
      units.push_back(static_cast<UChar>(c));
    }
  }
  UErrorCode error = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &error);
  if (U_SUCCESS(error)) {
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), UBIDI_LTR, nullptr, &error);
  }
  const UBiDiLevel* unitLevels = U_SUCCESS(error) ? ubidi_getLevels(bidi, &error) : nullptr;
  if (U_SUCCESS(error) && unitLevels) {
    for (size_t i = 0; i < codepoints.size(); ++i) levels[i] = unitLevels[firstUnit[i]];
  }
  if (bidi) ubidi_close(bidi);
  return levels;
}

}  // namespace

bool decodeUtf8(std::string_view text, std::vector<uint32_t>* codepoints, std::vector<size_t>* byteOffsets) {
  codepoints->clear();
  if (byteOffsets) byteOffsets->clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char lead = bytes[i];
    uint32_t c;
    size_t length;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      length = 4;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    codepoints->push_back(c);
    if (byteOffsets) byteOffsets->push_back(i);
    i += length;
  }
  if (byteOffsets) byteOffsets->push_back(n);
  return true;
}

std::vector<size_t> composedSequenceBoundaries(const std::vector<uint32_t>& codepoints) {
  std::vector<size_t> boundaries;
  boundaries.push_back(0);
  size_t count = codepoints.size();
  size_t i = 0;
  while (i < count) {
    uint32_t first = codepoints[i];
    size_t end = i + 1;
    if (isRegionalIndicator(first) && end < count && isRegionalIndicator(codepoints[end])) ++end;
    while (end < count) {
      uint32_t c = codepoints[end];
      if (c == 0x200D && end + 1 < count) {
        end += 2;  // the joiner binds the next character too
        continue;
      }
      if (!isExtender(c)) break;
      ++end;
    }
    boundaries.push_back(end);
    i = end;
  }
  if (count == 0) boundaries.push_back(0);
  return boundaries;
}

TextLine layoutTextLine(FontFace& face, std::string_view text) {
  TextLine line;
  std::vector<uint32_t> codepoints;
  if (!decodeUtf8(text, &codepoints)) return line;
  line.valid = true;
  line.ascent = face.ascent;
  line.descent = face.descent;
  if (codepoints.empty() || !face.valid()) return line;
  for (uint32_t& c : codepoints) c = normaliseSpace(c);

  // The face of each character; marks and joiners stay with what precedes.
  std::vector<const SizedFace*> faces(codepoints.size());
  for (size_t i = 0; i < codepoints.size(); ++i) {
    if (i > 0 && isExtender(codepoints[i])) {
      faces[i] = faces[i - 1];
    } else {
      faces[i] = &face.faceFor(codepoints[i]);
    }
  }
  // A sequence asked for as an emoji picture takes the colour face whole,
  // even where the text face has a plain glyph of its first character.
  if (std::any_of(codepoints.begin(), codepoints.end(), asksForPicture)) {
    std::vector<size_t> bounds = composedSequenceBoundaries(codepoints);
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
      auto first = codepoints.begin() + static_cast<std::ptrdiff_t>(bounds[b]);
      auto last = codepoints.begin() + static_cast<std::ptrdiff_t>(bounds[b + 1]);
      if (std::none_of(first + 1, last, asksForPicture)) continue;
      const SizedFace* picture = &face.faceFor(*first, true);
      std::fill(faces.begin() + static_cast<std::ptrdiff_t>(bounds[b]),
                faces.begin() + static_cast<std::ptrdiff_t>(bounds[b + 1]), picture);
    }
  }

  // Bidirectional levels, for a line holding right-to-left text only.
  std::vector<UBiDiLevel> levels;
  if (std::any_of(codepoints.begin(), codepoints.end(), opensRightToLeft)) levels = bidiLevels(codepoints);
  auto levelAt = [&levels](size_t i) -> UBiDiLevel { return levels.empty() ? 0 : levels[i]; };

  // Runs of one face and one level, in the text's order; then placed in
  // the order the levels give (right-to-left spans reversed), each shaped
  // in its own direction, so its glyphs come out left to right.
  struct Run {
    size_t start;
    size_t end;
  };
  std::vector<Run> runs;
  std::vector<UBiDiLevel> runLevels;
  for (size_t start = 0; start < codepoints.size();) {
    size_t end = start + 1;
    while (end < codepoints.size() && faces[end] == faces[start] && levelAt(end) == levelAt(start)) ++end;
    runs.push_back({start, end});
    runLevels.push_back(levelAt(start));
    start = end;
  }
  std::vector<int32_t> visualOrder(runs.size());
  if (levels.empty()) {
    for (size_t i = 0; i < runs.size(); ++i) visualOrder[i] = static_cast<int32_t>(i);
  } else {
    ubidi_reorderVisual(runLevels.data(), static_cast<int32_t>(runs.size()), visualOrder.data());
  }

  hb_buffer_t* buffer = hb_buffer_create();
  int64_t pen = 0;  // in 1/kShapeScale pixels
  for (int32_t index : visualOrder) {
    const Run& run = runs[index];
    const SizedFace* runFace = faces[run.start];
    line.ascent = std::max(line.ascent, runFace->ascent);
    line.descent = std::max(line.descent, runFace->descent);

    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, codepoints.data(), static_cast<int>(codepoints.size()),
                             static_cast<unsigned>(run.start), static_cast<int>(run.end - run.start));
    hb_buffer_set_direction(buffer, (runLevels[index] & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(runFace->hbFont, buffer, nullptr, 0);
    unsigned glyphCount = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &glyphCount);
    for (unsigned g = 0; g < glyphCount; ++g) {
      PlacedGlyph placed;
      placed.face = runFace;
      placed.glyph = infos[g].codepoint;
      placed.x = static_cast<float>(pen + positions[g].x_offset) / kShapeScale;
      placed.y = static_cast<float>(positions[g].y_offset) / kShapeScale;
      line.glyphs.push_back(placed);
      pen += positions[g].x_advance;
    }
  }
  hb_buffer_destroy(buffer);
  line.width = static_cast<float>(pen) / kShapeScale;
  return line;
}

float measureTextWidth(FontFace& face, std::string_view text) {
  TextLine line = layoutTextLine(face, text);
  return line.valid ? line.width : 0.0f;
}

namespace {

// A kept width's key: the face (by its serial number, never reused as a
// freed face's address may be) and the text, looked up by a view of the
// text so that a hit copies nothing.
struct KeptWidthKey {
  uint64_t face = 0;
  std::string text;
};

struct KeptWidthProbe {
  uint64_t face = 0;
  std::string_view text;
};

struct KeptWidthHash {
  using is_transparent = void;
  size_t of(uint64_t face, std::string_view text) const {
    size_t h = std::hash<std::string_view>()(text);
    return h ^ (std::hash<uint64_t>()(face) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
  size_t operator()(const KeptWidthKey& key) const { return of(key.face, key.text); }
  size_t operator()(const KeptWidthProbe& probe) const { return of(probe.face, probe.text); }
};

struct KeptWidthEqual {
  using is_transparent = void;
  static KeptWidthProbe view(const KeptWidthKey& key) { return {key.face, key.text}; }
  static KeptWidthProbe view(const KeptWidthProbe& probe) { return probe; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    KeptWidthProbe x = view(a), y = view(b);
    return x.face == y.face && x.text == y.text;
  }
};

using KeptWidths = std::unordered_map<KeptWidthKey, float, KeptWidthHash, KeptWidthEqual>;

}  // namespace

struct KeptTextWidths::Table : KeptWidths {};

KeptTextWidths::KeptTextWidths() : table_(std::make_unique<Table>()) {}
KeptTextWidths::~KeptTextWidths() = default;

float KeptTextWidths::width(FontFace& face, std::string_view text) {
  if (text.size() > kKeptWidthTextMax) return measureTextWidth(face, text);
  KeptWidths& kept = *table_;
  auto found = kept.find(KeptWidthProbe{face.serial, text});
  if (found != kept.end()) return found->second;
  float width = measureTextWidth(face, text);
  if (kept.size() >= kKeptWidthsMax) kept.clear();
  kept.emplace(KeptWidthKey{face.serial, std::string(text)}, width);
  return width;
}

void KeptTextWidths::clear() {
  KeptWidths().swap(*table_);
}

size_t KeptTextWidths::size() const {
  return table_->size();
}

}  // namespace vorel
