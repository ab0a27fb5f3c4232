// vorel_native function 20: btoa_atob.

#include "rt2/bindings/native_text_functions.h"

#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/util/text_codec.h"

namespace vorel {

// Encoding packs each code point into one byte before base64, and decoding reverses that. The
// letter U+00E9, two bytes in UTF-8, becomes the single byte E9 and then 6Q==.
std::string btoaAtob(std::string_view text, bool encode) {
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
      // One character above U+00FF, such as the euro sign, empties the whole result, since it has
      // no single-byte form.
      if (codePoint > 255) return "";
      bytes.push_back(static_cast<char>(codePoint));
      i += length;
    }
    return base64Encode(bytes.data(), bytes.size());
  }
  const std::string bytes = base64Decode(text);
  std::string out;
  // A byte from 0x80 up takes two bytes in UTF-8, so twice the size is the most needed.
  out.reserve(bytes.size() * 2);
  char buffer[8];
  for (char byte : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into huge code points.
    const int n = utf8EncodeChar(static_cast<uint8_t>(byte), buffer);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

namespace {

// A missing second argument reads as false, which decodes.
VOREL_NATIVE_FUNCTION(btoa_atob) {
  ScriptArgs args(ctx, argc, argv);
  return stdStringToJSValue(ctx, btoaAtob(args.toString(0), args.toBool(1)));
}

}  // namespace

void installBtoaAtob(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {{"btoa_atob", btoa_atob}};
  defineNativeFunctions(site, kFunctions, 1);
}

}  // namespace vorel
