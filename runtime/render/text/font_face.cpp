#include "runtime/render/text/font_face.h"

#include <cmath>
#include <cstring>
#include <list>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/render/text/font_family.h"
#include "runtime/render/text/font_locator.h"

namespace vorel {

namespace {

// Sizes outside this range cannot be shaped or drawn sensibly; they are
// clamped (a font size is script input).
constexpr float kMinFaceSize = 1.0f / kShapeScale;
constexpr float kMaxFaceSize = 1.0e6f;

void destroyFaceData(FaceData* data) {
  if (data->hbFace) hb_face_destroy(data->hbFace);
  closeFreeTypeFace(data->ftFace);
  data->hbFace = nullptr;
  data->ftFace = nullptr;
}

}  // namespace

FaceData* FaceDataTable::open(const FontLocation& location) {
  std::string key = location.path + "#" + std::to_string(location.index);
  auto found = faces_.find(key);
  if (found != faces_.end()) return found->second.get();
  if (!freeTypeLibrary()) return nullptr;
  auto data = std::make_unique<FaceData>();
  data->location = location;
  data->location.syntheticBold = false;
  data->ftFace = openFreeTypeFace(location.path, location.index);
  if (!data->ftFace) {
    logMessage(LOG_WARNING, "Font face %d of %s cannot be opened", location.index, location.path.c_str());
    data->ftFace = nullptr;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(data->ftFace) && FT_HAS_COLOR(data->ftFace) && FT_HAS_FIXED_SIZES(data->ftFace)) {
    // Colour bitmaps (emoji): drawn from their largest strike, scaled.
    for (int i = 0; i < data->ftFace->num_fixed_sizes; ++i) {
      float pixels = static_cast<float>(data->ftFace->available_sizes[i].y_ppem) / 64.0f;
      if (pixels > data->strikePixels) {
        data->strikePixels = pixels;
        data->colourStrike = i;
      }
    }
  }
  unsigned unitsPerEm = data->ftFace->units_per_EM;
  if (unitsPerEm == 0 && data->colourBitmaps()) {
    // A bitmap-only face reports no units; its header still has them.
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(data->ftFace, FT_SFNT_HEAD));
    unitsPerEm = head ? head->Units_Per_EM : 0;
  }
  if ((!FT_IS_SCALABLE(data->ftFace) && !data->colourBitmaps()) || unitsPerEm == 0) {
    logMessage(LOG_WARNING, "Font %s has no outlines", location.path.c_str());
    destroyFaceData(data.get());
    return nullptr;
  }
  data->unitsPerEm = unitsPerEm;
  hb_blob_t* blob = hb_blob_create_from_file(location.path.c_str());
  data->hbFace = hb_face_create(blob, static_cast<unsigned>(location.index));
  hb_blob_destroy(blob);
  if (hb_face_get_glyph_count(data->hbFace) == 0) {
    logMessage(LOG_WARNING, "Font %s cannot be shaped", location.path.c_str());
    destroyFaceData(data.get());
    return nullptr;
  }
  FaceData* raw = data.get();
  faces_.emplace(std::move(key), std::move(data));
  return raw;
}

void FaceDataTable::clear() {
  for (auto& entry : faces_) destroyFaceData(entry.second.get());
  faces_.clear();
}

// The cached fonts, most recently found first, and the table that finds
// each one's place in that order by key.
struct FontCache::Table {
  using Order = std::list<std::pair<FontKey, FontHold>>;
  Order order;
  std::unordered_map<FontKey, Order::iterator, FontKeyHash> places;

  void clear() {
    places.clear();
    order.clear();
  }
};

bool FaceData::hasGlyph(uint32_t codepoint) const {
  return ftFace && FT_Get_Char_Index(ftFace, codepoint) != 0;
}

float FontKey::numericKey() const {
  return size * 1000000.0f + strokeWidth * 1000.0f + (bold ? 2.0f : 0.0f) + (italic ? 1.0f : 0.0f);
}

