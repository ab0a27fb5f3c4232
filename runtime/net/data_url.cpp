/*
 * Splits a data: URL at its first comma into a media type and the decoded bytes.
 */
#include "runtime/net/data_url.h"

#include <strings.h>

#include "platform/foundation/percent_escape.h"
#include "runtime/core/util/text_codec.h"

namespace vorel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmedOfSpaces(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool isDataUrl(std::string_view url) { return url.size() >= 5 && strncasecmp(url.data(), "data:", 5) == 0; }

std::optional<DataUrl> readDataUrl(std::string_view url) {
  if (!isDataUrl(url)) return std::nullopt;
  url.remove_prefix(5);
  // The fragment is cut before anything is unescaped, so an escaped '#' stays in the data:
  // "data:,a%23b#c" gives "a#b".
  if (const size_t hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view type = trimmedOfSpaces(url.substr(0, comma));
  DataUrl result;
  // Unescaping comes before the base64 step, because the base64 text may itself hold escapes such
  // as "%3D" for its padding.
  result.bytes = percentUnescape(url.substr(comma + 1));
  // ";base64" at the end of the type, spaces allowed before "base64".
  bool base64 = false;
  // Only the last parameter counts: "text/html;base64;charset=x" is not base64.
  if (const size_t semicolon = type.rfind(';'); semicolon != std::string_view::npos) {
    const std::string_view last = trimmedOfSpaces(type.substr(semicolon + 1));
    if (last.size() == 6 && strncasecmp(last.data(), "base64", 6) == 0) {
      base64 = true;
      type = trimmedOfSpaces(type.substr(0, semicolon));
    }
  }
  if (base64) result.bytes = base64Decode(result.bytes);
  // A type of just ";base64" is empty by now and gets the default too.
  if (type.empty()) {
    result.mediaType = "text/plain;charset=US-ASCII";
  } else if (type.front() == ';') {
    // The text keeps its own ';', so ";charset=utf-8" becomes "text/plain;charset=utf-8".
    result.mediaType = "text/plain" + std::string(type);
  } else {
    result.mediaType = std::string(type);
  }
  return result;
}

}  // namespace vorel
