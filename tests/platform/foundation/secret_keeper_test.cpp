#include "platform/foundation/secret_keeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/log.h"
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
  std::string fileText(const std::string& service) { return test::readFile(secureStoreFileFor(files, service)); }
  test::TempDir tmp;
  // The data root as a program without a keeper sees it (the files), and
  // as one whose items go to the test's keeper sees it.
  AppFolders files = AppFolders::atRoot(tmp.path());
  std::shared_ptr<MemoryKeeper> keeper = std::make_shared<MemoryKeeper>();
  AppFolders kept = files.withSecretKeeper(SecretKeeperChoice::given(keeper));
};

// Items stored in a file before the program had a keeper stay readable and
// move into the keeper when read; the file no longer holds them.
TEST_F(SecretKeeperTest, ItemsFromTheFileMoveIntoTheKeeperWhenRead) {
  const std::string binary("\x00\x01\xFF pass", 9);
  ASSERT_TRUE(secureStoreSet(files, "svc", "password", binary));
  ASSERT_TRUE(secureStoreSet(files, "svc", "uuid", "1234"));
  ASSERT_NE(fileText("svc").find("password"), std::string::npos);

  EXPECT_EQ(secureStoreGet(kept, "svc", "password"), binary);
  EXPECT_EQ(keeper->items.count({"svc", "password"}), 1u);
  EXPECT_EQ(fileText("svc").find("password"), std::string::npos);
  EXPECT_NE(fileText("svc").find("uuid"), std::string::npos);  // not read yet
  EXPECT_EQ(secureStoreAccounts(kept, "svc"), (std::vector<std::string>{"password", "uuid"}));
  // From the keeper from now on, even with the file gone.
  unlink(secureStoreFileFor(files, "svc").c_str());
  EXPECT_EQ(secureStoreGet(kept, "svc", "password"), binary);
}

// With a keeper, new items go to it and never to a file; an older copy in
// the file is dropped; a keeper that refuses leaves the file as before.
TEST_F(SecretKeeperTest, NewItemsGoToTheKeeperAndFallBackToTheFile) {
  ASSERT_TRUE(secureStoreSet(files, "svc", "token", "old"));
  ASSERT_TRUE(secureStoreSet(kept, "svc", "token", "new"));
  ASSERT_TRUE(secureStoreSet(kept, "svc", "other", "secret text"));
  EXPECT_EQ(fileText("svc").find("token"), std::string::npos);
  EXPECT_EQ(fileText("svc").find("other"), std::string::npos);
  EXPECT_EQ(secureStoreGet(kept, "svc", "token"), "new");

  keeper->refuse = true;
  ASSERT_TRUE(secureStoreSet(kept, "svc", "kept", "in the file"));
  EXPECT_NE(fileText("svc").find("kept"), std::string::npos);
  EXPECT_EQ(secureStoreGet(kept, "svc", "kept"), "in the file");

  EXPECT_TRUE(secureStoreDelete(kept, "svc", "token"));
  EXPECT_FALSE(secureStoreGet(kept, "svc", "token"));
  EXPECT_FALSE(secureStoreDelete(kept, "svc", "token"));
  EXPECT_EQ(secureStoreAccounts(kept, "svc"), (std::vector<std::string>{"kept", "other"}));
}

