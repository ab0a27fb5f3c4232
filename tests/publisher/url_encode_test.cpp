/*
 * Checks the publisher's helpers for money, text validation, digests, encoding, order numbers,
 * bundle paths and signed web arguments. The pure functions are run over tables or single values,
 * where a row states both what is accepted and what is refused. The path and signature tests
 * depend on process-wide state: the bundle directory, the data root, the options and the ShareVale
 * instance. Their fixture sets that state up before each test and puts it back afterwards, so
 * these tests must go through it.
 */
#include "publisher/core/url_encode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/foundation/paths.h"
#include "publisher/core/share_vale.h"
#include "rt2/core/util/options.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using namespace URLEncode;

// Amounts go in and come out as decimal text. Results are rounded down to two places and lose
// trailing zeros, so 10.00 - 2.50 gives 7.5 and 0.07 * 0.5 = 0.035 gives 0.03.
TEST(URLEncode, MoneyArithmeticTable) {
  struct Case {
    const char* a;
    const char* b;
    const char* way;
    const char* result;  // null: no number
  };
  // Only "-" and "*" are known ways; any other way in the table, a malformed operand or one out of
  // range gives no result rather than zero. Exponents and surrounding spaces are accepted.
  const Case cases[] = {
      {"10", "0.333", "*", "3.33"},
      {"10", "3", "-", "7"},
      {"10.00", "2.50", "-", "7.5"},
      {"0.1", "0.2", "-", "-0.1"},
      {"1", "0.001", "-", "0.99"},     // 0.999 rounded down
      {"0", "0.001", "-", "-0.01"},    // down is toward the smaller number
      {"3", "3", "-", "0"},
      {"6.5", "10", "*", "65"},
      {"0.07", "0.5", "*", "0.03"},   // 0.035
      {"-1.5", "2", "*", "-3"},
      {"-0.001", "1", "*", "-0.01"},
      {"1e2", "0.5", "*", "50"},
      {"99999999999999999999", "0.01", "-", "99999999999999999998.99"},
      {" 12.5 ", "0.5", "-", "12"},
      {"10", "3", "+", nullptr},
      {"10", "3", "/", nullptr},
      {"abc", "3", "-", nullptr},
      {"", "3", "*", nullptr},
      {"1,0", "3", "-", nullptr},
      {"1.2.3", "1", "-", nullptr},
      {"1e", "1", "-", nullptr},
      {"9999999999999999999999999999999999999999", "1", "-", nullptr},  // beyond the range
  };
  for (const auto& c : cases) {
    std::optional<std::string> r = calculateMoney(c.a, c.b, c.way);
    if (c.result) {
      ASSERT_TRUE(r) << c.a << c.way << c.b;
      EXPECT_EQ(*r, c.result) << c.a << c.way << c.b;
    } else {
      // The dereference is safe to write here: the message is built only when the check fails, and
      // then r holds a value.
      EXPECT_FALSE(r) << c.a << c.way << c.b << " gave " << *r;
    }
  }
  // Long fractions multiply without overflow; precision below a cent goes.
  EXPECT_EQ(calculateMoney("1.0000000000000000000000000000000001", "3.0000000000000000000000000000000001", "*"), "3");
}

// Every text goes through all five validators, so a row also fixes which of them must refuse it.
TEST(URLEncode, ValidatorsTable) {
  struct Case {
    const char* text;
    bool number, telephone, email, weak, url;
  };
  // A number is any mix of digits and dots, so 1.2.3 passes while a sign or comma does not. A weak
  // password mixes letters and digits: abc123 is one, abcdef is not, and neither is the
  // 22-character mix. A URL needs a scheme starting with a letter, then "://" and no spaces, but
  // the rest may be empty.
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
    EXPECT_EQ(isWeakPswd(c.text), c.weak) << c.text;
    EXPECT_EQ(isURL(c.text), c.url) << c.text;
  }
  // A huge text is refused, not matched recursively.
  std::string huge(200000, 'a');
  EXPECT_FALSE(isEmail(huge + "@x.com"));
  // Length alone does not rule out a URL; the same long text passes here.
  EXPECT_TRUE(isURL("http://" + huge));
}

