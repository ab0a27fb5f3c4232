/*
 * Converts between UTF-8 and the escaped UTF-16 form, and builds the keyboard's list from the
 * escaped table on first use. Both directions go through UTF-16 units, since the escapes spell
 * units and not characters. Input that does not convert cleanly gives nothing rather than a
 * partial text.
 */
#include "publisher/center/community/emoji_list.h"

#include <unicode/unistr.h>

#include <cstdio>

#include "platform/foundation/percent_escape.h"

namespace vorel::publisher {

// The doubled backslashes leave single ones in the strings, for emojiImage to decode at run time.
// Keep kEmojiCount equal to the number of entries: a missing one would be a null pointer, which
// the decoding loop cannot take.
const std::array<const char*, kEmojiCount> kEscapedEmojis = {
    "\\uD83D\\uDE20", "\\uD83D\\uDE29", "\\uD83D\\uDE32", "\\uD83D\\uDE1E", "\\uD83D\\uDE35", "\\uD83D\\uDE30",
    "\\uD83D\\uDE0B", "\\uD83D\\uDE1D", "\\uD83D\\uDE1C", "\\uD83D\\uDE24", "\\uD83D\\uDE0D", "\\uD83D\\uDE12",
    "\\uD83D\\uDE18", "\\uD83D\\uDE1A", "\\uD83D\\uDE37", "\\uD83D\\uDE33", "\\uD83D\\uDE03", "\\uD83D\\uDE05",
    "\\uD83D\\uDE22", "\\uD83D\\uDE04", "\\uD83D\\uDE0A", "\\uD83D\\uDE01", "\\uD83D\\uDE06", "\\uD83D\\uDE2D",
    "\\uD83D\\uDE28", "\\uD83D\\uDE23", "\\uD83D\\uDE21", "\\uD83D\\uDE0C", "\\uD83D\\uDE16", "\\uD83D\\uDE25",
    "\\uD83D\\uDE13", "\\uD83D\\uDE0F", "\\uD83D\\uDE2A", "\\uD83D\\uDE31", "\\uD83D\\uDE14", "\\uD83D\\uDE2B",
    "\\uD83D\\uDE09",
};

const std::vector<Emoji>& keyboardEmojis() {
  static const std::vector<Emoji> emojis = [] {  // a thread-safe once-only start
    std::vector<Emoji> decoded;
    // An entry that failed to decode would keep its place with an empty image, so positions still
    // match the table.
    for (const char* escaped : kEscapedEmojis) decoded.push_back({emojiImage(escaped).value_or(""), escaped});
    return decoded;
  }();
  return emojis;
}

std::optional<std::string> emojiImage(std::string_view escaped) {
  std::u16string units;
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c != '\\') {
      units.push_back(static_cast<char16_t>(c));
      continue;
    }
    if (i + 1 < escaped.size() && escaped[i + 1] == '\\') {
      units.push_back(u'\\');
      ++i;
      continue;
    }
    // The length test comes first, so a backslash at the very end is refused without reading
    // beyond the text.
    if (i + 6 > escaped.size() || escaped[i + 1] != 'u') return std::nullopt;
    char16_t unit = 0;
    for (size_t k = 2; k < 6; ++k) {
      int digit = hexDigitValue(escaped[i + k]);
      if (digit < 0) return std::nullopt;
      // Builds the unit digit by digit: D83D goes 13, 216, 3459, 55357.
      unit = static_cast<char16_t>(unit * 16 + digit);
    }
    units.push_back(unit);
    // Five here and one from the loop step over the six characters of the escape.
    i += 5;
  }
  // This constructor aliases the buffer instead of copying it, so units must stay alive and
  // unchanged while text is used.
  icu::UnicodeString text(false, units.data(), static_cast<int32_t>(units.size()));
  // A lone surrogate has no character to stand for.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    if (U_IS_SURROGATE(text.char32At(i))) return std::nullopt;
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> emojiText(std::string_view text) {
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string check;
  units.toUTF8String(check);
  // ICU puts U+FFFD in place of malformed bytes, so only valid UTF-8 survives the round trip
  // unchanged.
  if (check != text) return std::nullopt;  // replaced bytes: not UTF-8
  std::string out;
  for (int32_t i = 0; i < units.length(); ++i) {
    char16_t unit = units.charAt(i);
    if (unit == u'\\') {
      out += "\\\\";
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      // Six characters and the terminator fit in the 8 bytes. A character beyond U+FFFF takes two
      // passes, one for each surrogate.
      snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out;
}

}  // namespace vorel::publisher
