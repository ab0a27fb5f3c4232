/*
 * Writes request parameters as one query text that serves as a POST body or a URL query.
 */
#include "publisher/core/form_encoding.h"

#include "platform/foundation/percent_escape.h"

namespace vorel::publisher {

std::string formPercentEscape(std::string_view text) {
  return percentEscape(text, [](unsigned char c) { return isUrlUnreserved(c) || c == '/' || c == '?'; });
}

std::string formQueryString(const RequestParameters& parameters) {
  std::string out;
  for (const auto& [key, value] : parameters) {  // a map: already in key order
    if (!out.empty()) out.push_back('&');
    // Keys and values are escaped separately, before joining, so a=1 and b="x&y" give
    // "a=1&b=x%26y".
    out += formPercentEscape(key);
    out.push_back('=');
    out += formPercentEscape(paramText(value));
  }
  return out;
}

}  // namespace vorel::publisher
