/*
 * Plays the server side of the scrambled format with zlib and a base64 coder. A reply goes from
 * JSON to base64, then to shifted numbers, then to gzip. A request takes the same steps backwards,
 * and a stage that cannot read its input yields an empty string. Both directions must use the same
 * table, which is indexed by position modulo 64 and so needs at least 64 characters.
 */
#include "tests/support/publisher_wire_format.h"

#include <zlib.h>

#include <cstdint>

namespace vorel::test {

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 back to bytes: characters outside the alphabet (line breaks) are
// skipped, "=" ends the text.
std::string bytesOfBase64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // The length of 64 keeps the array's closing zero byte from matching as a digit.
    const char* at = std::char_traits<char>::find(kBase64Alphabet, 64, c);
    if (at == nullptr) continue;
    // Old bits fall off the top of the unsigned value, and the mask below picks out the current
    // byte. For "TQ==", 19 and 16 make 1232 with 12 bits held; shifted right by 4 that is 77, "M",
    // and the 4 bits left over are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(at - kBase64Alphabet);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

}  // namespace

const std::string kPublisherWireTable = "Q7mZ2pXa9LkT0vRc4HwN8bYf1GjS6dUe3KxM5qVi+/PnBhAtCrDsEgFlIoJuOyWz";

std::string gzipBytes(const std::string& bytes) {
  z_stream s{};
  // 31 is the largest window, 15, plus 16, which asks zlib for a gzip header and trailer.
  deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound leaves room for the worst case, so one deflate call with Z_FINISH can take the
  // whole input.
  std::string out(deflateBound(&s, static_cast<uLong>(bytes.size())) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string gunzipBytes(const std::string& bytes) {
  z_stream s{};
  if (inflateInit2(&s, 31) != Z_OK) return {};
  std::string out;
  char buffer[16384];
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  // A cut stream ends the loop too: with no input left, inflate makes no progress and returns
  // Z_BUF_ERROR instead of Z_OK.
  while (rc == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - s.avail_out);
  }
  inflateEnd(&s);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string base64Text(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The uint8_t cast comes first because a signed char above 127 would spread its sign over the
    // other bits.
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kBase64Alphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kBase64Alphabet[n & 63] : '=');
  }
  return out;
}

std::string scrambleText(const std::string& text, const std::string& table) {
  std::string out = "x";
  for (size_t i = 0; i < text.size(); ++i) {
    if (i) out += "_";
    // With a table entry of 81, "T" (84) becomes 165.
    out += std::to_string(int(uint8_t(text[i])) + int(uint8_t(table[i % 64])));
  }
  return out + "y";
}

std::string scrambledReply(const std::string& json, const std::string& table) {
  return gzipBytes(scrambleText(base64Text(json), table));
}

std::string unscrambledRequest(const std::string& body, const std::string& table) {
  std::string framed = gunzipBytes(body);
  if (framed.size() < 2 || framed.front() != 'x' || framed.back() != 'y') return {};
  std::string text;
  int number = -1;
  // Starts after the "x" but runs through the "y", which ends the last number as "_" ends the
  // others.
  for (size_t at = 1; at < framed.size(); ++at) {
    char c = framed[at];
    // The bound stops a long run of digits before the int can overflow; one digit too many gets
    // the body refused.
    if (c >= '0' && c <= '9' && number < 100000) {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
    } else if ((c == '_' || at == framed.size() - 1) && number >= 0) {
      // The characters decoded so far give the table position, so 165 less 81 is "T" again.
      text.push_back(static_cast<char>(number - uint8_t(table[text.size() % 64])));
      number = -1;
    } else {
      // Also reached by an empty number, as in "__" or "xy", since -1 means no digit was read yet.
      return {};
    }
  }
  return bytesOfBase64(text);
}

}  // namespace vorel::test
