#include "runtime/core/util/text_codec.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <climits>
#include <new>
#include <string>

#include "platform/foundation/log.h"

namespace vorel {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 character, -1 for bytes outside the alphabet.
int8_t base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// What a lone surrogate (half of a pair cut apart) becomes.
enum class LoneSurrogate { kDropped, kReplaced };

// Walks UTF-16 units with the one rule every conversion shares, handing
// each code point to emit; a lone surrogate is dropped or becomes U+FFFD.
// Inlined even unoptimised: a call per unit made the sanitised test build
// slow on texts of megabytes. count -1: up to a zero unit.
template <LoneSurrogate kLone, typename Emit>
__attribute__((always_inline)) inline void walkUtf16(const char16_t* units, ptrdiff_t count, Emit emit) {
  const size_t n = count < 0 ? std::char_traits<char16_t>::length(units) : static_cast<size_t>(count);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = units[i];
    if (u < 0xD800 || u > 0xDFFF) {
      emit(u);
    } else if (u <= 0xDBFF && i + 1 < n && isLowSurrogate(units[i + 1])) {
      emit((u - 0xD800) * 0x400 + (units[i + 1] - 0xDC00) + 0x10000);
      ++i;
    } else if constexpr (kLone == LoneSurrogate::kReplaced) {
      emit(0xFFFD);
    }
  }
}

// Decodes the sequence at bytes[pos], which the caller has checked to lie
// within the input and to hold no NUL.
uint32_t decodeChecked(const uint8_t* bytes, int n) {
  uint32_t value = bytes[0] & (0x7Fu >> n);
  for (int k = 1; k < n; ++k) value = (value << 6) | (bytes[k] & 0x3Fu);
  return value;
}

// True when one of the n-1 continuation bytes after p is a NUL; firstNul
// receives its offset.
bool hasNulInside(const uint8_t* p, int n, int* firstNul) {
  for (int k = 1; k < n; ++k) {
    if (p[k] == 0) {
      *firstNul = k;
      return true;
    }
  }
  return false;
}

// Walks UTF-8 bytes with the rule of both passes of utf8ToUtf16, handing
// each UTF-16 unit to emit.
template <typename Emit>
void walkUtf8ToUnits(const uint8_t* bytes, ptrdiff_t length, Emit emit) {
  ptrdiff_t pos = 0;
  while (length < 0 || pos < length) {
    uint8_t lead = bytes[pos];
    if (length < 0 && lead == 0) break;
    if (lead < 0xC0 || lead > 0xFD) {
      emit(static_cast<char16_t>(lead & 0x7F));
      ++pos;
      continue;
    }
    int n = utf8SequenceLength(lead);
    if (length >= 0 && pos + n > length) break;  // would run past the input
    int nulAt = 0;
    if (hasNulInside(bytes + pos, n, &nulAt)) {
      // Cut short by a NUL: the sequence is dropped; the NUL ends the text
      // (length -1) or is an ordinary character (explicit length).
      pos += nulAt;
      continue;
    }
    uint32_t cp = decodeChecked(bytes + pos, n);
    pos += n;
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    if (cp >= 0x10000) {
      emit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      emit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(cp));
    }
  }
}

}  // namespace

std::string base64Encode(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::string out;
  if (length == 0 || bytes == nullptr) return out;
  out.resize(4 * ((length + 2) / 3));
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  size_t rest = length - i;
  if (rest == 1) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (rest == 2) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = '=';
  }
  return out;
}

std::string base64Decode(const char* text, size_t length) {
  std::string out;
  if (text == nullptr || length == 0) return out;
  out.assign((length / 4 + (length % 4 != 0 ? 1 : 0)) * 3, '\0');  // (length+3)/4*3 without overflow
  size_t written = 0;
  uint32_t group = 0;
  int have = 0;
  auto flush = [&](int k) {
    // k valid characters (2 to 4) carry k-1 bytes, most significant first.
    uint32_t v = group << (6 * (4 - k));
    out[written++] = static_cast<char>((v >> 16) & 0xFF);
    if (k >= 3) out[written++] = static_cast<char>((v >> 8) & 0xFF);
    if (k == 4) out[written++] = static_cast<char>(v & 0xFF);
  };
  for (size_t i = 0; i < length; ++i) {
    int8_t v = base64Value(static_cast<uint8_t>(text[i]));
    if (v < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      flush(4);
      group = 0;
      have = 0;
    }
  }
  if (have >= 2) flush(have);
  out.resize(written);
  return out;
}

