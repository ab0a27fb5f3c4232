// vorel_native.btoa_atob (runtime/bindings/native_functions.txt).

#include "runtime/bindings/native_text_functions.h"

#include "runtime/core/util/text_codec.h"

namespace vorel {

namespace {

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The Base64 letters of an atob text without its white space and its
// closing '=' signs; none when atob refuses the text.
std::optional<std::string> atobLetters(std::string_view text) {
  std::string letters;
  letters.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') letters.push_back(c);
  }
  if (letters.size() % 4 == 0) {
    for (int i = 0; i < 2 && !letters.empty() && letters.back() == '='; ++i) letters.pop_back();
  }
  if (letters.size() % 4 == 1) return std::nullopt;
  for (char c : letters) {
    if (!isBase64Letter(c)) return std::nullopt;
  }
  return letters;
}

}  // namespace

std::optional<std::string> btoaAtob(const std::string& text, bool encode) {
  if (encode) {
    std::string bytes;
    bytes.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      const size_t length = static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(text[i])));
      uint32_t codePoint = 0;
      if (length == 1) {
        codePoint = static_cast<uint8_t>(text[i]);
      } else {
        // A sequence cut short by the end of the text is decoded from what
        // there is (the decoder stops at the NUL of the copy).
        const std::string piece(text.substr(i, length));
        codePoint = utf8DecodeChar(piece.c_str());
      }
      if (codePoint > 255) return std::nullopt;
      bytes.push_back(static_cast<char>(codePoint));
      i += length;
    }
    return base64Encode(bytes.data(), bytes.size());
  }
  const std::optional<std::string> letters = atobLetters(text);
  if (!letters) return std::nullopt;
  const std::string bytes = base64Decode(*letters);
  std::string out;
  out.reserve(bytes.size() * 2);
  char buffer[8];
  for (char byte : bytes) {
    const int n = utf8EncodeChar(static_cast<uint8_t>(byte), buffer);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace vorel
