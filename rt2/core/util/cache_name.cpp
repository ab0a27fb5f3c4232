#include "rt2/core/util/cache_name.h"

#include <cstring>

#include "rt2/core/util/md5.h"

namespace vorel {
namespace {

enum EscapeMode { kPlainPart = 1, kPathPart = 2 };

// Characters that no file name on any system the folder may travel to can
// hold.
bool alwaysEscaped(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
         c == '\\' || c == '|';
}

// Appends one part. The escape keeps only the byte's low four bits
// ("#0" + hex digit): names made before must keep matching, so the form
// stays as it is even though different bytes share an escape.
void escapeCacheNamePart(std::string& out, const char* part, EscapeMode mode) {
  static const char kHex[] = "0123456789ABCDEF";
  bool afterSlash = true;
  size_t length = strlen(part);
  auto escape = [&](unsigned char c) {
    out += '#';
    out += '0';
    out += kHex[c & 15];
    afterSlash = false;
  };
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    bool last = i + 1 == length;
    if (alwaysEscaped(c)) {
      escape(c);
    } else if (c == '/') {
      if (mode == kPlainPart) {
        escape(c);
      } else if (afterSlash) {
        out += "#/";  // an empty segment
        afterSlash = true;
      } else {
        out += '/';
        afterSlash = true;
      }
    } else if (c == ' ' || c == '.') {
      // No segment may start or end with a dot or a space.
      bool beforeSlash = mode == kPathPart && !last && part[i + 1] == '/';
      if (afterSlash || last || beforeSlash) {
        escape(c);
      } else {
        out += static_cast<char>(c);
        afterSlash = false;
      }
    } else {
      out += static_cast<char>(c);
      afterSlash = false;
    }
  }
}

bool endsWithSlash(const std::string& s) { return !s.empty() && s.back() == '/'; }

}  // namespace

CacheName cacheNameForUrl(const Url& url) {
  CacheName result;
  if (!url.hasScheme()) return result;
  std::string& name = result.name;
  name.reserve(2 * url.textLength());
  escapeCacheNamePart(name, url.scheme(), kPlainPart);
  name += '/';
  escapeCacheNamePart(name, url.host() ? url.host() : "", kPlainPart);
  name += '/';
  if (url.path() && *url.path()) escapeCacheNamePart(name, url.path(), kPathPart);
  if (endsWithSlash(name)) name += "#index";
  result.nameWithoutQuery = name;

  if (const char* query = url.query()) {
    name += "#/";
    size_t queryLength = strlen(query);
    if (queryLength < 32) {
      escapeCacheNamePart(name, query, kPlainPart);
    } else {
      name += md5HexString(std::string_view(query, queryLength));
    }
    if (endsWithSlash(name)) name += "#null";
  }
  return result;
}

std::string cacheDirForUrl(const CacheName& name) {
  size_t slash = name.nameWithoutQuery.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return name.nameWithoutQuery.substr(0, slash + 1);
}

}  // namespace vorel
