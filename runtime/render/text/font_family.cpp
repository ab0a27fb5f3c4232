/*
 * Turns a CSS family list into the location of one face, plus the request later used to find faces
 * for characters that face lacks. browserFontFor drives it: it splits the list, tries the names in
 * order and returns at the first that answers. For each name it asks the loaded files, then the
 * Chinese families through mapFontFamily and fontRequestForFamily, then the generic families, then
 * installed faces of exactly that name. That order decides which font wins. No function here keeps
 * state between calls.
 */
#include "runtime/render/text/font_family.h"

#include <cstring>
#include <strings.h>

#include "runtime/render/text/font_file.h"

namespace vorel {

namespace {

struct FamilyAlias {
  const char* name;
  bool ignoreCase;
  const char* family;
};

// Compared by byte length first, then by content.
const FamilyAlias kAliases[] = {
    {"宋体", false, "Songti SC"},
    {"simsun", true, "Songti SC"},
    {"\\5b8b\\4f53", true, "Songti SC"},
    {"黑体", false, "PingFang SC"},
    {"微软雅黑", false, "PingFang SC"},
    {"ms mingliu", true, "Songti TC"},
    {"微軟新細明體", false, "Songti TC"},
    {"微軟正黑體", false, "PingFang TC"},
    {"microsoft jhenghei", true, "PingFang TC"},
};

struct PlatformFamily {
  const char* family;
  const char* generic;
  const char* lang;
};

// Each family that kAliases maps to needs a row here with a non-empty lang. browserFontFor
// recognises a Chinese family by that lang alone; without it the alias is lost, because its later
// steps look up the name as written.
const PlatformFamily kPlatformFamilies[] = {
    {"Songti SC", "serif", "zh-cn"},
    {"PingFang SC", "sans-serif", "zh-cn"},
    {"Songti TC", "serif", "zh-tw"},
    {"PingFang TC", "sans-serif", "zh-tw"},
};

// A browser's font settings for the generic families (its standard font
// is the serif one), and what fontconfig is asked for when that face is
// not installed ("": the family is passed over).
struct GenericFamily {
  const char* name;
  const char* preferred;
  const char* fontconfigName;
};

const GenericFamily kGenericFamilies[] = {
    {"serif", "Times New Roman", "serif"}, {"sans-serif", "Arial", "sans-serif"},
    {"monospace", "", "monospace"},        {"system-ui", "", "sans-serif"},
    {"cursive", "Comic Sans MS", ""},      {"fantasy", "Impact", ""},
};

const char* kStandardFamily = "Times New Roman";

// Names past this count are ignored, so a list whose first 32 names all miss goes straight to the
// standard font.
constexpr size_t kMostFamiliesTried = 32;

const GenericFamily* genericFamily(const std::string& name) {
  for (const GenericFamily& generic : kGenericFamilies) {
    if (strcasecmp(generic.name, name.c_str()) == 0) return &generic;
  }
  return nullptr;
}

// Writes `used` only on success, so a name that misses leaves the caller's fallback request as it
// was.
FontLocation exactFamilyFont(const std::string& family, bool bold, bool italic, FontRequest* used) {
  FontRequest request;
  request.family = family;
  request.bold = bold;
  request.italic = italic;
  request.exactFamily = true;
  FontLocation location = matchFont(request);
  if (location.valid()) {
    *used = request;
    // The exact match was needed only to choose this face. The stored request has to reach other
    // families, for the characters this one lacks.
    used->exactFamily = false;
  }
  return location;
}

}  // namespace

std::string mapFontFamily(const char* family) {
  if (!family) return "";
  size_t length = std::strlen(family);
  for (const FamilyAlias& alias : kAliases) {
    // Both comparisons below run over the length of `family`, so equal lengths are what stops
    // "sim" from matching "simsun", and memcmp from reading past a shorter alias.
    if (std::strlen(alias.name) != length) continue;
    bool same = alias.ignoreCase ? strncasecmp(alias.name, family, length) == 0
                                 : std::memcmp(alias.name, family, length) == 0;
    if (same) return alias.family;
  }
  return family;
}

FontRequest fontRequestForFamily(const std::string& family, bool bold, bool italic) {
  FontRequest request;
  request.bold = bold;
  request.italic = italic;
  for (const PlatformFamily& platform : kPlatformFamilies) {
    if (strcasecmp(platform.family, family.c_str()) == 0) {
      request.family = platform.generic;
      request.lang = platform.lang;
      return request;
    }
  }
  request.family = family;
  return request;
}

std::vector<std::string> cssFamilyList(std::string_view text) {
  std::vector<std::string> families;
  size_t at = 0;
  // The last part ends at text.size(), which moves `at` one past it and ends the loop. A trailing
  // comma gives one more, empty part, which is dropped below.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = text.substr(at, comma - at);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    // The size test matters for a lone quote mark: it is its own front and back, and size() - 2
    // would wrap around.
    if (part.size() >= 2 && (part.front() == '"' || part.front() == '\'') && part.back() == part.front()) {
      part = part.substr(1, part.size() - 2);
    }
    if (!part.empty()) families.emplace_back(part);
    at = comma + 1;
  }
  return families;
}

FontLocation browserFontFor(const FontFiles* loaded, const std::string& families, bool bold,
                            FontRequest* fallbackRequest, bool italic) {
  std::vector<std::string> names = cssFamilyList(families);
  // Each name costs a font look-up: a page's endless list is read as far
  // as any real one goes.
  if (names.size() > kMostFamiliesTried) names.resize(kMostFamiliesTried);
  for (const std::string& name : names) {
    // Asked with the name as written, before any mapping, so a loaded font registered as "SimSun"
    // wins over the alias to Songti SC.
    FontLocation location = loaded ? loaded->registeredFontFor(name, bold, italic) : FontLocation();
    if (location.valid()) {
      fallbackRequest->family = "sans-serif";
      fallbackRequest->bold = bold;
      fallbackRequest->italic = italic;
      return location;
    }
    FontRequest platform = fontRequestForFamily(mapFontFamily(name.c_str()), bold, italic);
    // Returns whatever matchFont gives, without trying later names. With no such font loaded,
    // "SimSun, Arial" maps to Songti SC, becomes a serif request for zh-cn and ends here; Arial is
    // not reached.
    if (!platform.lang.empty()) {
      *fallbackRequest = platform;
      return matchFont(platform);
    }
    if (const GenericFamily* generic = genericFamily(name)) {
      if (*generic->preferred) {
        location = exactFamilyFont(generic->preferred, bold, italic, fallbackRequest);
        if (location.valid()) return location;
      }
      // "sans-serif" without Arial installed asks fontconfig for its own sans-serif and ends the
      // search. "cursive" without Comic Sans MS has no such name, so the next family in the list
      // gets its turn.
      if (*generic->fontconfigName) {
        FontRequest request;
        request.family = generic->fontconfigName;
        request.bold = bold;
        request.italic = italic;
        *fallbackRequest = request;
        return matchFont(request);
      }
      continue;
    }
    location = exactFamilyFont(name, bold, italic, fallbackRequest);
    if (location.valid()) return location;
  }
  FontLocation location = exactFamilyFont(kStandardFamily, bold, italic, fallbackRequest);
  if (location.valid()) return location;
  FontRequest request;
  request.family = "sans-serif";
  request.bold = bold;
  request.italic = italic;
  *fallbackRequest = request;
  return matchFont(request);
}

}  // namespace vorel