TEST(URLEncode, TextOperations) {
  EXPECT_EQ(md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The signature is the MD5 of the user name, app key and login time joined in this order. A
  // login time of 6 instead of 5 must break it.
  EXPECT_TRUE(isSignWithUserName(md5String("username=u&appkey=k&logintime=5"), "u", "k", "5"));
  EXPECT_FALSE(isSignWithUserName(md5String("username=u&appkey=k&logintime=6"), "u", "k", "5"));

  EXPECT_EQ(trimmedWhitespaceString(" \t a b \t "), "a b");
  // This trim takes spaces and tabs only, so a newline at either end stops it and protects the
  // spaces behind it.
  EXPECT_EQ(trimmedWhitespaceString("\n a \n"), "\n a \n");
  EXPECT_EQ(trimmedWhitespaceAndNewlineString("\r\n\t a b \n"), "a b");
  EXPECT_TRUE(isEmptyOrWhitespace(""));
  EXPECT_TRUE(isEmptyOrWhitespace(" \n\t"));
  EXPECT_FALSE(isEmptyOrWhitespace(" x "));

  EXPECT_EQ(URLEncodedString("a-b_c.d"), "a-b_c.d");
  // A space becomes %20, not a plus sign, and the tilde is escaped as well.
  EXPECT_EQ(URLEncodedString("a b~/"), "a%20b%7E%2F");
  EXPECT_EQ(URLEncodedString("中"), "%D6%D0");  // GB 18030 bytes of the character
  EXPECT_EQ(URLEncodedString("\xff"), "");      // not UTF-8
}

TEST(URLEncode, OrderNumbersAndTimeStamps) {
  auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The two clock readings bracket the call, so the number's time must fall between them.
  long long before = nowMs();
  std::string a = getOrderNumber();
  long long after = nowMs();
  std::string ms = std::to_string(before);
  // An order number is the time in milliseconds followed by one to four more digits.
  ASSERT_GE(a.size(), ms.size() + 1);
  ASSERT_LE(a.size(), ms.size() + 4);
  long long head = std::stoll(a.substr(0, ms.size()));
  EXPECT_GE(head, before);
  EXPECT_LE(head, after + 1);  // the milliseconds are rounded, not cut
  for (char c : a) EXPECT_TRUE(c >= '0' && c <= '9');

  // This stamp counts whole seconds, hence the division by 1000; two seconds of slack cover
  // rounding and a slow run.
  long long stamp = std::stoll(getNowTimeTimestamp());
  EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(before) / 1000.0, 2.0);
}

// Gives each test its own data root and bundle directory and a fresh ShareVale instance.
class URLEncodeBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDataRootOverride(data_.path());
    setBundleDir(bundle_.path());
    // Dropped after the overrides are set, so the instance a test asks for is made under the
    // temporary directories.
    ShareVale::distroyInstance();
  }
  // Runs before the temporary directories are destroyed, so no override is left pointing at a
  // removed path.
  void TearDown() override {
    ShareVale::distroyInstance();
    removeOption(kWebSignKeyOption);
    setBundleDir("");
    setDataRootOverride("");
  }
  test::TempDir data_;
  test::TempDir bundle_;
};

// The order of steps matters: no SDK bundle, then an empty one, then one with a file. An existing
// directory is enough to change getImagePath, but getBundlePath needs it to have content.
TEST_F(URLEncodeBundleTest, SdkBundlePaths) {
  EXPECT_EQ(getImagePath("btn.png"), "btn.png");
  EXPECT_EQ(getBundlePath(), bundle_.path());
  std::filesystem::create_directories(bundle_.file("PVSDK.bundle"));
  EXPECT_EQ(getImagePath("btn.png"), "PVSDK.bundle/btn.png");
  EXPECT_EQ(getBundlePath(), bundle_.path());  // empty: not used
  test::writeFile(bundle_.file("PVSDK.bundle/btn.png"), "x");
  EXPECT_EQ(getBundlePath(), bundle_.file("PVSDK.bundle"));
  // Pictures are files of the bundle wherever the program runs from; a
  // name without an extension is a PNG.
  EXPECT_EQ(sdkImageNamed("btn.png"), bundle_.file("PVSDK.bundle/btn.png"));
  EXPECT_EQ(sdkImageNamed("pv_tabbar_one0"), bundle_.file("PVSDK.bundle/pv_tabbar_one0.png"));
}

TEST_F(URLEncodeBundleTest, SignedWebPageArguments) {
  auto share = ShareVale::sharedInstance();
  share->setUserName("bob");
  share->setSid("S1");
  share->setGameID("77");
  setOption(kWebSignKeyOption, "key123456");
  // The login time 1700000000.6 is rounded to 1700000001, and the same rounded value must appear
  // in both the signature and the query.
  std::string sign = md5String("username=bob&appkey=key123456&logintime=1700000001");
  EXPECT_EQ(webViewURLArgumentAt(1700000000.6),
            "?gid=77&gameid=77&sid=S1&username=bob&logintime=1700000001&sign=" + sign + "&device=ios");
}

}  // namespace
}  // namespace vorel::publisher
