/*
 * Checks what a SessionStore keeps across launches, where it keeps it and how it reads the
 * publisher's identity from the bundle. A launch is imitated by restart(), which builds a second
 * store on the same folders, so whatever it returns must have come from disk. Ordinary values go
 * to the settings file, secrets to the secure store and the device identifier to the keychain
 * values, which are also tested directly.
 */
#include "publisher/core/session_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "publisher/core/keychain.h"
#include "publisher/core/device_id.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

// The members build on one another in order: the folders from the two temporary directories, then
// the store from the folders.
class SessionStoreTest : public ::testing::Test {
 protected:
  void writePlist(const std::string& body) {
    vorel::test::writeFile(bundle_.file("PV.plist"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                        "</dict></plist>");
  }
  // A fresh process: a new store, which reads its bundle values again.
  std::unique_ptr<SessionStore> restart() { return std::make_unique<SessionStore>(folders_); }
  // Reads the file itself and not the settings object, so the tests see what is really written
  // out.
  std::string settingsFileText() { return vorel::test::readFile(SettingsSuite::standard(folders_)->filePath()); }

  vorel::test::TempDir data_;
  vorel::test::TempDir bundle_;
  const AppFolders folders_ = AppFolders::atRoot(data_.path(), bundle_.path());
  SessionStore store_{folders_};  // the store of the test's process
};

TEST_F(SessionStoreTest, LoginValuesSurviveARestart) {
  SessionStore* share = &store_;
  // A new store starts with zero, false and empty texts; the real name status is absent, which is
  // distinct from a stored 0.
  EXPECT_EQ(share->loginStyle(), 0u);
  EXPECT_FALSE(share->isNotAutoLogin());
  EXPECT_EQ(share->userName(), "");
  EXPECT_FALSE(share->realNameStatus());

  share->setLoginStyle(1);
  share->setUserName("alice");
  share->setPassword("s3cret-pw");
  share->setSessionId("sid-123");
  share->setLoginToken("tok-xyz");
  share->setSubUserName("alt");
  share->setRealNameStatus(PrefValue(int64_t{1}));
  share->setNoticeId(PrefValue(std::string("n7")));
  share->setIsNotAutoLogin(true);
  share->floatingButtonHidden = true;
  share->gameBoxUrl = "http://box";

  auto again = restart();
  ASSERT_NE(again.get(), share);
  EXPECT_EQ(again->loginStyle(), 1u);
  EXPECT_EQ(again->userName(), "alice");
  EXPECT_EQ(again->password(), "s3cret-pw");
  EXPECT_EQ(again->sessionId(), "sid-123");
  EXPECT_EQ(again->loginToken(), "tok-xyz");
  EXPECT_EQ(again->subUserName(), "alt");
  ASSERT_TRUE(again->realNameStatus());
  EXPECT_EQ(*again->realNameStatus()->integer(), 1);
  EXPECT_EQ(*again->noticeId()->string(), "n7");
  EXPECT_TRUE(again->isNotAutoLogin());
  // Memory-only values do not.
  EXPECT_FALSE(again->floatingButtonHidden);
  EXPECT_EQ(again->gameBoxUrl, "");

  // The secrets are not in the plain settings file.
  std::string settings = settingsFileText();
  // Finding the user name proves that the right file was read and already written, which gives the
  // missing secrets below their meaning.
  EXPECT_NE(settings.find("alice"), std::string::npos);
  for (const char* secret : {"s3cret-pw", "sid-123", "tok-xyz"}) EXPECT_EQ(settings.find(secret), std::string::npos);

  // Setting no value removes the stored one, so the next launch finds it absent again.
  again->setRealNameStatus(std::nullopt);
  EXPECT_FALSE(restart()->realNameStatus());
}

TEST_F(SessionStoreTest, APlainPasswordLeftBySettingsMovesToTheSecureStore) {
  // Puts the password where plain settings would hold it, before the store is first asked for it.
  SettingsSuite::standard(folders_)->setString("PV_pwd", "legacy-pw");
  SessionStore* share = &store_;
  // This first read does the move: it returns the text, takes it out of the settings file and
  // files it in the secure store under the same key, as the next lines confirm.
  EXPECT_EQ(share->password(), "legacy-pw");
  EXPECT_EQ(settingsFileText().find("legacy-pw"), std::string::npos);
  EXPECT_EQ(secureStoreGet(folders_, SessionStore::kSecretService, "PV_pwd"), "legacy-pw");
  EXPECT_EQ(restart()->password(), "legacy-pw");
}

TEST_F(SessionStoreTest, IdentityFromThePropertyList) {
  writePlist(
      "<key>MELBIX_APPID</key><string>app-9</string><key>MELBIX_GAMEID</key><integer>1234</integer>"
      "<key>MELBIX_APPKEY</key><string>k</string><key>MELBIX_AGENT</key><string>agent-5</string>");
  SessionStore* share = &store_;
  EXPECT_EQ(share->appID(), "app-9");
  // The property list has an integer here, and the store hands it out as text.
  EXPECT_EQ(share->gameID(), "1234");
  EXPECT_EQ(share->appKey(), "k");
  EXPECT_EQ(share->channelId(), "agent-5");  // no channel folder
  EXPECT_EQ(share->deviceType(), "3");
  // Kept for the life of the store even when the file changes.
  writePlist("<key>MELBIX_APPID</key><string>other</string>");
  // The value was read before the file changed and is kept; only the new store on the next line
  // sees the new one.
  EXPECT_EQ(share->appID(), "app-9");
  EXPECT_EQ(restart()->appID(), "other");
  // The default of "3" can be replaced at run time, unlike the values taken from the property list
  // above.
  share->setDeviceType("9");
  EXPECT_EQ(share->deviceType(), "9");
}

TEST_F(SessionStoreTest, ChannelFolderWinsWithoutSpacesAndLineFeeds) {
  writePlist("<key>MELBIX_AGENT</key><string>agent-5</string>");
  std::filesystem::create_directories(bundle_.file("PVAppInfo/Channel"));
  // The channel is the name of the file and its content does not matter. "ch 12\n3" loses its
  // space and line feed and becomes ch123, ahead of the agent-5 in the property list.
  vorel::test::writeFile(bundle_.file("PVAppInfo/Channel/ch 12\n3"), "");
  EXPECT_EQ(store_.channelId(), "ch123");
}

TEST_F(SessionStoreTest, MissingOrBrokenPropertyListGivesEmptyValues) {
  // No property list has been written yet; reading it reports false, and the values are empty
  // texts.
  EXPECT_FALSE(store_.readPublisherConfig());
  EXPECT_EQ(store_.appID(), "");
  vorel::test::writeFile(bundle_.file("PV.plist"), "<plist><dict><key>broken");
  EXPECT_FALSE(store_.readPublisherConfig());
  // A new store is needed to test the broken file, because the first one keeps what it has already
  // read.
  EXPECT_EQ(restart()->gameID(), "");
}

TEST_F(SessionStoreTest, DeviceIdentifierIsStableAcrossLaunches) {
  SessionStore* share = &store_;
  std::string id = share->deviceIdentifier();
  // The pattern is an upper-case random UUID: the third group starts with the version digit 4 and
  // the fourth with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << id;
  EXPECT_EQ(restart()->deviceIdentifier(), id);
  // The store, the deviceid function and the keychain entry must agree, so there is one identifier
  // and not one for each way of asking.
  EXPECT_EQ(deviceid::get(folders_), id);
  EXPECT_EQ(KeychainValues::load(folders_, deviceid::kKeychainKey), id);
}

TEST_F(SessionStoreTest, KeychainRefusesDataThatIsNoArchive) {
  std::vector<std::string> lines;
  // The observer writes to a local vector, so it has to be removed before the test returns.
  int token = addLogObserver([&](int32_t, std::string_view text) { lines.emplace_back(text); });
  KeychainValues::save(folders_, "k1", "v1");
  EXPECT_EQ(KeychainValues::load(folders_, "k1"), "v1");
  KeychainValues::save(folders_, "k1", "v2");
  EXPECT_EQ(KeychainValues::load(folders_, "k1"), "v2");
  EXPECT_FALSE(KeychainValues::load(folders_, "absent"));
  // Overwriting a value and asking for an absent key are ordinary cases and leave no log line;
  // only damaged data does.
  EXPECT_TRUE(lines.empty());

  // Four ways of not being an archive: no JSON at all, an object without the archiver mark, an
  // array, and the right mark with no root.
  const char* damaged[] = {"plain bytes", "{\"root\":\"x\"}", "[1]", "{\"$archiver\":\"vorel.keyed-archive.1\"}"};
  for (const char* data : damaged) {
    lines.clear();
    // Writes past KeychainValues, with the key as both service and account, which is where load()
    // looks.
    ASSERT_TRUE(secureStoreSet(folders_, "k2", "k2", data));
    EXPECT_FALSE(KeychainValues::load(folders_, "k2")) << data;
    ASSERT_EQ(lines.size(), 1u) << data;
    EXPECT_NE(lines[0].find("Unarchive of k2 failed"), std::string::npos);
  }
  removeLogObserver(token);

  // A damaged device identifier is replaced by a new one.
  ASSERT_TRUE(secureStoreSet(folders_, deviceid::kKeychainKey, deviceid::kKeychainKey, "junk"));
  // The junk is not returned; a new identifier of 36 characters, 32 digits and 4 hyphens, takes
  // its place. It is also saved, since the second call gives the same one.
  std::string made = deviceid::get(folders_);
  EXPECT_EQ(made.size(), 36u);
  EXPECT_EQ(deviceid::get(folders_), made);

  KeychainValues::deleteKeyData(folders_, "k1");
  EXPECT_FALSE(KeychainValues::load(folders_, "k1"));
}

}  // namespace
}  // namespace vorel::publisher
