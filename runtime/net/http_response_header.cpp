// The response-header list kept in the cache's side files.

#include <curl/curl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "runtime/net/disk_cache.h"

namespace vorel {

namespace {

// Takes in '\r' and '\n' besides space and tab, so a stray line end around a name or value is
// trimmed off with the spaces.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, valid only as long as that text lives; callers that
// keep it copy it into a string first.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Sizes are compared first because the views need not end in a NUL: strncasecmp then reads at most
// a.size() characters of either one.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Only the bytes A to Z change, whatever the locale, so other bytes of a value (UTF-8, say) pass
// through as they are.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// HTTP dates are UTC; one written without a zone counts as UTC too, as the
// browser reads it (curl_getdate does the same).
std::optional<int64_t> parseHttpDate(const std::string& value) {
  if (value.empty()) return std::nullopt;
  const time_t time = curl_getdate(value.c_str(), nullptr);
  // curl_getdate answers -1 for text it cannot read; an unreadable date is thereby treated like an
  // absent one.
  if (time == -1) return std::nullopt;
  return static_cast<int64_t>(time);
}

// Side files come from disk and may have been altered: a stored time counts
// only as a plain decimal number of seconds between 1970 and the year 9999,
// so the freshness sums made with it cannot overflow.
constexpr int64_t kLatestStoredTime = 253402300799;  // 9999-12-31 23:59:59 UTC

// Signs, spaces and fractions all fail the digit test: "1700000000" is taken, "-5" and "12.5" give
// nothing.
std::optional<int64_t> parseSeconds(const std::string& value) {
  if (value.empty() || value.size() > 19) return std::nullopt;
  int64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    // Checked after each digit, not once at the end: seconds is at most kLatestStoredTime before
    // the next multiplication by ten, which therefore stays far inside int64_t. "253402300800" is
    // refused at its last digit.
    if (seconds > kLatestStoredTime) return std::nullopt;
  }
  return seconds;
}

}  // namespace

void HttpResponseHeader::parse(std::string_view text) {
  entries_.clear();
  size_t start = 0;
  while (true) {
    size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) break;  // text after the last "\r" is ignored
    // An empty line, such as the one that ends a header block, has its "\r" right at start and
    // adds nothing.
    if (cr > start) addLine(text.substr(start, cr - start));
    start = cr + 2;  // skip the "\n" after it
    // When the text ends in a bare "\r", start lands one past the end: "A: 1\r" has 5 characters
    // and gives start 6.
    if (start > text.size()) break;
  }
}

void HttpResponseHeader::addLine(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  entries_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
}

size_t HttpResponseHeader::find(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (equalsNoCase(entries_[i].first, name)) return i;
  }
  return entries_.size();
}

std::string HttpResponseHeader::get(std::string_view name, bool lowerCase) const {
  size_t at = find(name);
  if (at == entries_.size()) return std::string();
  return lowerCase ? lowerAscii(entries_[at].second) : entries_[at].second;
}

// Other entries of the same name stay untouched. After a removal the next one of that name, if
// there is one, becomes the first match that find() and get() see.
void HttpResponseHeader::set(std::string_view name, std::optional<std::string_view> value) {
  size_t at = find(name);
  if (value) {
    if (at == entries_.size()) {
      entries_.emplace_back(std::string(name), std::string(*value));
    } else {
      entries_[at].second = std::string(*value);
    }
  } else if (at != entries_.size()) {
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(at));
  }
}

// Existing names keep their place and spelling and take the new value; unknown names go to the
// end. When the other list repeats a name, its later value overwrites the earlier one, since both
// reach the same first match.
void HttpResponseHeader::merge(const HttpResponseHeader& other) {
  for (const Entry& entry : other.entries_) set(entry.first, std::string_view(entry.second));
}

// Writes the form parse() reads: a list that came from parse() gives the same pairs when its text
// is parsed again.
std::string HttpResponseHeader::serialize() const {
  std::string text;
  for (const Entry& entry : entries_) {
    text += entry.first;
    text += ": ";
    text += entry.second;
    text += "\r\n";
  }
  return text;
}

