/*
 * Checks what the publisher's settings store keeps, where it keeps it and what it reads from the
 * bundle. Each test works on temporary data and bundle folders, and drops the shared instance to
 * act out a new launch. Ordinary values go to the settings file, while the password, sid and login
 * token go to the secure store. Identity values come from PV.plist and the channel folder. The
 * last tests cover the device identifier and the keychain wrapper it is stored through.
 */
#include "publisher/core/share_vale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "publisher/core/pv_keychain.h"
#include "publisher/core/device_id.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

class ShareValeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDataRootOverride(data_.path());
    setBundleDir(bundle_.path());
    // Dropped after the folders are set, so the next sharedInstance() is built on this test's
    // folders and not on an earlier test's values.
    ShareVale::distroyInstance();
  }
  void TearDown() override {
    // The instance goes first, while the folders it was built on are still set.
    ShareVale::distroyInstance();
    setBundleDir("");
    setDataRootOverride("");
  }
  // The body goes into the dict as it is, without escaping, so callers pass complete key and value
  // elements.
  void writePlist(const std::string& body) {
    vorel::test::writeFile(bundle_.file("PV.plist"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                        "</dict></plist>");
  }
  // A fresh process: the shared store and the settings objects are gone.
  std::shared_ptr<ShareVale> restart() {
    // This gives up only the shared reference. A caller still holding the old pointer keeps that
    // object alive beside the new one.
    ShareVale::distroyInstance();
    return ShareVale::sharedInstance();
  }
  std::string settingsFileText() { return vorel::test::readFile(UserDefaults::standard()->filePath()); }

  vorel::test::TempDir data_;
  vorel::test::TempDir bundle_;
};

TEST_F(ShareValeTest, LoginValuesSurviveARestart) {
  auto share = ShareVale::sharedInstance();
  EXPECT_EQ(share->loginStyle(), 0u);
  EXPECT_FALSE(share->isNotAutoLogin());
  EXPECT_EQ(share->userName(), "");
  EXPECT_FALSE(share->isRz());

  share->setLoginStyle(1);
  share->setUserName("alice");
  share->setPassWord("s3cret-pw");
  share->setSid("sid-123");
  share->setLoginToken("tok-xyz");
  share->setSubUserName("alt");
  share->setIsRz(PrefValue(int64_t{1}));
  share->setNoticeId(PrefValue(std::string("n7")));
  share->setIsNotAutoLogin(true);
  share->isHideSuspend = true;
  share->iosWapBoxUrl = "http://box";

  auto again = restart();
  // share is still held, so its address cannot have been reused: a different pointer means a new
  // object.
  ASSERT_NE(again.get(), share.get());
  EXPECT_EQ(again->loginStyle(), 1u);
  EXPECT_EQ(again->userName(), "alice");
  EXPECT_EQ(again->passWord(), "s3cret-pw");
  EXPECT_EQ(again->sid(), "sid-123");
  EXPECT_EQ(again->loginToken(), "tok-xyz");
  EXPECT_EQ(again->subUserName(), "alt");
  // An ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(again->isRz());
  EXPECT_EQ(*again->isRz()->integer(), 1);
  EXPECT_EQ(*again->noticeId()->string(), "n7");
  EXPECT_TRUE(again->isNotAutoLogin());
  // Memory-only values do not.
  EXPECT_FALSE(again->isHideSuspend);
  EXPECT_EQ(again->iosWapBoxUrl, "");

  // The secrets are not in the plain settings file.
  std::string settings = settingsFileText();
  // Finding the user name shows that the file was written and read, which gives the missing
  // secrets below their meaning.
  EXPECT_NE(settings.find("alice"), std::string::npos);
  for (const char* secret : {"s3cret-pw", "sid-123", "tok-xyz"}) EXPECT_EQ(settings.find(secret), std::string::npos);

  // Setting nullopt removes the stored value: after a restart isRz is unset again, not 0.
  again->setIsRz(std::nullopt);
  EXPECT_FALSE(restart()->isRz());
}

TEST_F(ShareValeTest, APlainPasswordLeftBySettingsMovesToTheSecureStore) {
  // Written before the shared instance exists, as an earlier launch would have left it.
  UserDefaults::standard()->setString("PV_pwd", "legacy-pw");
  auto share = ShareVale::sharedInstance();
  EXPECT_EQ(share->passWord(), "legacy-pw");
  // By the time the password has been read it must be gone from the file, not merely copied to the
  // secure store.
  EXPECT_EQ(settingsFileText().find("legacy-pw"), std::string::npos);
  EXPECT_EQ(secureStoreGet(ShareVale::kSecretService, "PV_pwd"), "legacy-pw");
  EXPECT_EQ(restart()->passWord(), "legacy-pw");
}

