#pragma once
// Fonts at one size: the face a family name or font file resolves to, with
// its metrics, the shaping font and the fallback faces that cover what the
// primary face lacks (Chinese text in a Latin family, for instance).
// Process-wide caches; main thread only. The font cache is bounded: see
// font_hold.h for keeping a font past the next look-up.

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

class FontFace {
 public:
  explicit FontFace(const FontKey& key);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  float size = 0;
  float strokeWidth = 0;
  // Unique to this face for the life of the process, unlike its address:
  // what is kept per face (rasters, widths) is keyed by it.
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
  const SizedFace& faceFor(uint32_t codepoint);
  const SizedFace& primary() const { return primary_; }

 private:
  bool makeSized(const FontLocation& location, SizedFace* out) const;
  void splitEmBox();

  SizedFace primary_;
  FontRequest fallbackRequest_;
  std::unique_ptr<FallbackList> fallbackList_;
  std::deque<SizedFace> fallbacks_;  // a deque: references stay valid as it grows
  std::unordered_map<uint32_t, int> faceForChar_;  // -1 primary, else index into fallbacks_
};

// The cache entry: owns one face. Freed when neither the cache nor any
// FontHold holds it.
struct CachedFont {
  explicit CachedFont(const FontKey& key) : face(key) {}
  FontFace face;
  uint32_t holds = 0;
};

// Fonts the cache keeps. A game uses a handful of families, sizes, styles,
// stroke widths and device scales; a text whose scale or size is tweened
// asks for a new font each frame, and those must not pile up.
constexpr size_t kFontCacheMaxFonts = 256;

// The process-wide cache of fonts by key.
class FontCache {
 public:
  // The entry for a key, made on first use; when that makes the cache
  // exceed its bound, the least recently found entry is dropped. The
  // address is good until the next find or clearFontCaches: hold it with
  // a FontHold to keep it longer.
  static CachedFont* find(const FontKey& key);
  static size_t size();
  // Changes whenever clearFontCaches empties the cache (the faces' files are
  // closed then too): a font held from before must be found again.
  static uint64_t generation();
};

// Frees every cached font and the opened faces, then the shared text
// texture; only when a text texture existed is the font-file cache emptied
// too (so fonts loaded before any text was drawn stay registered). The
// runtime calls this when it stops.
void clearFontCaches();

}  // namespace vorel
