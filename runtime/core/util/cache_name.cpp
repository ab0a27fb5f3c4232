#include "runtime/core/util/cache_name.h"

#include <cstring>

#include "runtime/core/util/md5.h"

namespace vorel {
namespace {

enum EscapeMode { kPlainPart = 1, kPathPart = 2 };

// Characters that no file name on any system the folder may travel to can
// hold.
bool alwaysEscaped(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
         c == '\\' || c == '|';
}

// How a byte is escaped: the preload folder's form keeps only its low four
// bits ("#0" + one hex digit; folders prepared before must keep matching,
// even though different bytes share an escape), the entry form the whole
// byte ("#x" + two hex digits, and '#' itself is escaped).
enum class EscapeForm { kLowBits, kWholeByte };

// Appends one part.
void escapeCacheNamePart(std::string& out, const char* part, EscapeMode mode, EscapeForm form) {
  static const char kHex[] = "0123456789ABCDEF";
  bool afterSlash = true;
  size_t length = strlen(part);
  const bool wholeByte = form == EscapeForm::kWholeByte;
  auto escape = [&](unsigned char c) {
    out += '#';
    if (wholeByte) {
      out += 'x';
      out += kHex[c >> 4];
    } else {
      out += '0';
    }
    out += kHex[c & 15];
    afterSlash = false;
  };
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    bool last = i + 1 == length;
    if (alwaysEscaped(c) || (wholeByte && c == '#')) {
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

// The full name of a URL in one escape form; withoutQuery (when given)
// gets the name before the query.
std::string nameInForm(const Url& url, EscapeForm form, std::string* withoutQuery) {
  std::string name;
  name.reserve(2 * url.textLength());
  escapeCacheNamePart(name, url.scheme(), kPlainPart, form);
  name += '/';
  escapeCacheNamePart(name, url.host() ? url.host() : "", kPlainPart, form);
  name += '/';
  if (url.path() && *url.path()) escapeCacheNamePart(name, url.path(), kPathPart, form);
  if (endsWithSlash(name)) name += "#index";
  if (withoutQuery) *withoutQuery = name;

  if (const char* query = url.query()) {
    name += "#/";
    size_t queryLength = strlen(query);
    if (queryLength < 32) {
      escapeCacheNamePart(name, query, kPlainPart, form);
    } else {
      name += md5HexString(std::string_view(query, queryLength));
    }
    if (endsWithSlash(name)) name += "#null";
  }
  return name;
}

}  // namespace

CacheName cacheNameForUrl(const Url& url) {
  CacheName result;
  if (!url.hasScheme()) return result;
  result.name = nameInForm(url, EscapeForm::kLowBits, &result.nameWithoutQuery);
  result.entryName = nameInForm(url, EscapeForm::kWholeByte, nullptr);
  return result;
}

std::string cacheDirForUrl(const CacheName& name) {
  size_t slash = name.nameWithoutQuery.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return name.nameWithoutQuery.substr(0, slash + 1);
}

}  // namespace vorel
