/*
 * Checks the secure store when its items live in files under a temporary data root. The tests go
 * through the set, get, delete and accounts calls, and also look at the files behind them: their
 * permissions, names and contents. Several write or change a file directly and then call the
 * store, to show how it treats damaged or widely readable data. Each test has a folder of its own,
 * so no items carry over.
 */
#include "platform/foundation/secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "tests/support/test_support.h"

using namespace vorel;

namespace {

// Keeps only the permission bits, so a regular file's 0100600 becomes 0600. A path that cannot be
// read gives 0, which matches none of the modes expected here.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class SecureStoreTest : public testing::Test {
 protected:
  // Declared before folders, whose initializer uses its path; members are initialized in
  // declaration order.
  test::TempDir tmp;
  // Folders with no keeper of secrets: the files, whatever the session
  // offers.
  AppFolders folders = AppFolders::atRoot(tmp.path());
};

TEST_F(SecureStoreTest, SetGetDeleteByServiceAndAccount) {
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end: 3 bytes, then the 7 of " secret".
  const std::string binary("\x00\x01\xFF secret", 10);
  EXPECT_TRUE(secureStoreSet(folders, "com.game.login", "uuid", "1234-abcd"));
  EXPECT_TRUE(secureStoreSet(folders, "com.game.login", "password", binary));
  EXPECT_TRUE(secureStoreSet(folders, "com.game.other", "uuid", "other"));
  EXPECT_TRUE(secureStoreSet(folders, "com.game.login", "empty", ""));

  EXPECT_EQ(secureStoreGet(folders, "com.game.login", "uuid").value_or("<none>"), "1234-abcd");
  EXPECT_EQ(secureStoreGet(folders, "com.game.login", "password").value_or("<none>"), binary);
  // The fallback text tells a stored empty item from a missing one; both would look alike with an
  // empty fallback.
  EXPECT_EQ(secureStoreGet(folders, "com.game.login", "empty").value_or("<none>"), "");
  EXPECT_EQ(secureStoreGet(folders, "com.game.other", "uuid").value_or("<none>"), "other");
  EXPECT_FALSE(secureStoreGet(folders, "com.game.login", "missing").has_value());
  EXPECT_FALSE(secureStoreGet(folders, "no.service", "uuid").has_value());
  // The accounts come back sorted by name, though they were stored as uuid, password, empty, and
  // the other service's item is not among them.
  EXPECT_EQ(secureStoreAccounts(folders, "com.game.login"), (std::vector<std::string>{"empty", "password", "uuid"}));

  EXPECT_TRUE(secureStoreSet(folders, "com.game.login", "uuid", "replaced"));
  EXPECT_EQ(secureStoreGet(folders, "com.game.login", "uuid").value_or("<none>"), "replaced");
  EXPECT_TRUE(secureStoreDelete(folders, "com.game.login", "uuid"));
  // A second delete finds nothing and returns false, while the same account under the other
  // service is untouched.
  EXPECT_FALSE(secureStoreDelete(folders, "com.game.login", "uuid"));
  EXPECT_FALSE(secureStoreGet(folders, "com.game.login", "uuid").has_value());
  EXPECT_EQ(secureStoreGet(folders, "com.game.other", "uuid").value_or("<none>"), "other");
}

TEST_F(SecureStoreTest, OneOwnerOnlyFilePerService) {
  secureStoreSet(folders, "svc.one", "a", "1");
  secureStoreSet(folders, "svc.two", "a", "2");
  std::string one = secureStoreFileFor(folders, "svc.one"), two = secureStoreFileFor(folders, "svc.two");
  EXPECT_NE(one, two);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(one.rfind(tmp.path() + "/", 0), 0u);
  EXPECT_EQ(modeOf(one), 0600u);
  EXPECT_EQ(modeOf(two), 0600u);
  EXPECT_EQ(modeOf(tmp.path() + "/Keychain"), 0700u);
  // Item data is stored binary-safe, as base64.
  EXPECT_NE(test::readFile(one).find("\"a\":\"MQ==\""), std::string::npos);
}

TEST_F(SecureStoreTest, ServiceNamesCannotLeaveTheFolder) {
  EXPECT_TRUE(secureStoreSet(folders, "../../outside", "a", "x"));
  std::string file = secureStoreFileFor(folders, "../../outside");
  EXPECT_EQ(file.rfind(tmp.path() + "/Keychain/", 0), 0u);
  // No slash may follow the folder's own, so the "../" parts of the name created neither a
  // subfolder nor a way up.
  EXPECT_EQ(file.find('/', (tmp.path() + "/Keychain/").size()), std::string::npos);
  EXPECT_FALSE(secureStoreSet(folders, "", "a", "x"));
  EXPECT_FALSE(secureStoreGet(folders, "", "a").has_value());
}

TEST_F(SecureStoreTest, AFileOthersCanReadIsNarrowed) {
  secureStoreSet(folders, "svc", "a", "1");
  std::string file = secureStoreFileFor(folders, "svc");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // Reading alone is enough to bring the mode from 0644 back to 0600; no write is needed.
  EXPECT_EQ(secureStoreGet(folders, "svc", "a").value_or(""), "1");
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(SecureStoreTest, DamagedFileIsKeptAsideOnTheNextChange) {
  std::string file = secureStoreFileFor(folders, "svc");
  test::writeFile(file, "{not json");
  EXPECT_FALSE(secureStoreGet(folders, "svc", "a").has_value());
  // Neither a read nor a delete alters the unreadable file. Only the set below replaces it, after
  // its old text has gone to the ".damaged" file.
  EXPECT_FALSE(secureStoreDelete(folders, "svc", "a"));
  EXPECT_EQ(test::readFile(file), "{not json");
  EXPECT_TRUE(secureStoreSet(folders, "svc", "a", "new"));
  EXPECT_EQ(secureStoreGet(folders, "svc", "a").value_or(""), "new");
  EXPECT_EQ(test::readFile(file + ".damaged"), "{not json");
}

TEST_F(SecureStoreTest, DamagedItemsAreSkippedOthersRead) {
  std::string file = secureStoreFileFor(folders, "svc");
  // "MQ==" is base64 for "1", "###" is not base64, and 5 is not a string. The last two read as
  // missing without spoiling the first.
  test::writeFile(file, R"({"good": "MQ==", "bad": "###", "num": 5})");
  EXPECT_EQ(secureStoreGet(folders, "svc", "good").value_or(""), "1");
  EXPECT_FALSE(secureStoreGet(folders, "svc", "bad").has_value());
  EXPECT_FALSE(secureStoreGet(folders, "svc", "num").has_value());
}

TEST_F(SecureStoreTest, OversizedItemsAreRefused) {
  // 2 << 20 is 2097152 bytes, or 2 MiB. The refusal must also leave nothing behind, which the read
  // below checks.
  EXPECT_FALSE(secureStoreSet(folders, "svc", "big", std::string(2 << 20, 'x')));
  EXPECT_FALSE(secureStoreGet(folders, "svc", "big").has_value());
}

}  // namespace
