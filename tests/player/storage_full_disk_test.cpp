// localStorage on a full disk: the games' data folder is a real file
// system of a few hundred kilobytes. A page that writes until the disk is full
// hears QuotaExceededError for the change that could not be kept, and the
// next run of the page finds every change that returned, and none that
// threw.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// The first page writes 2 KB values until a write throws (or 1,000 of
// them went through); the second, in the same folder, reads them back.
const char* kFillingPage = R"(<html><body><script>
var value = new Array(2049).join('v');
var written = 0, failure = 'none';
for (var i = 0; i < 1000; i++) {
  try {
    localStorage.setItem('k' + i, value);
    written++;
  } catch (e) {
    failure = e.name + ' ' + e.code + ' ' + (e instanceof DOMException) + ' kept ' +
              (localStorage.getItem('k' + i) !== null);
    break;
  }
}
console.log('first run wrote ' + written + ' then ' + failure);
</script></body></html>)";

const char* kReadingPage = R"(<html><body><script>
var value = new Array(2049).join('v');
var found = 0, whole = 0;
for (var j = 0; j < 1000; j++) {
  var v = localStorage.getItem('k' + j);
  if (v !== null) found++;
  if (v === value) whole++;
}
console.log('second run finds ' + found + ' whole ' + whole);
</script></body></html>)";

TEST(StorageOnAFullDisk, AChangeThatCouldNotBeWrittenThrowsAndEveryOtherIsKept) {
  test::SmallFileSystem disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  // The player's own output stays on the big disk; the games' data (their
  // storage among it) goes to the small one.
  test::TempDir home;
  ASSERT_EQ(::symlink(disk.path().c_str(), home.file("games").c_str()), 0);
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kFillingPage);
  const std::vector<std::string> args = {"--headless", "--frames", "3", "--console", dir.file("page")};

  test::PlayerRun first = test::runPlayer(args, home.path());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::vector<std::string> lines = test::linesStartingWith(first.out, "first run wrote ");
  ASSERT_EQ(lines.size(), 1u) << first.out;
  int written = 0;
  char failure[200] = {};
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "first run wrote %d then %199[^\n]", &written, failure), 2) << lines[0];
  EXPECT_STREQ(failure, "QuotaExceededError 22 true kept false");
  EXPECT_GT(written, 10);
  EXPECT_LT(written, 1000);

  // The same game (its folder) again: what the first run was told is kept.
  test::writeFile(dir.file("page/index.html"), kReadingPage);
  test::PlayerRun second = test::runPlayer(args, home.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string count = std::to_string(written);
  EXPECT_EQ(test::linesStartingWith(second.out, "second run "),
            std::vector<std::string>{"second run finds " + count + " whole " + count})
      << second.out;
}

}  // namespace
}  // namespace vorel
