// The quota of a page's localStorage, as a page meets it: values of a
// million characters are stored until the next would pass the quota (10 MiB
// counted as UTF-16, as Chromium counts it), which throws
// QuotaExceededError and is not kept; removing one makes room again, and
// the next run finds what was stored. A store far larger than the quota on
// disk (left by an earlier version) is not loaded at the start: it stays
// on disk untouched, and the page's localStorage is empty and refuses
// changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

const char* kQuotaFillingPage = R"(<html><body><script>
var mega = new Array(1048577).join('m');
var stored = 0, failure = 'none';
for (var i = 0; i < 8; i++) {
  try {
    localStorage.setItem('k' + i, mega);
    stored++;
  } catch (e) {
    failure = e.name + ' ' + e.code + ' kept ' + (localStorage.getItem('k' + i) !== null);
    break;
  }
}
console.log('quota stored ' + stored + ' then ' + failure);
localStorage.removeItem('k0');
try {
  localStorage.setItem('k9', mega);
  console.log('quota after a removal: stored');
} catch (e) {
  console.log('quota after a removal: ' + e.name);
}
</script></body></html>)";

const char* kQuotaReadingPage = R"(<html><body><script>
var mega = new Array(1048577).join('m');
var found = [];
for (var i = 0; i < 10; i++) if (localStorage.getItem('k' + i) === mega) found.push('k' + i);
var refused = 'none';
try { localStorage.setItem('small', 'x'); } catch (e) { refused = e.name; }
console.log('quota next run finds [' + found.join(',') + '] small ' + refused);
</script></body></html>)";

TEST(LocalStorageQuota, APageStoresUpToTheQuotaAndAStoreFarPastItIsNotLoaded) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kQuotaFillingPage);
  const std::vector<std::string> args = {"--headless", "--frames", "3", "--console", dir.file("page")};
  test::PlayerRun first = test::runPlayer(args, dir.file("home"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(test::linesStartingWith(first.out, "quota "),
            (std::vector<std::string>{"quota stored 4 then QuotaExceededError 22 kept false",
                                      "quota after a removal: stored"}))
      << first.out << first.err;

  test::writeFile(dir.file("page/index.html"), kQuotaReadingPage);
  test::PlayerRun second = test::runPlayer(args, dir.file("home"));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(test::linesStartingWith(second.out, "quota "),
            std::vector<std::string>{"quota next run finds [k1,k2,k3,k9] small none"})
      << second.out << second.err;

  // The store replaced by one of 200 MiB (sparse: nothing is written).
  std::string suite;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("home"))) {
    const std::string name = entry.path().string();
    if (name.size() > 13 && name.compare(name.size() - 13, 13, ".json.journal") == 0) {
      suite = name.substr(0, name.size() - 8);
    }
  }
  ASSERT_FALSE(suite.empty());
  std::filesystem::remove(suite + ".journal");
  test::writeFile(suite, "");
  const uintmax_t big = uintmax_t{200} << 20;
  std::filesystem::resize_file(suite, big);
  test::PlayerRun third = test::runPlayer(args, dir.file("home"));
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(test::linesStartingWith(third.out, "quota "),
            std::vector<std::string>{"quota next run finds [] small QuotaExceededError"})
      << third.out << third.err;
  EXPECT_NE(third.err.find("takes 209715200 bytes, more than the 134217728 read at a start; it is left as it is"),
            std::string::npos)
      << third.err;
  EXPECT_EQ(std::filesystem::file_size(suite), big);
  EXPECT_FALSE(std::filesystem::exists(suite + ".damaged"));
}

}  // namespace
}  // namespace vorel
