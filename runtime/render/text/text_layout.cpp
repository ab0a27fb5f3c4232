#include "runtime/render/text/text_layout.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <hb.h>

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

  hb_buffer_t* buffer = hb_buffer_create();
  int64_t pen = 0;  // in 1/kShapeScale pixels
  size_t start = 0;
  while (start < codepoints.size()) {
    size_t end = start + 1;
    while (end < codepoints.size() && faces[end] == faces[start]) ++end;
    const SizedFace* runFace = faces[start];
    line.ascent = std::max(line.ascent, runFace->ascent);
    line.descent = std::max(line.descent, runFace->descent);

    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, codepoints.data(), static_cast<int>(codepoints.size()),
                             static_cast<unsigned>(start), static_cast<int>(end - start));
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
    start = end;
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
