#pragma once
// vorel_native.btoa_atob, behind the window's btoa and atob.

#include <optional>
#include <string>

namespace vorel {

// Encode: the text's code points become one byte each and the bytes go
// out as standard Base64; a code point above 255 is refused (none), as
// btoa throws for it. Decode: Base64 as atob reads it (ASCII white space
// anywhere, at most two '=' at the end of a text whose length is then a
// multiple of four, no other character outside the alphabet, never a
// length of 4n+1; none otherwise) to bytes, each byte becoming the code
// point of its value, as UTF-8 (so bytes 128-255 take two bytes each).
std::optional<std::string> btoaAtob(const std::string& text, bool encode);

}  // namespace vorel
