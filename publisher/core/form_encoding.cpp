#include "publisher/core/form_encoding.h"

namespace vorel::publisher {

std::string formPercentEscape(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/' || c == '?';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string formQueryString(const PVParameters& parameters) {
  std::string out;
  for (const auto& [key, value] : parameters) {  // a map: already in key order
    if (!out.empty()) out.push_back('&');
    out += formPercentEscape(key);
    out.push_back('=');
    out += formPercentEscape(paramText(value));
  }
  return out;
}

}  // namespace vorel::publisher
