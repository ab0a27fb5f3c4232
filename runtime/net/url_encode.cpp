/*
 * Copies a URL's scheme and authority unchanged, then walks the rest byte by byte, keeping allowed
 * characters and existing escapes and escaping what remains.
 */
#include "runtime/net/url_encode.h"

#include <cctype>

#include "platform/foundation/percent_escape.h"

namespace vorel {

namespace {

// '%' is absent here, so a stray one gets escaped.
bool isQueryAllowed(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '@': case '_': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string percentEncodeUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size() + 16);
  size_t start = 0;
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos && url.find_first_of("/?#") > scheme) {
    size_t authorityEnd = url.find_first_of("/?#", scheme + 3);
    start = authorityEnd == std::string_view::npos ? url.size() : authorityEnd;
    out.append(url.substr(0, start));
  }
  for (size_t i = start; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '%' && i + 2 < url.size() && isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      // Just the '%' is added; its two digits pass as allowed characters in the next rounds.
      out += '%';
    } else if (isQueryAllowed(c)) {
      out += static_cast<char>(c);
    } else {
      appendPercentEscape(out, c);
    }
  }
  return out;
}

}  // namespace vorel