int utf8SequenceLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 1;
}

size_t utf8Length(const char* text, ptrdiff_t length) {
  if (text == nullptr) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t count = 0;
  if (length >= 0) {
    ptrdiff_t pos = 0;
    while (pos < length) {
      int n = utf8SequenceLength(bytes[pos]);
      if (pos + n > length) break;
      ++count;
      pos += n;
    }
    return count;
  }
  const uint8_t* p = bytes;
  while (*p != 0) {
    int n = utf8SequenceLength(*p);
    int nulAt = 0;
    if (hasNulInside(p, n, &nulAt)) break;
    ++count;
    p += n;
  }
  return count;
}

uint32_t utf8DecodeChar(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  uint8_t lead = p[0];
  if (lead < 0xC0 || lead > 0xFD) return lead & 0x7Fu;
  int n = utf8SequenceLength(lead);
  uint32_t value = lead & (0x7Fu >> n);
  for (int k = 1; k < n && p[k] != 0; ++k) value = (value << 6) | (p[k] & 0x3Fu);
  return value;
}

int utf8EncodeChar(uint32_t cp, char* out) {
  int n;
  uint8_t lead;
  if (cp < 0x80) {
    if (out) out[0] = static_cast<char>(cp);
    return 1;
  } else if (cp < 0x800) {
    n = 2;
    lead = 0xC0;
  } else if (cp < 0x10000) {
    n = 3;
    lead = 0xE0;
  } else if (cp < 0x200000) {
    n = 4;
    lead = 0xF0;
  } else if (cp < (1u << 26)) {
    n = 5;
    lead = 0xF8;
  } else {
    n = 6;
    lead = 0xFC;
  }
  if (out) {
    for (int k = n - 1; k > 0; --k) {
      out[k] = static_cast<char>(0x80 | (cp & 0x3F));
      cp >>= 6;
    }
    // Six bytes carry 31 bits; a code point's 32nd bit has no room.
    uint8_t leadBits = static_cast<uint8_t>(cp & (0x7Fu >> n));
    out[0] = static_cast<char>(lead | leadBits);
  }
  return n;
}

namespace {

// The bytes utf16ToUtf8 writes for units.
size_t utf8SizeDroppingLoneSurrogates(const char16_t* units, ptrdiff_t count) {
  size_t size = 0;
  walkUtf16<LoneSurrogate::kDropped>(units, count,
                                     [&](uint32_t cp) { size += static_cast<size_t>(utf8EncodeChar(cp, nullptr)); });
  return size;
}

}  // namespace

