#include "runtime/core/util/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"

namespace vorel {
namespace {

// IANA names and aliases use letters, digits and "-_.:+()". iconv would
// also read "//TRANSLIT" or "//IGNORE" suffixes from the name, which would
// let an outside charset label change how decoding fails; such names are
// refused.
bool isPlainCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> convert(const char* bytes, size_t length, std::string_view charsetName) {
  if (!isPlainCharsetName(charsetName)) {
    logMessage(LOG_WARNING, "convertToUtf8: unsupported charset name \"%.*s\"",
               static_cast<int>(charsetName.size() > 64 ? 64 : charsetName.size()), charsetName.data());
    return std::nullopt;
  }
  std::string name(charsetName);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    logMessage(LOG_WARNING, "convertToUtf8: no converter for charset \"%s\"", name.c_str());
    return std::nullopt;
  }
  std::string out(length + length / 2 + 16, '\0');
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  size_t used = 0;
  bool ok = true;
  // Convert, growing the output when iconv runs out of room; then flush any
  // shift state with a null input.
  bool flushing = false;
  while (true) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t r = flushing || inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                       : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    int err = errno;
    used = out.size() - outLeft;
    if (r == static_cast<size_t>(-1)) {
      if (err == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ (a byte sequence not valid there) or EINVAL (cut inside a
      // character).
      ok = false;
      break;
    }
    if (flushing || inLeft == 0) {
      if (flushing) break;
      flushing = true;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace

char* convertToUtf8(const void* bytes, size_t length, size_t* outLength, const char* charsetName) {
  if (outLength) *outLength = 0;
  if (charsetName == nullptr || (bytes == nullptr && length != 0)) return nullptr;
  std::optional<std::string> text = convert(static_cast<const char*>(bytes), length, charsetName);
  if (!text) return nullptr;
  char* copy = static_cast<char*>(malloc(text->size() + 1));
  if (copy == nullptr) {
    logMessage(LOG_ERROR, "convertToUtf8: no memory for %zu bytes", text->size() + 1);
    return nullptr;
  }
  memcpy(copy, text->data(), text->size());
  copy[text->size()] = '\0';
  if (outLength) *outLength = text->size();
  return copy;
}

std::optional<std::string> convertToUtf8String(std::string_view bytes, std::string_view charsetName) {
  return convert(bytes.data(), bytes.size(), charsetName);
}

}  // namespace vorel
