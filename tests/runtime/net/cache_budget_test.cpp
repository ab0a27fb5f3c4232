#include "runtime/net/cache_budget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

void writeAged(const std::string& path, const std::string& content, int64_t ageSeconds) {
  test::writeFile(path, content);
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
  std::filesystem::last_write_time(path, when);
}

class CacheBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.setWorkDirectory(work_.path());
    std::filesystem::create_directories(folder());
  }
  std::string folder() const { return work_.path() + "/http/127.0.0.1_80"; }

  test::TempDir work_;
  GameFiles files_;
};

// Temporary files of writes a run never finished go once they are a day
// old, whichever naming wrote them (the side file's own name with a suffix
// in earlier versions, a short name of its own now); younger ones may be
// another transfer's and stay, and stored entries stay.
TEST_F(CacheBudgetTest, LeftoversOfEitherNamingAreSweptAfterADay) {
  const int64_t twoDays = 2 * 24 * 60 * 60;
  const std::string dir = folder() + "/";
  struct Case {
    std::string name;
    int64_t age;
    bool stays;
  };
  const Case cases[] = {
      {"a.png#header.tmp-Xy12Zq", twoDays, false},
      {".write-Ab34Cd", twoDays, false},
      {"b.bin#temp.4242", twoDays, false},
      {".write-Ef56Gh", 60, true},
      {"c.png", twoDays, true},
      {"c.png#header", twoDays, true},
  };
  for (const Case& c : cases) writeAged(dir + c.name, "bytes", c.age);
  CacheBudget budget(files_, 1 << 20, 100);
  test::writeFile(dir + "new.png", "new");
  budget.noteStored(dir + "new.png", 3);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir + c.name), c.stays) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "new.png"));
}

// A leftover is no entry: with room for one entry, the stored one and the
// one just stored do not make way for it, and it is not made an entry
// that pushes them out.
TEST_F(CacheBudgetTest, AFreshLeftoverIsNotCountedAsAnEntry) {
  const std::string dir = folder() + "/";
  writeAged(dir + ".write-Ij78Kl", std::string(1000, 'x'), 60);
  writeAged(dir + "old.png", "old", 120);
  CacheBudget budget(files_, 1 << 20, 2);
  test::writeFile(dir + "new.png", "new");
  budget.noteStored(dir + "new.png", 3);
  EXPECT_TRUE(std::filesystem::exists(dir + "old.png")) << "two entries fit the budget of two";
  EXPECT_TRUE(std::filesystem::exists(dir + "new.png"));
  EXPECT_TRUE(std::filesystem::exists(dir + ".write-Ij78Kl"));
}

}  // namespace
}  // namespace vorel
