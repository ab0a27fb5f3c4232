#pragma once
// Fonts at one size: the face a family name or font file resolves to, with
// its metrics, the shaping font and the fallback faces that cover what the
// primary face lacks (Chinese text in a Latin family, for instance).
// Each run has its own cache (font_store.h); main thread only. The font
// cache is bounded: see font_hold.h for keeping a font past the next
// look-up.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/render/text/font_file.h"
#include "runtime/render/text/font_hold.h"
#include "runtime/render/text/font_library.h"

struct hb_face_t;
struct hb_font_t;

namespace vorel {

// One opened face file, shared by every size drawn from it. Outlines are
// read unscaled and scaled by the caller.
struct FaceData {
  FontLocation location;
  FT_Face ftFace = nullptr;
  hb_face_t* hbFace = nullptr;
  unsigned unitsPerEm = 1000;
  // A colour emoji face: its glyphs are colour bitmaps of one size (the
  // strike, `strikePixels` per em), scaled to the text's size.
  int colourStrike = -1;
  float strikePixels = 0;
  // The size (26.6 pixels) the FreeType face is set to for hinting; 0 none.
  long hintedSize = 0;
  bool colourBitmaps() const { return colourStrike >= 0; }
  bool hasGlyph(uint32_t codepoint) const;
};

// The opened face files of one font cache by path and index. Held by the
// cache and by each of its fonts, which open fallback faces as text needs
// them, also after the cache let go of them.
class FaceDataTable {
 public:
  FaceDataTable() = default;
  ~FaceDataTable() { clear(); }
  FaceDataTable(const FaceDataTable&) = delete;
  FaceDataTable& operator=(const FaceDataTable&) = delete;
  // The face of the location, opened on first use; null when it is no
  // usable font (logged).
  FaceData* open(const FontLocation& location);
  // Closes every face.
  void clear();

 private:
  std::unordered_map<std::string, std::unique_ptr<FaceData>> faces_;
};

// A face at the size of one FontFace: the shaping font and whether outlines
// get emboldened because the file has no bold cut, or slanted because an
// italic text found no italic face.
struct SizedFace {
  FaceData* data = nullptr;
  hb_font_t* hbFont = nullptr;
  bool syntheticBold = false;
  bool syntheticItalic = false;
  float ascent = 0;   // in pixels (user units for measuring)
  float descent = 0;  // positive below the baseline
};

// HarfBuzz positions are in units of 1/kShapeScale pixel.
constexpr int kShapeScale = 1024;

struct FontKey {
  float size = 0;         // user units for measuring, device pixels for drawing
  float strokeWidth = 0;  // 0 for measuring; the scaled line width for drawing
  std::string family;     // after mapFontFamily
  bool bold = false;
  bool italic = false;
  float numericKey() const;
  bool operator==(const FontKey& other) const;
};

struct FontKeyHash {
  size_t operator()(const FontKey& key) const;
};

class FontCache;

class FontFace {
 public:
  // A face of the cache's faces, its files and installed fonts.
  FontFace(const FontKey& key, FontCache& cache);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  float size = 0;
  float strokeWidth = 0;
  // Unique to this face among its cache's fonts for the cache's life,
  // unlike its address: what is kept per face (rasters, widths) is keyed
  // by it.
  uint64_t serial = 0;
  FontFileRef file;        // set when the face comes from a font file
  std::string familyName;  // the family the installed fonts resolved to; "" for a file
  float lineHeight = 0;
  float ascent = 0;
  float descent = 0;
  // The em box split at the baseline (emAscent + emDescent = size), in the
  // ratio of the face's typographic ascender and descender: where the
  // browser puts textBaseline "top" and "middle".
  float emAscent = 0;
  float emDescent = 0;
  bool bold = false;
  bool italic = false;

  bool valid() const { return primary_.data != nullptr; }
  // The face that draws a character: the primary one when it has the glyph,
  // else the first fallback that has, else the primary one (its .notdef).
  // `asPicture` (emoji asked for as pictures) looks for a colour face
  // first, the primary one too, and otherwise answers as for text.
  const SizedFace& faceFor(uint32_t codepoint, bool asPicture = false);
  const SizedFace& primary() const { return primary_; }

 private:
  bool makeSized(const FontLocation& location, SizedFace* out) const;
  void splitEmBox();

  std::shared_ptr<FaceDataTable> faceData_;
  SizedFace primary_;
  FontRequest fallbackRequest_;
  std::unique_ptr<FallbackList> fallbackList_;
  std::deque<SizedFace> fallbacks_;  // a deque: references stay valid as it grows
  std::unordered_map<uint32_t, int> faceForChar_;  // -1 primary, -2 as text, else index into fallbacks_
};

// The cache entry: owns one face. Freed when neither the cache nor any
// FontHold holds it.
struct CachedFont {
  CachedFont(const FontKey& key, FontCache& cache) : face(key, cache) {}
  FontFace face;
  uint32_t holds = 0;
};

// Fonts the cache keeps. A game uses a handful of families, sizes, styles,
// stroke widths and device scales; a text whose scale or size is tweened
// asks for a new font each frame, and those must not pile up.
constexpr size_t kFontCacheMaxFonts = 256;

// One run's fonts by key, with the faces they opened; the font files
// scripts loaded come from `files`, which must outlive the cache.
class FontCache {
 public:
  explicit FontCache(FontFiles& files);
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The entry for a key, made on first use; when that makes the cache
  // exceed its bound, the least recently found entry is dropped. The
  // address is good until the next find or clear: hold it with a FontHold
  // to keep it longer.
  CachedFont* find(const FontKey& key);
  size_t size() const;
  // Changes whenever clear empties the cache (the faces' files are closed
  // then too): a font held from before must be found again.
  uint64_t generation() const { return generation_; }
  // Frees every cached font and closes the opened faces.
  void clear();

  FontFiles& files() const { return files_; }
  const std::shared_ptr<FaceDataTable>& faceData() const { return faceData_; }
  uint64_t nextSerial() { return ++lastSerial_; }

 private:
  struct Table;
  FontFiles& files_;
  std::shared_ptr<FaceDataTable> faceData_ = std::make_shared<FaceDataTable>();
  std::unique_ptr<Table> table_;
  uint64_t generation_ = 0;
  uint64_t lastSerial_ = 0;
};

}  // namespace vorel
