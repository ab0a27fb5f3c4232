#pragma once
// Percent-escaping of text for URLs, forms and file names: every byte that
// the caller's set does not keep becomes "%" and two upper-case hex digits.
// The sets differ between peers (a form encoder, a query, a file name), so
// each caller names the characters it keeps; the escape itself is one.

#include <string>
#include <string_view>

namespace vorel {

// True for the bytes that stay as they are.
using PercentKeep = bool (*)(unsigned char c);

// ASCII letters and digits.
bool isAsciiAlphanumeric(unsigned char c);
// Letters, digits and "-._~" (the URL's unreserved characters).
bool isUrlUnreserved(unsigned char c);

// The value of one hex digit (either case), -1 for any other character.
int hexDigitValue(char c);

// Appends "%XX" for one byte.
void appendPercentEscape(std::string& out, unsigned char c);
std::string percentEscape(std::string_view text, PercentKeep keep);
// Undoes the escape ("+" stays as it is); a "%" not followed by two hex
// digits stays as it is too.
std::string percentUnescape(std::string_view text);

}  // namespace vorel
