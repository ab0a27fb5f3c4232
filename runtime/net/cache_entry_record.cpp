/*
 * Converts a cache record to and from the text of its side file, and decides whether a stored
 * reply may answer a request. recordAnswers() builds the Vary list anew from the stored server
 * headers and the present request, then compares it with the list in the record. Both lists must
 * therefore come from varyOfRequest(), with the same order, lower case and joining of values. The
 * functions share no state.
 */
#include "runtime/net/cache_entry_record.h"

#include <strings.h>
#include <sys/stat.h>

#include "platform/foundation/percent_escape.h"
#include "runtime/core/util/file_util.h"

namespace vorel {

namespace {

// parseCacheEntry() refuses a text that begins otherwise, so changing this line turns the side
// files already on disk into misses.
constexpr std::string_view kFirstLine = "vorel cache entry 2\r\n";
constexpr std::string_view kEndOfOwnPart = "\r\n\r\n";

// '%', '=', controls, blanks and DEL are escaped ("%XX"): the value
// survives the line's trimming and cannot end it.
bool keptInRecord(unsigned char c) { return c > 0x20 && c != 0x7F && c != '%' && c != '='; }

std::string escapeValue(std::string_view value) { return percentEscape(value, keptInRecord); }

// Digits only, without sign or blanks. Nineteen of them reach at most 9999999999999999999, which
// still fits 64 bits, so the sum cannot overflow.
std::optional<uint64_t> parseCount(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The request's value of one header: its lines joined with ", ".
std::optional<std::string> requestValue(const std::vector<std::string>& lines, std::string_view name) {
  // Stays empty when no line has the name, which differs from a header sent with an empty value.
  // "Accept: a" and "accept: b" give "a, b".
  std::optional<std::string> value;
  for (const std::string& line : lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view lineName = trimmed(std::string_view(line).substr(0, colon));
    if (lineName.size() != name.size() || strncasecmp(lineName.data(), name.data(), name.size()) != 0) continue;
    std::string_view lineValue = trimmed(std::string_view(line).substr(colon + 1));
    if (value) {
      *value += ", ";
      *value += lineValue;
    } else {
      value = std::string(lineValue);
    }
  }
  return value;
}

}  // namespace

std::string serializeCacheEntry(const CacheEntryRecord& record) {
  std::string text(kFirstLine);
  const std::string saved = std::to_string(record.savedAt);
  text += "URL: " + escapeValue(record.url) + "\r\n";
  text += "Length: " + std::to_string(record.length) + "\r\n";
  text += "Vorel-Response-Time: " + saved + "\r\n";
  text += "Vorel-Save-Time: " + saved + "\r\n";
  for (const auto& [name, value] : record.varied) {
    if (value) {
      // An '=' inside the name or the value is escaped, so the first '=' of the line is the one
      // that divides them.
      text += "Vary-Sent: " + escapeValue(name) + "=" + escapeValue(*value) + "\r\n";
    } else {
      text += "Vary-Absent: " + escapeValue(name) + "\r\n";
    }
  }
  text += "\r\n";
  text += record.server.serialize();
  return text;
}

bool parseCacheEntry(std::string_view text, CacheEntryRecord* record) {
  if (!text.starts_with(kFirstLine)) return false;
  // Values have their line ends escaped, so the first blank line closes the cache's own part,
  // whatever the server's headers hold.
  const size_t end = text.find(kEndOfOwnPart);
  if (end == std::string_view::npos) return false;
  HttpResponseHeader own;
  // The 2 keeps the line end of the last own field. With no fields at all the match starts inside
  // the first line's end and the length comes out as 0.
  own.parse(text.substr(kFirstLine.size(), end + 2 - kFirstLine.size()));
  std::optional<uint64_t> length = parseCount(own.get("Length"));
  std::optional<int64_t> saved = own.getSaveTime();
  std::string url = own.get("URL");
  if (!length || !saved || url.empty()) return false;
  // Filled apart from the caller's record, which stays untouched when a later line is refused.
  CacheEntryRecord parsed;
  parsed.url = percentUnescape(url);
  parsed.length = *length;
  parsed.savedAt = *saved;
  for (const auto& [name, value] : own.entries()) {
    if (strcasecmp(name.c_str(), "Vary-Sent") == 0) {
      size_t equals = value.find('=');
      if (equals == std::string::npos) return false;
      parsed.varied.emplace_back(percentUnescape(value.substr(0, equals)), percentUnescape(value.substr(equals + 1)));
    } else if (strcasecmp(name.c_str(), "Vary-Absent") == 0) {
      parsed.varied.emplace_back(percentUnescape(value), std::nullopt);
    }
  }
  parsed.server.parse(text.substr(end + kEndOfOwnPart.size()));
  *record = std::move(parsed);
  return true;
}

bool readCacheEntry(const std::string& dataFile, CacheEntryRecord* record) {
  ByteBuffer text = readWholeFile(DiskCache::headerPathFor(dataFile));
  // A missing side file and an empty one are treated alike: there is no record.
  if (text.empty()) return false;
  return parseCacheEntry(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), record);
}

// On false the list may hold the names met before the "*", so it is of use only after true.
bool varyOfRequest(const HttpResponseHeader& server, const std::vector<std::string>& requestHeaders,
                   std::vector<std::pair<std::string, std::optional<std::string>>>* varied) {
  varied->clear();
  for (const auto& [headerName, value] : server.entries()) {
    if (strcasecmp(headerName.c_str(), "Vary") != 0) continue;
    std::string_view rest(value);
    while (true) {
      size_t comma = rest.find(',');
      // Without a comma substr() takes the whole rest, and the loop ends after this name. "Accept,
      // ,Origin" gives "accept" and "origin"; the empty piece is skipped.
      std::string name = lowerAscii(trimmed(rest.substr(0, comma)));
      if (name == "*") return false;
      if (!name.empty()) {
        varied->emplace_back(name, requestValue(requestHeaders, name));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

bool recordAnswers(const CacheEntryRecord& record, const std::string& dataFile, const std::string& url,
                   const std::vector<std::string>& requestHeaders) {
  if (record.url != url) return false;
  struct stat st;
  // A data file cut short or replaced by one of another size no longer fits its record and is not
  // used.
  if (stat(dataFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != record.length) {
    return false;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> sent;
  if (!varyOfRequest(record.server, requestHeaders, &sent)) return false;
  // Compares pair by pair in order. A header that was absent then and is sent empty now does not
  // match.
  return sent == record.varied;
}

bool replyMayBeStored(const HttpResponseHeader& server) {
  if (server.getCacheControl().flags & CacheControl::kNoStore) return false;
  std::vector<std::pair<std::string, std::optional<std::string>>> varied;
  // No request is needed here: only the verdict on "*" counts, and the list is thrown away.
  return varyOfRequest(server, {}, &varied);
}

}  // namespace vorel