TEST_F(ShareValeTest, IdentityFromThePropertyList) {
  writePlist(
      "<key>MELBIX_APPID</key><string>app-9</string><key>MELBIX_GAMEID</key><integer>1234</integer>"
      "<key>MELBIX_APPKEY</key><string>k</string><key>MELBIX_AGENT</key><string>agent-5</string>");
  auto share = ShareVale::sharedInstance();
  EXPECT_EQ(share->appID(), "app-9");
  // An integer in the property list is returned as text.
  EXPECT_EQ(share->gameID(), "1234");
  EXPECT_EQ(share->appKey(), "k");
  EXPECT_EQ(share->chanelid(), "agent-5");  // no channel folder
  EXPECT_EQ(share->phoneType(), "3");
  // Kept for the life of the store even when the file changes.
  writePlist("<key>MELBIX_APPID</key><string>other</string>");
  // The new file counts only after a restart, so values cannot change under a running game.
  EXPECT_EQ(share->appID(), "app-9");
  EXPECT_EQ(restart()->appID(), "other");
  share->setPhoneType("9");
  EXPECT_EQ(share->phoneType(), "9");
}

TEST_F(ShareValeTest, ChannelFolderWinsWithoutSpacesAndLineFeeds) {
  writePlist("<key>MELBIX_AGENT</key><string>agent-5</string>");
  std::filesystem::create_directories(bundle_.file("PVAppInfo/Channel"));
  // The channel is the name of the file, not its content. The space and the line feed are removed:
  // "ch 12\n3" gives ch123.
  vorel::test::writeFile(bundle_.file("PVAppInfo/Channel/ch 12\n3"), "");
  EXPECT_EQ(ShareVale::sharedInstance()->chanelid(), "ch123");
}

TEST_F(ShareValeTest, MissingOrBrokenPropertyListGivesEmptyValues) {
  EXPECT_FALSE(ShareVale::getPVPlist());
  EXPECT_EQ(ShareVale::sharedInstance()->appID(), "");
  // The file now exists but breaks off inside an element. It must give the same empty result as no
  // file, not an error.
  vorel::test::writeFile(bundle_.file("PV.plist"), "<plist><dict><key>broken");
  EXPECT_FALSE(ShareVale::getPVPlist());
  EXPECT_EQ(restart()->gameID(), "");
}

TEST_F(ShareValeTest, DeviceIdentifierIsStableAcrossLaunches) {
  auto share = ShareVale::sharedInstance();
  std::string id = share->idfaStr();
  // The form of a random (version 4) UUID in upper case: the third group starts with 4 and the
  // fourth with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << id;
  EXPECT_EQ(restart()->idfaStr(), id);
  EXPECT_EQ(deviceid::get(), id);
  // The store, deviceid and the keychain entry must agree, since all three stand for one
  // identifier.
  EXPECT_EQ(PVKeyChain::load(deviceid::kKeychainKey), id);
}

TEST_F(ShareValeTest, KeychainRefusesDataThatIsNoArchive) {
  std::vector<std::string> lines;
  int token = addLogObserver([&](int32_t, std::string_view text) { lines.emplace_back(text); });
  PVKeyChain::save("k1", "v1");
  EXPECT_EQ(PVKeyChain::load("k1"), "v1");
  PVKeyChain::save("k1", "v2");
  EXPECT_EQ(PVKeyChain::load("k1"), "v2");
  EXPECT_FALSE(PVKeyChain::load("absent"));
  // An absent key is an ordinary answer and logs nothing, unlike the damaged entries below.
  EXPECT_TRUE(lines.empty());

  // In turn: text that is not JSON, an object without the archiver mark, an array, and the right
  // mark without a root.
  const char* damaged[] = {"plain bytes", "{\"root\":\"x\"}", "[1]", "{\"$archiver\":\"vorel.keyed-archive.1\"}"};
  for (const char* data : damaged) {
    lines.clear();
    // Written past PVKeyChain, with the key as both service and account, which is where load looks
    // for it.
    ASSERT_TRUE(secureStoreSet("k2", "k2", data));
    EXPECT_FALSE(PVKeyChain::load("k2")) << data;
    // Exactly one line for each damaged entry; the ASSERT also guards lines[0].
    ASSERT_EQ(lines.size(), 1u) << data;
    EXPECT_NE(lines[0].find("Unarchive of k2 failed"), std::string::npos);
  }
  removeLogObserver(token);

  // A damaged device identifier is replaced by a new one.
  ASSERT_TRUE(secureStoreSet(deviceid::kKeychainKey, deviceid::kKeychainKey, "junk"));
  std::string made = deviceid::get();
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(made.size(), 36u);
  // The same value again shows that the replacement was saved, not made anew on each call.
  EXPECT_EQ(deviceid::get(), made);

  PVKeyChain::deleteKeyData("k1");
  EXPECT_FALSE(PVKeyChain::load("k1"));
}

}  // namespace
}  // namespace vorel::publisher
