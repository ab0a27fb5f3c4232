/*
 * Pins down the text checks and helpers against fixed inputs. One table runs each text through all
 * five validators, so a row also shows which checks must not claim it. The second test covers
 * trimming, blank detection and percent-escaping of GB 18030 bytes.
 */
#include "publisher/core/text_checks.h"

#include <gtest/gtest.h>

#include <string>


namespace vorel::publisher::textcheck {
namespace {

TEST(TextChecks, ValidatorsTable) {
  struct Case {
    const char* text;
    bool number, telephone, email, weak, url;
  };
  const Case cases[] = {
      {"12.5", true, false, false, false, false},
      {"1.2.3", true, false, false, false, false},
      {"", false, false, false, false, false},
      {"1,0", false, false, false, false, false},
      {"-1", false, false, false, false, false},
      {"13812345678", true, true, false, false, false},
      {"01012345678", true, true, false, false, false},
      {"12812345678", true, false, false, false, false},
      {"abc123", false, false, false, true, false},
      {"abcdef", false, false, false, false, false},
      {"abc1234567890123456789", false, false, false, false, false},
      {"User.Name@Example.com", false, false, true, false, false},
      {"a@b", false, false, false, false, false},
      {"\"q@x\"@example.org", false, false, true, false, false},
      {"\"q x\"@example.org", false, false, false, false, false},
      {"x@[10.0.0.1]", false, false, true, true, false},
      {"http://x.y/a?b=c", false, false, false, false, true},
      {"ftp://", false, false, false, false, true},
      {"a_b://x", false, false, false, false, true},
      {"http://a b", false, false, false, false, false},
      {"://x", false, false, false, false, false},
      {"1http://x", false, false, false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNumber(c.text), c.number) << c.text;
    EXPECT_EQ(isTelephone(c.text), c.telephone) << c.text;
    EXPECT_EQ(isEmail(c.text), c.email) << c.text;
    EXPECT_EQ(isPasswordOfLettersAndDigits(c.text), c.weak) << c.text;
    EXPECT_EQ(isURL(c.text), c.url) << c.text;
  }
  // A huge text is refused, not matched recursively.
  std::string huge(200000, 'a');
  EXPECT_FALSE(isEmail(huge + "@x.com"));
  // The refusal is the e-mail check's alone; the same 200000 letters behind a scheme are still a
  // URL.
  EXPECT_TRUE(isURL("http://" + huge));
}

TEST(TextChecks, TrimsAndEscapes) {
  EXPECT_EQ(trimSpacesAndTabs(" \t a b \t "), "a b");
  // The newline is outermost and is not trimmed here, so the spaces behind it stay too.
  EXPECT_EQ(trimSpacesAndTabs("\n a \n"), "\n a \n");
  EXPECT_EQ(trimWhitespaceAndNewlines("\r\n\t a b \n"), "a b");
  EXPECT_TRUE(isEmptyOrWhitespace(""));
  EXPECT_TRUE(isEmptyOrWhitespace(" \n\t"));
  EXPECT_FALSE(isEmptyOrWhitespace(" x "));

  EXPECT_EQ(gb18030Escaped("a-b_c.d"), "a-b_c.d");
  EXPECT_EQ(gb18030Escaped("a b~/"), "a%20b%7E%2F");
  EXPECT_EQ(gb18030Escaped("中"), "%D6%D0");  // GB 18030 bytes of the character
  EXPECT_EQ(gb18030Escaped("\xff"), "");      // not UTF-8
}

}  // namespace
}  // namespace vorel::publisher::textcheck
