#include "runtime/render/text/font_library.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// What the process's font libraries hold: set up once, closed at exit
// unless a face or font set is still open.
FT_Library gFreeType = nullptr;
bool gFontconfigUp = false;
bool gFontconfigShared = false;
size_t gOpenFaces = 0;
size_t gOpenFontSets = 0;

// At exit: fontconfig's configuration, then FreeType, each only when
// nothing of it is in use any more.
void shutdownFontLibraries() {
  if (gFontconfigUp && !gFontconfigShared && gOpenFontSets == 0) FcFini();
  gFontconfigUp = false;
  if (gFreeType && gOpenFaces == 0) FT_Done_FreeType(gFreeType);
  gFreeType = nullptr;
}

void registerShutdownOnce() {
  static const bool registered = (std::atexit(shutdownFontLibraries), true);
  (void)registered;
}

bool fontconfigReady() {
  static const bool ready = [] {
    registerShutdownOnce();
    gFontconfigUp = FcInit() == FcTrue;
    if (!gFontconfigUp) logMessage(LOG_ERROR, "fontconfig could not be initialised");
    return gFontconfigUp;
  }();
  return ready && gFontconfigUp;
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
    FcLangSetDestroy(langs);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

FontLocation locationOf(FcPattern* font, bool bold) {
  FontLocation location;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return location;
  location.path = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) location.index = index;
  // A matched pattern reports the requested weight and sets "embolden"
  // when the face itself is lighter; a sorted list reports the face's own.
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
    location.syntheticBold = bold && embolden == FcTrue;
  } else {
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    location.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  }
  return location;
}

// Whether the matched face is of one of the families the request names
// firmly: the family asked for and what the configuration binds to it
// strongly (not its weak defaults, which any name falls back on).
bool isOfFirmFamily(FcPattern* request, FcPattern* match) {
  FcPatternIter iter;
  if (!FcPatternFindIter(request, &iter, FC_FAMILY)) return false;
  int count = FcPatternIterValueCount(request, &iter);
  for (int i = 0; i < count; ++i) {
    FcValue wanted;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternIterGetValue(request, &iter, i, &wanted, &binding) != FcResultMatch) continue;
    if (wanted.type != FcTypeString || binding == FcValueBindingWeak) continue;
    FcChar8* family = nullptr;
    for (int j = 0; FcPatternGetString(match, FC_FAMILY, j, &family) == FcResultMatch; ++j) {
      if (FcStrCmpIgnoreCase(family, wanted.u.s) == 0) return true;
    }
  }
  return false;
}

}  // namespace

void shareFontconfigWithOthers() { gFontconfigShared = true; }

FT_Library freeTypeLibrary() {
  static const bool made = [] {
    registerShutdownOnce();
    if (FT_Init_FreeType(&gFreeType) != 0) {
      logMessage(LOG_ERROR, "FreeType could not be initialised");
      gFreeType = nullptr;
    }
    return true;
  }();
  (void)made;
  return gFreeType;
}

FT_Face openFreeTypeFace(const std::string& path, int index) {
  FT_Library library = freeTypeLibrary();
  FT_Face face = nullptr;
  if (!library || FT_New_Face(library, path.c_str(), index, &face) != 0 || !face) return nullptr;
  ++gOpenFaces;
  return face;
}

void closeFreeTypeFace(FT_Face face) {
  if (!face) return;
  FT_Done_Face(face);
  --gOpenFaces;
}

FontLocation matchFont(const FontRequest& request) {
  FontLocation location;
  if (!fontconfigReady()) return location;
  FcPattern* pattern = makePattern(request);
  if (!pattern) return location;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    if (!request.exactFamily || isOfFirmFamily(pattern, match)) location = locationOf(match, request.bold);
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
  if (fontSet_) ++gOpenFontSets;
}

FallbackList::~FallbackList() {
  if (!fontSet_) return;
  FcFontSetDestroy(static_cast<FcFontSet*>(fontSet_));
  --gOpenFontSets;
}

FontLocation FallbackList::faceFor(uint32_t codepoint, bool colourOnly) const {
  auto* set = static_cast<FcFontSet*>(fontSet_);
  if (!set) return {};
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!FcCharSetHasChar(chars, codepoint)) continue;
    FcBool colour = FcFalse;
    if (colourOnly && (FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &colour) != FcResultMatch || !colour)) continue;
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
