/*
 * Finds font files through fontconfig and holds the one FreeType library the process shares.
 * makePattern turns a request into a search pattern, which matchFont resolves to a single best
 * face and FallbackList to a sorted list searched per character. locationOf then reduces the
 * chosen pattern to a path, face index and synthetic bold flag. If fontconfig cannot start,
 * lookups give empty results.
 */
#include "rt2/render/text/font_library.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include "rt2/core/log.h"

namespace vorel {

namespace {

struct FreeTypeHolder {
  FT_Library library = nullptr;
  FreeTypeHolder() {
    if (FT_Init_FreeType(&library) != 0) {
      logMessage(LOG_ERROR, "FreeType could not be initialised");
      // A null library makes the destructor skip its release, and freeTypeLibrary passes the null
      // on to its callers.
      library = nullptr;
    }
  }
  ~FreeTypeHolder() {
    if (library) FT_Done_FreeType(library);
  }
};

bool fontconfigReady() {
  // The static initialiser runs once, so a failed start is remembered and not retried, while the
  // error below is logged on every call.
  static const bool ready = [] {
    if (FcInit() != FcTrue) return false;
    // Frees the configuration fontconfig keeps for the process.
    std::atexit(FcFini);
    return true;
  }();
  if (!ready) logMessage(LOG_ERROR, "fontconfig could not be initialised");
  return ready;
}

FcPattern* makePattern(const FontRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (!request.family.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  }
  if (!request.lang.empty()) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(request.lang.c_str()));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // The pattern holds its own copy of the set, so this one must be freed here.
    FcLangSetDestroy(langs);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Matching and sorting expect the configuration's rules first, then defaults for whatever is
  // still unset; both must precede FcFontMatch or FcFontSort.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

FontLocation locationOf(FcPattern* font, bool bold) {
  FontLocation location;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return location;
  // The string belongs to the pattern, so the path is copied before the caller destroys it.
  location.path = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) location.index = index;
  // A matched pattern reports the requested weight and sets "embolden"
  // when the face itself is lighter; a sorted list reports the face's own.
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
    location.syntheticBold = bold && embolden == FcTrue;
  } else {
    // Stays regular when the pattern has no weight. With bold requested, a regular face (80) is
    // below demibold (180) and gets synthetic bold; a bold face (200) does not.
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    location.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  }
  return location;
}

}  // namespace

FT_Library freeTypeLibrary() {
  // Built on the first call and released at process exit.
  static FreeTypeHolder holder;
  return holder.library;
}

FontLocation matchFont(const FontRequest& request) {
  FontLocation location;
  if (!fontconfigReady()) return location;
  FcPattern* pattern = makePattern(request);
  if (!pattern) return location;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    location = locationOf(match, request.bold);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return location;
}

FallbackList::FallbackList(const FontRequest& request) : bold_(request.bold) {
  if (!fontconfigReady()) return;
  FcPattern* pattern = makePattern(request);
  if (!pattern) return;
  FcResult result = FcResultNoMatch;
  // Untrimmed: a face that adds no new coverage to the ones before it may
  // still be the better shape for a character; we walk in order anyway.
  fontSet_ = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
}

FallbackList::~FallbackList() {
  if (fontSet_) FcFontSetDestroy(static_cast<FcFontSet*>(fontSet_));
}

// Walks the list in fontconfig's order of preference and returns the first scalable face that
// covers the character and has a file; an empty location means none does.
FontLocation FallbackList::faceFor(uint32_t codepoint) const {
  auto* set = static_cast<FcFontSet*>(fontSet_);
  if (!set) return {};
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!FcCharSetHasChar(chars, codepoint)) continue;
    // Preset to true so that a face that does not state this property is kept.
    FcBool scalable = FcTrue;
    FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
    if (!scalable) continue;
    FontLocation location = locationOf(set->fonts[i], bold_);
    if (location.valid()) return location;
  }
  return {};
}

std::string familyNameOfFile(const std::string& path, int index) {
  if (!fontconfigReady()) return "";
  int count = 0;
  // Reads the font file itself, so a font that is not installed also yields its name; index picks
  // the face within a collection.
  FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), index, nullptr, &count);
  if (!pattern) return "";
  std::string family;
  FcChar8* name = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    family = reinterpret_cast<const char*>(name);
  }
  FcPatternDestroy(pattern);
  return family;
}

}  // namespace vorel