std::string utf16ToUtf8(const char16_t* units, ptrdiff_t count) {
  std::string out;
  if (units == nullptr) return out;
  const size_t size = utf8SizeDroppingLoneSurrogates(units, count);
  out.resize(size);
  size_t pos = 0;
  walkUtf16<LoneSurrogate::kDropped>(units, count, [&](uint32_t cp) {
    char tmp[6];
    int n = utf8EncodeChar(cp, tmp);
    if (pos + static_cast<size_t>(n) <= size) out.replace(pos, static_cast<size_t>(n), tmp, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
  });
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  return utf16ToUtf8(text.data(), static_cast<ptrdiff_t>(text.size()));
}

char* utf16ToUtf8Buffer(const char16_t* units, ptrdiff_t count, size_t* outLength) {
  if (outLength) *outLength = 0;
  if (units == nullptr) return nullptr;
  const size_t size = utf8SizeDroppingLoneSurrogates(units, count);
  char* buffer = new (std::nothrow) char[size + 1];
  if (buffer == nullptr) {
    logMessage(LOG_ERROR, "utf16ToUtf8Buffer: no memory for %zu bytes", size + 1);
    return nullptr;
  }
  size_t pos = 0;
  walkUtf16<LoneSurrogate::kDropped>(units, count, [&](uint32_t cp) {
    char tmp[6];
    int n = utf8EncodeChar(cp, tmp);
    for (int k = 0; k < n && pos < size; ++k) buffer[pos++] = tmp[k];
  });
  buffer[pos] = '\0';
  if (outLength) *outLength = pos;
  return buffer;
}

char16_t* utf8ToUtf16(const char* text, ptrdiff_t length, size_t* outCount) {
  if (outCount) *outCount = 0;
  if (text == nullptr) return nullptr;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t count = 0;
  walkUtf8ToUnits(bytes, length, [&](char16_t) { ++count; });
  char16_t* buffer = new (std::nothrow) char16_t[count + 1];
  if (buffer == nullptr) {
    logMessage(LOG_ERROR, "utf8ToUtf16: no memory for %zu units", count + 1);
    return nullptr;
  }
  size_t pos = 0;
  walkUtf8ToUnits(bytes, length, [&](char16_t unit) {
    if (pos < count) buffer[pos++] = unit;
  });
  buffer[pos] = 0;
  if (outCount) *outCount = pos;
  return buffer;
}

std::u16string utf8ToUtf16String(std::string_view text) {
  std::u16string out;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (bytes == nullptr) return out;
  walkUtf8ToUnits(bytes, static_cast<ptrdiff_t>(text.size()), [&](char16_t unit) { out.push_back(unit); });
  return out;
}

std::u16string utf8ToUtf16Replacing(std::string_view text) {
  constexpr char16_t kReplacement = 0xFFFD;
  std::u16string out;
  out.reserve(text.size());
  auto emit = [&](uint32_t cp) {
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  };
  uint32_t cp = 0;
  int needed = 0, seen = 0;
  uint8_t lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (needed == 0) {
      if (b < 0x80) {
        emit(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        out.push_back(kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence so far is one replacement; the byte starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.push_back(kReplacement);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      emit(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out.push_back(kReplacement);
  return out;
}

std::string utf16ToUtf8Replacing(std::u16string_view text) {
  // Every script text reaching native code comes through here, megabytes
  // of it at times: written into one buffer of the largest size it can take
  // (a unit gives at most three bytes, a pair four), then cut to size.
  std::string out(text.size() * 3, '\0');
  char* const start = out.data();
  char* p = start;
  auto write = [&p](uint32_t cp) __attribute__((always_inline)) {
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
    } else {
      p += utf8EncodeChar(cp, p);
    }
  };
  walkUtf16<LoneSurrogate::kReplaced>(text.data(), static_cast<ptrdiff_t>(text.size()), write);
  out.resize(static_cast<size_t>(p - start));
  return out;
}

std::string utf16ToUtf8KeepingSurrogates(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;  // the well-formed run not written yet
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) continue;
    out += utf16ToUtf8(text.substr(start, i - start));
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
    start = i + 1;
  }
  out += utf16ToUtf8(text.substr(start));
  return out;
}

std::u16string utf8ToUtf16KeepingSurrogates(std::string_view text) {
  std::u16string out;
  size_t start = 0;
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    const auto b1 = static_cast<uint8_t>(text[i + 1]);
    const auto b2 = static_cast<uint8_t>(text[i + 2]);
    // 0xED 0xA0-0xBF 0x80-0xBF: a surrogate code unit on its own. It can
    // only begin a sequence, so a match is never inside another one.
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) continue;
    out += utf8ToUtf16String(text.substr(start, i - start));
    out += static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    i += 2;
    start = i + 1;
  }
  out += utf8ToUtf16String(text.substr(start));
  return out;
}

std::u16string cutAtComposedCharacter(std::u16string_view text, size_t index) {
  if (index >= text.size()) return std::u16string(text);
  if (index == 0) return std::u16string();
  size_t cut = index;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = nullptr;
  if (text.size() <= static_cast<size_t>(INT32_MAX)) {
    it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()), &status);
  }
  if (U_SUCCESS(status) && it != nullptr) {
    // The start of the character holding unit `index` is the last boundary
    // at or before it. The iterator works in code points, so start from the
    // high half when the index points at a low surrogate.
    int32_t at = static_cast<int32_t>(index);
    if (isLowSurrogate(text[index]) && isHighSurrogate(text[index - 1])) --at;
    int32_t start = ubrk_isBoundary(it, at) ? at : ubrk_preceding(it, at);
    cut = start == UBRK_DONE || start < 0 ? 0 : static_cast<size_t>(start);
  } else {
    // Without the break iterator, at least never split a surrogate pair.
    if (isLowSurrogate(text[index]) && isHighSurrogate(text[index - 1])) cut = index - 1;
  }
  if (it != nullptr) ubrk_close(it);
  return std::u16string(text.substr(0, cut));
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace vorel