bool FontKey::operator==(const FontKey& other) const {
  return size == other.size && strokeWidth == other.strokeWidth && family == other.family &&
         bold == other.bold && italic == other.italic;
}

size_t FontKeyHash::operator()(const FontKey& key) const {
  float numeric = key.numericKey();
  // Truncated to an unsigned integer; out-of-range values (negative, NaN or
  // huge sizes from scripts) must not reach an undefined conversion.
  if (!(numeric >= 0.0f) || numeric >= 4294967295.0f) return 0;
  return static_cast<size_t>(static_cast<uint32_t>(numeric));
}

FontFace::FontFace(const FontKey& key, FontCache& cache)
    : size(key.size),
      strokeWidth(key.strokeWidth),
      serial(cache.nextSerial()),
      bold(key.bold),
      italic(key.italic),
      faceData_(cache.faceData()) {
  FontLocation location;
  FontFiles& files = cache.files();
  // Contexts hand in the full path of their bundle's files (CanvasFont).
  const std::string fontFile = fontFileIn(defaultBundleFolder(), key.family);
  if (!fontFile.empty()) {
    if (FontFile* loaded = files.load(fontFile)) {
      file = FontFileRef(loaded);
      location = loaded->location();
      location.syntheticBold = key.bold;
    }
  }
  if (!location.valid()) {
    // A family name (also a path that exists but is no font).
    location = files.registeredFontFor(key.family, key.bold, key.italic);
    if (location.valid()) {
      familyName = key.family;
      fallbackRequest_ = fontRequestForFamily(key.family, key.bold, key.italic);
    } else {
      location = browserFontFor(&files, key.family, key.bold, &fallbackRequest_, key.italic);
      familyName = familyNameOfFile(location.path, location.index);
    }
  } else {
    fallbackRequest_.family = "sans-serif";
    fallbackRequest_.bold = key.bold;
    fallbackRequest_.italic = key.italic;
  }
  if (!makeSized(location, &primary_)) {
    // An unreadable face still leaves the text drawable in the default one.
    FontRequest fallback;
    fallback.family = "sans-serif";
    fallback.bold = key.bold;
    fallback.italic = key.italic;
    location = matchFont(fallback);
    familyName = familyNameOfFile(location.path, location.index);
    makeSized(location, &primary_);
  }
  ascent = primary_.ascent;
  descent = primary_.descent;
  lineHeight = ascent + descent;
  splitEmBox();
}

void FontFace::splitEmBox() {
  // The typographic ascender and descender of the face's OS/2 table where
  // it has sensible ones, else its ascent and descent.
  float up = ascent, down = descent;
  FT_Face ft = primary_.data ? primary_.data->ftFace : nullptr;
  const auto* os2 = ft ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)) : nullptr;
  if (os2 && os2->version != 0xFFFF && primary_.data->unitsPerEm > 0) {
    const float typoUp = float(os2->sTypoAscender), typoDown = -float(os2->sTypoDescender);
    if (typoUp >= 0 && typoDown >= 0 && typoUp + typoDown > 0) {
      up = typoUp;
      down = typoDown;
    }
  }
  const float em = std::fabs(size);
  if (!(up >= 0 && down >= 0 && up + down > 0)) {
    emAscent = em;
    emDescent = 0;
    return;
  }
  // In 1/64 pixel, as the browser lays out.
  emAscent = std::round(up * em / (up + down) * 64.0f) / 64.0f;
  emDescent = em - emAscent;
}

FontFace::~FontFace() {
  if (primary_.hbFont) hb_font_destroy(primary_.hbFont);
  for (SizedFace& face : fallbacks_) {
    if (face.hbFont) hb_font_destroy(face.hbFont);
  }
}

