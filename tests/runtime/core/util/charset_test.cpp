/*
 * Checks the conversion of bytes in a named charset to UTF-8, in two forms: convertToUtf8, which
 * returns a buffer and its length, and convertToUtf8String, which returns an optional string. Good
 * and bad inputs run through both, so the two must agree on the result and on what counts as a
 * failure.
 */
#include "runtime/core/util/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace vorel;

namespace {

// The buffer has to be released with free, so the default deleter of unique_ptr, which uses
// delete, would not match it.
struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};
using CBuffer = std::unique_ptr<char, FreeDeleter>;

}  // namespace

TEST(ConvertToUtf8, DecodesNamedCharsets) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"GBK", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"gb2312", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"Shift_JIS", "\x82\xA0", "\xE3\x81\x82"},
      {"UTF-16LE", std::string("A\0\x2D\x4E", 4), "A\xE4\xB8\xAD"},
      {"utf-8", "plain", "plain"},
      {"Big5", "\xA4\xA4", "\xE4\xB8\xAD"},
      {"UTF-8", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    // A start value no case expects, so the check fails if the length is left unwritten, even for
    // the empty text.
    size_t length = 999;
    CBuffer out(convertToUtf8(c.bytes.data(), c.bytes.size(), &length, c.charset));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, c.utf8.size());
    EXPECT_EQ(std::string(out.get(), length), c.utf8);
    EXPECT_EQ(out.get()[length], '\0');
    EXPECT_EQ(convertToUtf8String(c.bytes, c.charset).value_or("<none>"), c.utf8);
  }
}

// One bad byte or a character cut short fails the whole conversion; no partial text is returned.
// Charset names that carry a suffix or look like a path are refused as well.
TEST(ConvertToUtf8, FailuresGiveNull) {
  struct Case {
    const char* name;
    const char* charset;
    std::string bytes;
  };
  const Case cases[] = {
      {"unknown charset", "no-such-charset", "abc"},
      {"invalid UTF-8", "UTF-8", "a\xC3"
                                 "(b"},
      {"cut inside a character", "GBK", "\xD6"},
      {"odd UTF-16 length", "UTF-16LE", "A"},
      {"conversion suffix refused", "UTF-8//IGNORE", "a\xFF"},
      {"path-like name", "../../x", "a"},
      {"empty name", "", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t length = 5;
    EXPECT_EQ(convertToUtf8(c.bytes.data(), c.bytes.size(), &length, c.charset), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(convertToUtf8String(c.bytes, c.charset).has_value());
  }
  // The length pointer may be null, while a null charset or null data makes the call fail.
  EXPECT_EQ(convertToUtf8("abc", 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(convertToUtf8(nullptr, 3, nullptr, "UTF-8"), nullptr);
}

TEST(ConvertToUtf8, LargeInputGrowsTheOutput) {
  // Every two-byte GBK character becomes three UTF-8 bytes.
  std::string gbk;
  // 600,000 bytes go in and 900,000 must come out, so a buffer of the input's size cannot hold the
  // result.
  for (int i = 0; i < 300000; ++i) gbk += "\xD6\xD0";
  size_t length = 0;
  CBuffer out(convertToUtf8(gbk.data(), gbk.size(), &length, "GBK"));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(length, 900000u);
  EXPECT_EQ(std::string(out.get(), 3), "\xE4\xB8\xAD");
  // The last character is compared as well, since an error while growing would show at the end.
  EXPECT_EQ(std::string(out.get() + length - 3, 3), "\xE4\xB8\xAD");
}
