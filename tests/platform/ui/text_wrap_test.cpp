// Breaking text into lines: each line fits, nothing of the text is lost,
// and the work grows with the text's length (each piece measured about
// once), whatever the text is made of.

#include "platform/ui/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel {
namespace {

// One unit a byte; counts the calls and the bytes measured.
struct CountingWidth {
  size_t calls = 0;
  size_t bytes = 0;
  TextWidth function() {
    return [this](std::string_view piece) {
      ++calls;
      bytes += piece.size();
      return static_cast<double>(piece.size());
    };
  }
};

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(TextWrap, LinesFitAndKeepTheTextWithLinearWork) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"one long word", std::string(20000, 'w')},
      {"short words", repeated("ab ", 7000)},
      {"words longer than a line", repeated(std::string(250, 'x') + " ", 80)},
      {"lines of their own", repeated("line of text\n", 1500)},
      {"two-byte characters", repeated("\xC3\xA9", 10000)},
  };
  const double maxWidth = 100;
  for (const Case& c : cases) {
    CountingWidth width;
    const std::vector<std::string> lines = wrapTextLines(c.text, maxWidth, width.function());
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), maxWidth) << c.name << " line " << i;
      joined += lines[i];
      // The newlines the text had are where its paragraphs end.
      if (i + 1 < lines.size() && c.text[joined.size()] == '\n') joined += '\n';
    }
    EXPECT_EQ(joined, c.text) << c.name;
    EXPECT_LE(width.bytes, 3 * c.text.size()) << c.name << ": measured again for each break";
    EXPECT_LE(width.calls, 2 * c.text.size() + lines.size()) << c.name;
  }
}

TEST(TextWrap, BreaksAtSpacesElseBetweenCharacters) {
  CountingWidth width;
  struct Case {
    std::string text;
    double maxWidth;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three", 8, {"one two ", "three"}},
      {"one two three", 0, {"one two three"}},
      {"abcdefghij k", 4, {"abcd", "efgh", "ij k"}},
      {"a\n\nb", 4, {"a", "", "b"}},
      {"", 4, {""}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"wide", 0.5, {"w", "i", "d", "e"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapTextLines(c.text, c.maxWidth, width.function()), c.lines) << c.text << " at " << c.maxWidth;
  }
}

TEST(TextWrap, FirstCharactersCutsBetweenCharacters) {
  EXPECT_EQ(firstCharacters("caf\xC3\xA9!", 4), "caf\xC3\xA9");
  EXPECT_EQ(firstCharacters("caf\xC3\xA9!", 3), "caf");
  EXPECT_EQ(firstCharacters("ab", 10), "ab");
  EXPECT_EQ(firstCharacters("ab", 0), "");
}

}  // namespace
}  // namespace vorel
