#pragma once
// The emoji the comment bar's emoji keyboard offers, in keyboard order.
// They are stored as the escaped UTF-16 text the SDK's resources have
// always used ("\uD83D\uDE20") and turned into characters once, when the
// list is first asked for.
//
// emojiImage and emojiText read and write that escaped form: every UTF-16
// unit outside ASCII as backslash-u and four hex digits, a backslash as two.
// Any thread: the list is made under a once-only guard and never changes
// afterwards.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::publisher {

struct Emoji {
  std::string image;  // the character the keyboard shows and the bar inserts
  std::string text;   // the same emoji as stored, escaped
};

inline constexpr size_t kEmojiCount = 37;
// The escaped texts, in keyboard order.
extern const std::array<const char*, kEmojiCount> kEscapedEmojis;
// The keyboard's emoji, each decoded from its escaped text.
const std::vector<Emoji>& keyboardEmojis();

// The UTF-8 text an escaped text stands for; nothing when it does not
// decode (bytes outside ASCII, a broken escape, a surrogate without its
// partner).
std::optional<std::string> emojiImage(std::string_view escaped);
// The escaped form of a UTF-8 text; nothing when the text is not UTF-8.
std::optional<std::string> emojiText(std::string_view text);

}  // namespace vorel::publisher
