/*
 * Checks the MD5 digest, the test of a login sign and the signed query string for web pages. A
 * sign is the digest of user name, key and time joined in that order.
 */
#include "publisher/core/login_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "publisher/core/session_store.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "tests/support/test_support.h"

namespace vorel::publisher::signing {
namespace {

TEST(LoginSignature, DigestsAndLoginSigns) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(isLoginSign(md5Hex("username=u&appkey=k&logintime=5"), "u", "k", "5"));
  // The digest was made for time 6 but 5 is given, so one differing field is enough to reject it.
  EXPECT_FALSE(isLoginSign(md5Hex("username=u&appkey=k&logintime=6"), "u", "k", "5"));
}

class WebPageArgumentsTest : public ::testing::Test {
 protected:
  // Both folders are declared before session_, which is built from their paths and destroyed
  // before them.
  vorel::test::TempDir data_;
  vorel::test::TempDir bundle_;
  SessionStore session_{AppFolders::atRoot(data_.path(), bundle_.path())};
  // The settings the signing key is read from.
  RuntimeOptions settings;
};

TEST_F(WebPageArgumentsTest, Signed) {
  session_.setUserName("bob");
  session_.setSessionId("S1");
  session_.setGameID("77");
  settings.set(kWebSignKeyOption, "key123456");
  std::string sign = md5Hex("username=bob&appkey=key123456&logintime=1700000001");
  // The time is rounded, 1700000000.6 to 1700000001, and the signed time must equal the sent
  // logintime.
  EXPECT_EQ(webPageArgumentsAt(session_, 1700000000.6, settings),
            "?gid=77&gameid=77&sid=S1&username=bob&logintime=1700000001&sign=" + sign + "&device=ios");
}

}  // namespace
}  // namespace vorel::publisher::signing
