#pragma once
// Text crossing a boundary: base64 for data URLs and saved images, and the
// conversions between the script engine's UTF-16 and native code's UTF-8.
//
// The UTF-8 functions are deliberately lenient: they never fail, they take
// continuation bytes as they come and accept the old 5- and 6-byte forms,
// so any byte sequence gives some text. They never read past the length
// they are given (or past the terminating NUL when the length is -1).
// Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// 4*ceil(length/3) characters of the standard alphabet, '=' padded, no
// line breaks.
std::string base64Encode(const void* bytes, size_t length);
// Skips every character outside the alphabet wherever it stands ('=',
// white space, bytes above 0x7F); groups of k valid characters give k-1
// bytes, a single left-over character gives none.
std::string base64Decode(const char* text, size_t length);
inline std::string base64Decode(std::string_view text) { return base64Decode(text.data(), text.size()); }

// Length of the sequence a lead byte starts: 0x00-0xBF 1, 0xC0-0xDF 2,
// 0xE0-0xEF 3, 0xF0-0xF7 4, 0xF8-0xFB 5, 0xFC-0xFD 6, 0xFE-0xFF 1.
int utf8SequenceLength(uint8_t leadByte);

// Code points in the bytes: with a length, the sequences that end within
// it; with -1, up to the NUL (a sequence cut by the NUL is not counted).
// Null bytes give 0.
size_t utf8Length(const char* bytes, ptrdiff_t length);
// The code point of the sequence at bytes, stopping early at a NUL.
uint32_t utf8DecodeChar(const char* bytes);
// Writes codePoint (1 to 6 bytes) into out when it is not null; returns
// the number of bytes.
int utf8EncodeChar(uint32_t codePoint, char* out);

// UTF-16 to UTF-8. count -1: up to a zero unit. A high surrogate not
// followed by a low one is dropped, and so is a low surrogate that follows
// no high one.
std::string utf16ToUtf8(const char16_t* units, ptrdiff_t count);
// The same into a new[] buffer with a NUL after the text (delete[] it);
// outLength (when given) receives the byte count. Null units give null and
// length 0.
char* utf16ToUtf8Buffer(const char16_t* units, ptrdiff_t count, size_t* outLength);
// UTF-8 to UTF-16 into a new[] buffer with a zero unit after the text;
// outCount (when given) receives the unit count. Code points above 0x10FFFF
// and surrogate code points are dropped; stray bytes become one unit of
// (byte & 0x7F). Null bytes give null and count 0.
char16_t* utf8ToUtf16(const char* bytes, ptrdiff_t length, size_t* outCount);
// Convenience forms of the above.
std::u16string utf8ToUtf16String(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// UTF-16 to UTF-8 as the web's encoder writes it: a lone surrogate (half
// of a pair cut apart) becomes U+FFFD and the text after it is kept.
std::string utf16ToUtf8Replacing(std::u16string_view text);

// UTF-8 to UTF-16 as the web's decoder reads it: every ill-formed
// sequence (the longest start of a valid one, or a single byte) becomes
// one U+FFFD; NUL bytes are characters like any other.
std::u16string utf8ToUtf16Replacing(std::string_view text);

// Lossless forms for text that is kept and handed back (web storage): a
// lone surrogate becomes its own three-byte sequence (0xED 0xA0-0xBF ..)
// instead of being dropped, and turns back into that unit. Well-formed
// text gives exactly the bytes of utf16ToUtf8, and any other bytes read
// as utf8ToUtf16String reads them.
std::string utf16ToUtf8KeepingSurrogates(std::u16string_view text);
std::u16string utf8ToUtf16KeepingSurrogates(std::string_view text);

// The prefix of text that ends where the user-perceived character holding
// the unit at index begins: never more than index units, never inside a
// surrogate pair or between a character and its combining marks. An index
// at or past the end gives the text unchanged. Used to cut input text to a
// maximum length.
std::u16string cutAtComposedCharacter(std::u16string_view text, size_t index);

// True when text begins with prefix.
bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace vorel
