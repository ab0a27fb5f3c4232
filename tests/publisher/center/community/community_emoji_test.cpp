// The comment bar's emoji: the 37 of the emoji keyboard, their escaped
// form, and the delete key that removes whole characters.

#include <gtest/gtest.h>

#include <string>

#include "publisher/center/community/comment_text_edit.h"
#include "publisher/center/community/emoji_list.h"

namespace vorel::publisher {
namespace {

TEST(CommunityEmoji, TheKeyboardHasThirtySevenEmojiDecodedFromTheirEscapes) {
  const std::vector<Emoji>& emojis = keyboardEmojis();
  ASSERT_EQ(emojis.size(), 37u);
  ASSERT_EQ(kEscapedEmojis.size(), 37u);
  EXPECT_EQ(emojis.front().image, "\xF0\x9F\x98\xA0");  // 😠
  EXPECT_EQ(emojis.front().text, "\\uD83D\\uDE20");
  EXPECT_EQ(emojis.back().image, "\xF0\x9F\x98\x89");  // 😉
  for (const Emoji& emoji : emojis) {
    EXPECT_EQ(emoji.image.size(), 4u) << emoji.text;  // one astral character each
    EXPECT_EQ(emojiText(emoji.image), emoji.text);
  }
  // Decoded once: every caller reads the same list.
  EXPECT_EQ(&emojis, &keyboardEmojis());
}

TEST(CommunityEmoji, EscapedTextDecodesOrGivesNothing) {
  struct Case {
    const char* escaped;
    const char* decoded;  // null: nothing
  } cases[] = {
      {"\\uD83D\\uDE09", "\xF0\x9F\x98\x89"},
      {"a\\u00E9b", "a\xC3\xA9" "b"},
      {"back\\\\slash", "back\\slash"},
      {"plain", "plain"},
      {"", ""},
      {"\\uD83D", nullptr},          // half of a pair
      {"\\uDE09\\uD83D", nullptr},   // the halves the wrong way round
      {"\\u12", nullptr},            // too short
      {"\\uZZZZ", nullptr},
      {"\\x41", nullptr},
      {"trailing\\", nullptr},
      {"\xC3\xA9", nullptr},         // not ASCII
  };
  for (const Case& c : cases) {
    auto decoded = emojiImage(c.escaped);
    if (c.decoded) {
      ASSERT_TRUE(decoded.has_value()) << c.escaped;
      EXPECT_EQ(*decoded, c.decoded) << c.escaped;
    } else {
      EXPECT_FALSE(decoded.has_value()) << c.escaped;
    }
  }
  EXPECT_EQ(emojiText("a\xC3\xA9\\"), "a\\u00E9\\\\");
  EXPECT_FALSE(emojiText("\xFF\xFE").has_value());
}

TEST(CommunityEmoji, DeleteRemovesTheSelectionOrTheWholeCharacterBeforeTheCursor) {
  const std::string angry = "\xF0\x9F\x98\xA0";                           // 😠
  const std::string flagCn = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";          // 🇨🇳
  const std::string flagUs = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";          // 🇺🇸
  const std::string wave = "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";            // 👋🏽
  const std::string smile = "\xE2\x98\xBA\xEF\xB8\x8F";                   // ☺️
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string astralHan = "\xF0\xA0\x80\x80";                       // 𠀀, not an emoji
  const std::string accented = "e\xCC\x81";                               // e + combining acute
  struct Case {
    std::string text;
    TextSelection selection;
    std::string after;
    size_t cursor;
    bool changed;
  } cases[] = {
      {"ab" + angry, {6, 0}, "ab", 2, true},
      {"ab", {2, 0}, "a", 1, true},
      {"x" + flagCn, {9, 0}, "x", 1, true},
      {flagCn + flagUs, {16, 0}, flagCn, 8, true},
      {flagCn + flagUs, {8, 0}, flagUs, 0, true},
      {wave + "!", {8, 0}, "!", 0, true},
      {smile, {6, 0}, "", 0, true},
      {"a" + family, {1 + family.size(), 0}, "a", 1, true},
      {astralHan + "z", {4, 0}, "z", 0, true},
      {accented, {3, 0}, "", 0, true},
      // A selection goes whole, emoji or not.
      {"ab" + angry + "cd", {1, 5}, "acd", 1, true},
      {"ab" + angry + "cd", {2, 4}, "abcd", 2, true},
      // Nothing before the cursor.
      {"abc", {0, 0}, "abc", 0, false},
      {"", {0, 0}, "", 0, false},
      // A cursor inside a character (a hostile caller) moves to its start.
      {"ab" + angry, {4, 0}, "a" + angry, 1, true},
      // A cursor past the end stays at the end.
      {"ab", {99, 0}, "a", 1, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    TextSelection selection = c.selection;
    EXPECT_EQ(deleteBackward(text, selection), c.changed) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
    EXPECT_EQ(selection, (TextSelection{c.cursor, 0})) << c.text;
  }
}

TEST(CommunityEmoji, InsertingReplacesTheSelectionAndPutsTheCursorAfter) {
  const std::string wink = keyboardEmojis().back().image;
  std::string text = "hello";
  TextSelection selection{1, 3};
  insertAtSelection(text, selection, wink);
  EXPECT_EQ(text, "h" + wink + "o");
  EXPECT_EQ(selection, (TextSelection{5, 0}));
  insertAtSelection(text, selection, wink);
  EXPECT_EQ(text, "h" + wink + wink + "o");
  // Then two deletes take both emoji, one each.
  EXPECT_TRUE(deleteBackward(text, selection));
  EXPECT_TRUE(deleteBackward(text, selection));
  EXPECT_EQ(text, "ho");
}

}  // namespace
}  // namespace vorel::publisher
