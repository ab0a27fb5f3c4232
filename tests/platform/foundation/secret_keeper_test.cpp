#include "platform/foundation/secret_keeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "tests/platform/foundation/secret_service_session.h"
#include "tests/support/test_support.h"

using namespace vorel;

namespace {

// A keeper in memory, standing in for the session's Secret Service.
class MemoryKeeper : public SecretKeeper {
 public:
  std::optional<std::string> lookup(const std::string& service, const std::string& account, bool*) override {
    auto it = items.find({service, account});
    if (it == items.end()) return std::nullopt;
    return it->second;
  }
  bool store(const std::string& service, const std::string& account, const std::string& text) override {
    if (refuse) return false;
    items[{service, account}] = text;
    return true;
  }
  bool remove(const std::string& service, const std::string& account) override {
    return items.erase({service, account}) != 0;
  }
  std::vector<std::string> accounts(const std::string& service) override {
    std::vector<std::string> out;
    for (const auto& [key, text] : items) {
      if (key.first == service) out.push_back(key.second);
    }
    return out;
  }
  std::map<std::pair<std::string, std::string>, std::string> items;
  bool refuse = false;
};

class SecretKeeperTest : public testing::Test {
 protected:
  void SetUp() override { setSecretKeeperForTesting(nullptr); }
  void TearDown() override { resetSecretKeeperForTesting(); }
  std::string fileText(const std::string& service) { return test::readFile(secureStoreFileFor(folders, service)); }
  test::TempDir tmp;
  AppFolders folders = AppFolders::atRoot(tmp.path());
  MemoryKeeper keeper;
};

// Items stored in a file before the session had a keeper stay readable and
// move into the keeper when read; the file no longer holds them.
TEST_F(SecretKeeperTest, ItemsFromTheFileMoveIntoTheKeeperWhenRead) {
  const std::string binary("\x00\x01\xFF pass", 9);
  ASSERT_TRUE(secureStoreSet(folders, "svc", "password", binary));
  ASSERT_TRUE(secureStoreSet(folders, "svc", "uuid", "1234"));
  ASSERT_NE(fileText("svc").find("password"), std::string::npos);

  setSecretKeeperForTesting(&keeper);
  EXPECT_EQ(secureStoreGet(folders, "svc", "password"), binary);
  EXPECT_EQ(keeper.items.count({"svc", "password"}), 1u);
  EXPECT_EQ(fileText("svc").find("password"), std::string::npos);
  EXPECT_NE(fileText("svc").find("uuid"), std::string::npos);  // not read yet
  EXPECT_EQ(secureStoreAccounts(folders, "svc"), (std::vector<std::string>{"password", "uuid"}));
  // From the keeper from now on, even with the file gone.
  unlink(secureStoreFileFor(folders, "svc").c_str());
  EXPECT_EQ(secureStoreGet(folders, "svc", "password"), binary);
}

// With a keeper, new items go to it and never to a file; an older copy in
// the file is dropped; a keeper that refuses leaves the file as before.
TEST_F(SecretKeeperTest, NewItemsGoToTheKeeperAndFallBackToTheFile) {
  ASSERT_TRUE(secureStoreSet(folders, "svc", "token", "old"));
  setSecretKeeperForTesting(&keeper);
  ASSERT_TRUE(secureStoreSet(folders, "svc", "token", "new"));
  ASSERT_TRUE(secureStoreSet(folders, "svc", "other", "secret text"));
  EXPECT_EQ(fileText("svc").find("token"), std::string::npos);
  EXPECT_EQ(fileText("svc").find("other"), std::string::npos);
  EXPECT_EQ(secureStoreGet(folders, "svc", "token"), "new");

  keeper.refuse = true;
  ASSERT_TRUE(secureStoreSet(folders, "svc", "kept", "in the file"));
  EXPECT_NE(fileText("svc").find("kept"), std::string::npos);
  EXPECT_EQ(secureStoreGet(folders, "svc", "kept"), "in the file");

  EXPECT_TRUE(secureStoreDelete(folders, "svc", "token"));
  EXPECT_FALSE(secureStoreGet(folders, "svc", "token"));
  EXPECT_FALSE(secureStoreDelete(folders, "svc", "token"));
  EXPECT_EQ(secureStoreAccounts(folders, "svc"), (std::vector<std::string>{"kept", "other"}));
}

// The real Secret Service: a keyring daemon on a private session bus.
TEST(SecretServiceKeeper, StoresReadsAndRemovesAnItem) {
  test::SecretServiceSession session;
  if (!session.ready()) {
    GTEST_SKIP() << "no Secret Service could be started for the test (" << session.why()
                 << "); the secure store keeps its 0600 files here";
  }
  std::unique_ptr<SecretKeeper> service = openSecretServiceKeeper();
  ASSERT_TRUE(service) << "the keeper finds the session's Secret Service";
  const std::string name = "vorel.test." + std::to_string(getpid());
  ASSERT_TRUE(service->store(name, "account", "dGV4dA=="));
  bool failed = false;
  EXPECT_EQ(service->lookup(name, "account", &failed), "dGV4dA==");
  EXPECT_FALSE(failed);
  EXPECT_EQ(service->accounts(name), std::vector<std::string>{"account"});
  EXPECT_TRUE(service->remove(name, "account"));
  EXPECT_FALSE(service->lookup(name, "account", &failed));
}

}  // namespace
