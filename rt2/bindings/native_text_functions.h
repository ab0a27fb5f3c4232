#pragma once
// vorel_native.btoa_atob, behind the window's btoa and atob.

#include <string>
#include <string_view>

namespace vorel {

// Encode: the text's code points become one byte each and the bytes go
// out as standard Base64; a code point above 255 makes the result empty
// (what btoa refuses). Decode: Base64 (characters outside the alphabet
// skipped) to bytes, each byte becoming the code point of its value, as
// UTF-8 (so bytes 128-255 take two bytes each).
std::string btoaAtob(std::string_view text, bool encode);

}  // namespace vorel
