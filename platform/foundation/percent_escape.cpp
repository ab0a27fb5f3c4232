/*
 * Converts bytes to and from "%XX" escapes. The caller's keep test decides which bytes
 * percentEscape leaves literal; percentUnescape decodes each complete escape and copies other
 * bytes unchanged, '+' included.
 */
#include "platform/foundation/percent_escape.h"

namespace vorel {

bool isAsciiAlphanumeric(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isUrlUnreserved(unsigned char c) {
  return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void appendPercentEscape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string percentEscape(std::string_view text, PercentKeep keep) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // char may be signed; without the cast a byte such as 0xE9 could be negative and index outside
    // kHex.
    unsigned char c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      appendPercentEscape(out, c);
    }
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present, so "%4" at the end stays as it is. Output isn't scanned again:
    // "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vorel