bool FontFace::makeSized(const FontLocation& location, SizedFace* out) const {
  if (!location.valid()) return false;
  FaceData* data = faceData_->open(location);
  if (!data) return false;
  float magnitude = std::fabs(size);
  if (!(magnitude >= kMinFaceSize)) magnitude = kMinFaceSize;
  if (magnitude > kMaxFaceSize) magnitude = kMaxFaceSize;
  int scale = static_cast<int>(std::lround(magnitude * kShapeScale));
  hb_font_t* font = hb_font_create(data->hbFace);
  hb_font_set_scale(font, scale, scale);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(font, &extents);
  out->data = data;
  out->hbFont = font;
  out->syntheticBold = location.syntheticBold;
  out->syntheticItalic = italic && !(data->ftFace && (data->ftFace->style_flags & FT_STYLE_FLAG_ITALIC));
  out->ascent = static_cast<float>(extents.ascender) / kShapeScale;
  out->descent = static_cast<float>(-extents.descender) / kShapeScale;
  return true;
}

const SizedFace& FontFace::faceFor(uint32_t codepoint, bool asPicture) {
  if (!primary_.data) return primary_;
  if ((!asPicture || primary_.data->colourBitmaps()) && primary_.data->hasGlyph(codepoint)) return primary_;
  // Pictures are kept apart from the same characters as text.
  constexpr uint32_t kPictureKey = 0x80000000u;
  constexpr int kAsText = -2;
  const uint32_t key = asPicture ? (codepoint | kPictureKey) : codepoint;
  auto known = faceForChar_.find(key);
  if (known != faceForChar_.end()) {
    if (known->second == kAsText) return faceFor(codepoint, false);
    return known->second < 0 ? primary_ : fallbacks_[known->second];
  }
  int chosen = asPicture ? kAsText : -1;
  if (!fallbackList_) fallbackList_ = std::make_unique<FallbackList>(fallbackRequest_);
  FontLocation location = fallbackList_->faceFor(codepoint, asPicture);
  if (location.valid()) {
    for (size_t i = 0; i < fallbacks_.size(); ++i) {
      const FontLocation& have = fallbacks_[i].data->location;
      if (have.path == location.path && have.index == location.index) {
        chosen = static_cast<int>(i);
        break;
      }
    }
    if (chosen < 0 && !(location.path == primary_.data->location.path &&
                        location.index == primary_.data->location.index)) {
      SizedFace sized;
      if (makeSized(location, &sized)) {
        fallbacks_.push_back(sized);
        chosen = static_cast<int>(fallbacks_.size() - 1);
      }
    }
  }
  faceForChar_[key] = chosen;
  if (chosen == kAsText) return faceFor(codepoint, false);
  return chosen < 0 ? primary_ : fallbacks_[chosen];
}

void retainCachedFont(CachedFont* font) {
  ++font->holds;
}

void releaseCachedFont(CachedFont* font) {
  if (--font->holds == 0) delete font;
}

FontCache::FontCache(FontFiles& files) : files_(files), table_(std::make_unique<Table>()) {
  table_->places.max_load_factor(1.0f);
}

// The fonts first: they close their sizes of the faces. The faces close
// with the table, once no font held past the cache draws from them.
FontCache::~FontCache() {
  table_->clear();
}

CachedFont* FontCache::find(const FontKey& key) {
  Table& table = *table_;
  auto found = table.places.find(key);
  if (found != table.places.end()) {
    table.order.splice(table.order.begin(), table.order, found->second);
    return found->second->second.get();
  }
  table.order.emplace_front(key, FontHold(new CachedFont(key, *this)));
  table.places.emplace(key, table.order.begin());
  if (table.order.size() > kFontCacheMaxFonts) {
    // Dropped from the cache; freed now unless a holder still draws with it.
    table.places.erase(table.order.back().first);
    table.order.pop_back();
  }
  return table.order.front().second.get();
}

size_t FontCache::size() const {
  return table_->order.size();
}

void FontCache::clear() {
  table_->clear();
  ++generation_;
  faceData_->clear();
}

}  // namespace vorel
