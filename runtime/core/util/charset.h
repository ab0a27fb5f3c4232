#pragma once
// Text in a named character set (an HTTP reply's charset, a file's
// declared encoding) to UTF-8, through iconv. Stateless; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// A malloc'd, NUL-terminated UTF-8 copy of the bytes decoded with the IANA
// charset name (free it with free); outLength (when given) receives its
// length. Null when the name has no converter or names none properly, or
// when the bytes are not valid in that charset (also when cut inside a
// character).
char* convertToUtf8(const void* bytes, size_t length, size_t* outLength, const char* charsetName);

// The same as a string.
std::optional<std::string> convertToUtf8String(std::string_view bytes, std::string_view charsetName);

}  // namespace vorel
