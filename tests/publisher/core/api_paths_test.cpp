/*
 * Checks how publisher addresses are formed from a host and a scheme setting. The fixture gives
 * each test its own settings object, which the test fills and passes to the lookups, so a changed
 * option shows in the next call. One test follows the named addresses as the settings change; the
 * other walks the table by index and joins its entries to the base address.
 */
#include "publisher/core/api_paths.h"

#include <gtest/gtest.h>

#include <set>

#include "runtime/core/util/options.h"

namespace vorel::publisher {
namespace {

class ApiPathsTest : public ::testing::Test {
 protected:
  // The settings the addresses are read from.
  RuntimeOptions settings;
};

TEST_F(ApiPathsTest, NamedEntriesFollowTheHostSetting) {
  settings.set(kApiHostOption, "api.example.test");
  EXPECT_EQ(apiBaseUrl(settings), "http://api.example.test/sdkapicoupon2/");
  EXPECT_EQ(payPageReferer(settings), "api.example.test://");
  EXPECT_EQ(companionAppPageUrl(settings), "http://api.example.test/vozuzov/welcome/box");
  // Entries 1, 4 and 5 depend on the settings, so the lookup by index must agree with the named
  // functions.
  EXPECT_EQ(apiEntry(1, settings), apiBaseUrl(settings));
  EXPECT_EQ(apiEntry(4, settings), payPageReferer(settings));
  EXPECT_EQ(apiEntry(5, settings), companionAppPageUrl(settings));

  settings.set(kApiSchemeOption, "https");
  EXPECT_EQ(apiBaseUrl(settings), "https://api.example.test/sdkapicoupon2/");

  // An empty setting falls back to the defaults rather than forming "http:///".
  settings.set(kApiHostOption, "");
  settings.set(kApiSchemeOption, "");
  EXPECT_EQ(apiBaseUrl(settings), std::string("http://") + kDefaultApiHost + "/sdkapicoupon2/");
}

TEST_F(ApiPathsTest, TableHasSeventyOneDistinctEntriesJoinedWithoutSeparator) {
  struct Case {
    size_t index;
    const char* text;
  };
  const Case cases[] = {
      {0, "3"},           {2, "tavroBox://"},          {3, "fanliURL"},
      {6, "Index/adddllog"}, {12, "login/dologin"},    {20, "login/logout"},
      {21, "login/setTime"}, {55, "PayBillion/getPayWayios"}, {68, "Pay/getUserSuccess"},
      {69, "Agreement/xieyi"}, {70, "User/yinsi"},
  };
  for (const auto& c : cases) EXPECT_EQ(apiEntry(c.index, settings), c.text) << c.index;
  // Index 70 is the last in use; an index past the end gives an empty string.
  EXPECT_EQ(apiEntry(71, settings), "");
  EXPECT_EQ(apiEntry(1000, settings), "");

  std::set<std::string> distinct;
  for (size_t i = 0; i < kApiEntryCount; ++i) {
    std::string entry = apiEntry(i, settings);
    // Has to stop the test here, because front() below is undefined on an empty string.
    ASSERT_FALSE(entry.empty()) << i;
    distinct.insert(entry);
    // The base address ends in a slash, so a leading slash in an entry would double it.
    if (i >= 6) {
      EXPECT_NE(entry.front(), '/') << i;
      EXPECT_EQ(apiUrl(entry, settings), apiBaseUrl(settings) + entry);
      EXPECT_EQ(apiUrl(entry, settings).find("sdkapicoupon2//"), std::string::npos) << i;
    }
  }
  // The set drops repeats, so a smaller size means two indexes share a text.
  EXPECT_EQ(distinct.size(), kApiEntryCount);
  EXPECT_EQ(apiBaseUrl(settings).back(), '/');
  EXPECT_STREQ(apipath::kPasswordLogin, "login/dologin");
}

}  // namespace
}  // namespace vorel::publisher