std::string HttpResponseHeader::toJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // A header sent twice is one header to a reader of the list (a JSON
  // object keeps one member per name): "one, two", as browsers combine them.
  std::vector<Entry> combined;
  // Combining happens in a copy, so entries_ keeps its repeats. "Vary: a" followed by "vary: b"
  // comes out as {"Vary":"a, b"}.
  for (const Entry& entry : entries_) {
    auto same = std::find_if(combined.begin(), combined.end(),
                             [&](const Entry& kept) { return equalsNoCase(kept.first, entry.first); });
    if (same == combined.end()) {
      combined.push_back(entry);
    } else {
      same->second += ", ";
      same->second += entry.second;
    }
  }
  writer.StartObject();
  for (const Entry& entry : combined) {
    writer.Key(entry.first.data(), static_cast<rapidjson::SizeType>(entry.first.size()));
    writer.String(entry.second.data(), static_cast<rapidjson::SizeType>(entry.second.size()));
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string HttpResponseHeader::getLocation() const { return get("Location"); }

// An absent header arrives as an empty string from get(), which both parsers turn into no value;
// callers cannot tell it from an unreadable one.
std::optional<int64_t> HttpResponseHeader::getDate() const { return parseHttpDate(get("Date")); }
std::optional<int64_t> HttpResponseHeader::getExpires() const { return parseHttpDate(get("Expires")); }
std::optional<int64_t> HttpResponseHeader::getLastModified() const { return parseHttpDate(get("Last-Modified")); }
std::optional<int64_t> HttpResponseHeader::getResponseTime() const { return parseSeconds(get("Vorel-Response-Time")); }
std::optional<int64_t> HttpResponseHeader::getSaveTime() const { return parseSeconds(get("Vorel-Save-Time")); }

CacheControl HttpResponseHeader::getCacheControl(bool* hasDirectives) const {
  CacheControl control;
  bool directives = false;
  std::string value = get("cache-control", true);
  if (!value.empty()) {
    directives = true;
    // The views below all point into value, which has to stay alive and unchanged until the loop
    // ends.
    std::string_view rest(value);
    while (true) {
      size_t comma = rest.find(',');
      // With no comma left, comma is npos and substr takes the whole rest; the loop then ends
      // after this directive. "no-cache, max-age=60" takes two rounds.
      std::string_view directive = trim(rest.substr(0, comma));
      size_t equals = directive.find('=');
      std::string_view name = trim(directive.substr(0, equals));
      if (equalsNoCase(name, "max-age")) {
        // A bare "max-age" sets no flag, so it is not mistaken for a lifetime of 0.
        if (equals != std::string_view::npos) {
          control.flags |= CacheControl::kMaxAge;
          std::string number(directive.substr(equals + 1));
          // strtoll needs a terminated string, hence the copy. It skips leading blanks, gives 0
          // when no digits follow, and stops at the limits of long long on overflow, so the clamp
          // below also covers huge numbers: 4294967296 becomes 2147483647.
          long long age = strtoll(number.c_str(), nullptr, 10);
          if (age < 0) age = 0;
          if (age > INT32_MAX) age = INT32_MAX;
          control.maxAge = static_cast<int32_t>(age);
        }
      } else if (equalsNoCase(name, "must-revalidate")) {
        control.flags |= CacheControl::kMustRevalidate;
      } else if (equalsNoCase(name, "no-cache")) {
        control.flags |= CacheControl::kNoCache;
      } else if (equalsNoCase(name, "no-store")) {
        control.flags |= CacheControl::kNoStore;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    std::string pragma = get("pragma");
    if (!pragma.empty()) {
      directives = true;
      if (equalsNoCase(pragma, "no-cache")) control.flags |= CacheControl::kPragmaNoCache;
    }
  }
  if (hasDirectives) *hasDirectives = directives;
  return control;
}

// Walks the parameters after the media type: "text/html; Charset=utf-8" gives "utf-8". The first
// charset parameter ends the search.
std::string HttpResponseHeader::getCharset() const {
  std::string contentType = get("content-type");
  size_t semicolon = contentType.find(';');
  if (semicolon == std::string::npos) return std::string();
  std::string_view rest = std::string_view(contentType).substr(semicolon + 1);
  while (true) {
    size_t next = rest.find(';');
    std::string_view parameter = rest.substr(0, next);
    size_t equals = parameter.find('=');
    // A parameter without '=' is passed over, and the name is trimmed before comparing because a
    // space usually follows the semicolon.
    if (equals != std::string_view::npos && equalsNoCase(trim(parameter.substr(0, equals)), "charset")) {
      return std::string(trim(parameter.substr(equals + 1)));
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return std::string();
}

}  // namespace vorel
