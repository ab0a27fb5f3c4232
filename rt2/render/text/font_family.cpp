/*
 * Translates font names in two steps that meet at four Chinese family names: mapFontFamily turns
 * an alias into one of them, and fontRequestForFamily turns that into a generic family plus a
 * language. The family strings of the two tables must therefore stay in agreement, or a mapped
 * name would be requested literally.
 */
#include "rt2/render/text/font_family.h"

#include <cstring>
#include <strings.h>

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

const PlatformFamily kPlatformFamilies[] = {
    {"Songti SC", "serif", "zh-cn"},
    {"PingFang SC", "sans-serif", "zh-cn"},
    {"Songti TC", "serif", "zh-tw"},
    {"PingFang TC", "sans-serif", "zh-tw"},
};

}  // namespace

std::string mapFontFamily(const char* family) {
  if (!family) return "";
  size_t length = std::strlen(family);
  for (const FamilyAlias& alias : kAliases) {
    // Equal lengths rule out prefix matches and keep memcmp inside both strings: "simsunb" has
    // seven bytes, so the six-byte "simsun" is skipped.
    if (std::strlen(alias.name) != length) continue;
    bool same = alias.ignoreCase ? strncasecmp(alias.name, family, length) == 0
                                 : std::memcmp(alias.name, family, length) == 0;
    if (same) return alias.family;
  }
  return family;
}

FontRequest fontRequestForFamily(const std::string& family, bool bold) {
  FontRequest request;
  request.bold = bold;
  for (const PlatformFamily& platform : kPlatformFamilies) {
    // Case is ignored, so "songti sc" also becomes serif with zh-cn.
    if (strcasecmp(platform.family, family.c_str()) == 0) {
      request.family = platform.generic;
      request.lang = platform.lang;
      return request;
    }
  }
  request.family = family;
  return request;
}

}  // namespace vorel