// Each store asks the keeper its own folders carry: a second program's
// keeper (another test's) is never asked, and folders made from these
// (another bundle) keep theirs.
TEST_F(SecretKeeperTest, EachStoreAsksTheKeeperOfItsFolders) {
  test::TempDir otherRoot;
  auto otherKeeper = std::make_shared<MemoryKeeper>();
  AppFolders other = AppFolders::atRoot(otherRoot.path()).withSecretKeeper(SecretKeeperChoice::given(otherKeeper));
  ASSERT_TRUE(secureStoreSet(kept.withBundle(tmp.file("bundle")), "svc", "mine", "1"));
  ASSERT_TRUE(secureStoreSet(other, "svc", "theirs", "2"));
  EXPECT_EQ(keeper->items.size(), 1u);
  EXPECT_EQ(keeper->items.count({"svc", "mine"}), 1u);
  EXPECT_EQ(otherKeeper->items.size(), 1u);
  EXPECT_EQ(otherKeeper->items.count({"svc", "theirs"}), 1u);
  EXPECT_FALSE(secureStoreGet(other, "svc", "mine"));
  // Folders without a keeper read the files alone.
  EXPECT_FALSE(secureStoreGet(files, "svc", "mine"));
  EXPECT_TRUE(secureStoreAccounts(files, "svc").empty());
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

// libsecret keeps its first session connection for the life of the
// process: each test below that reaches a Secret Service is a suite of its
// own, which runs in a process of its own.

// The session's Secret Service as a program's choice: asked for at the
// first item only, then the same keeper for the program's life.
TEST(SessionSecretKeeperChoice, TheSessionIsProbedOnceAtTheFirstItem) {
  // The secure store's lines, at the level that shows which keeper it took.
  struct StoreLines {
    StoreLines() {
      setLogLevel(LOG_INFO);
      token = addLogObserver([this](int32_t, std::string_view text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (text.starts_with("secure store: ")) lines.emplace_back(text);
      });
    }
    ~StoreLines() {
      removeLogObserver(token);
      setLogLevel(level);
    }
    std::vector<std::string> taken() {
      std::lock_guard<std::mutex> lock(mutex);
      return lines;
    }
    int32_t level = logLevel();
    int token = 0;
    std::mutex mutex;
    std::vector<std::string> lines;
  } log;
  std::shared_ptr<SecretKeeperChoice> choice = SecretKeeperChoice::sessionService();
  test::SecretServiceSession session;
  if (!session.ready()) GTEST_SKIP() << "no Secret Service could be started for the test (" << session.why() << ")";
  EXPECT_TRUE(log.taken().empty()) << "probed before any item was asked for";
  test::TempDir tmp;
  AppFolders folders = AppFolders::atRoot(tmp.path()).withSecretKeeper(choice);
  const std::string name = "vorel.test.probe." + std::to_string(getpid());
  ASSERT_TRUE(secureStoreSet(folders, name, "account", "secret"));
  EXPECT_EQ(secureStoreGet(folders, name, "account"), "secret");
  EXPECT_EQ(secureStoreAccounts(folders, name), std::vector<std::string>{"account"});
  EXPECT_FALSE(std::filesystem::exists(secureStoreFileFor(folders, name))) << "kept in the session's keeper";
  EXPECT_TRUE(secureStoreDelete(folders, name, "account"));
  EXPECT_EQ(log.taken(), std::vector<std::string>{"secure store: the session's Secret Service"});
}

// Folders that carry no keeper (every test's, a program's that chose none)
// keep their items in the files even where the session has a Secret
// Service: a test run in a desktop session leaves nothing in its keyrings.
TEST(FoldersWithoutASecretKeeper, NeverReachTheSessionsSecretService) {
  test::SecretServiceSession session;
  if (!session.ready()) GTEST_SKIP() << "no Secret Service could be started for the test (" << session.why() << ")";
  test::TempDir tmp;
  AppFolders folders = AppFolders::atRoot(tmp.path());
  const std::string name = "vorel.test.files." + std::to_string(getpid());
  ASSERT_TRUE(secureStoreSet(folders, name, "account", "secret"));
  EXPECT_EQ(secureStoreGet(folders, name, "account"), "secret");
  EXPECT_NE(test::readFile(secureStoreFileFor(folders, name)).find("account"), std::string::npos);
  std::unique_ptr<SecretKeeper> service = openSecretServiceKeeper();
  ASSERT_TRUE(service);
  bool failed = false;
  EXPECT_FALSE(service->lookup(name, "account", &failed)) << "the session's keyring got the item";
  EXPECT_FALSE(failed);
  service->remove(name, "account");
}

}  // namespace
