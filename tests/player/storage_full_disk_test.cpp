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

// indexedDB: one 20 KB record per transaction, each begun when the one
// before ended, until one does not complete (or 200 did).
const char* kFillingDatabasePage = R"(<html><body><script>
var value = new Array(20481).join('d');
var completed = 0;
var open = indexedDB.open('saves', 1);
open.onupgradeneeded = function () { open.result.createObjectStore('kv'); };
open.onsuccess = function () {
  var db = open.result;
  function next() {
    if (completed === 200) { console.log('first run completed 200 then none'); return; }
    var tx = db.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(value, 'k' + completed);
    tx.oncomplete = function () { completed++; next(); };
    tx.onabort = function () {
      console.log('first run completed ' + completed + ' then ' + (tx.error && tx.error.name));
    };
  }
  next();
};
</script></body></html>)";

const char* kReadingDatabasePage = R"(<html><body><script>
var value = new Array(20481).join('d');
var open = indexedDB.open('saves', 1);
open.onsuccess = function () {
  var found = 0, whole = 0;
  var cursor = open.result.transaction('kv').objectStore('kv').openCursor();
  cursor.onsuccess = function () {
    var c = cursor.result;
    if (!c) { console.log('second run finds ' + found + ' whole ' + whole); return; }
    found++;
    if (c.value === value) whole++;
    c.continue();
  };
};
</script></body></html>)";

TEST(StorageOnAFullDisk, AnIndexedDBTransactionThatCannotBeSavedAbortsAndEveryCompletedOneIsKept) {
  test::SmallFileSystem disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  test::TempDir home;
  ASSERT_EQ(::symlink(disk.path().c_str(), home.file("games").c_str()), 0);
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), kFillingDatabasePage);
  const std::vector<std::string> args = {"--headless", "--frames", "600", "--console", dir.file("page")};

  test::PlayerRun first = test::runPlayer(args, home.path());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::vector<std::string> lines = test::linesStartingWith(first.out, "first run completed ");
  ASSERT_EQ(lines.size(), 1u) << first.out << first.err;
  int completed = 0;
  char failure[200] = {};
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "first run completed %d then %199[^\n]", &completed, failure), 2)
      << lines[0];
  EXPECT_STREQ(failure, "QuotaExceededError");
  EXPECT_GT(completed, 3);
  EXPECT_LT(completed, 200);

  test::writeFile(dir.file("page/index.html"), kReadingDatabasePage);
  test::PlayerRun second = test::runPlayer(args, home.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string count = std::to_string(completed);
  EXPECT_EQ(test::linesStartingWith(second.out, "second run "),
            std::vector<std::string>{"second run finds " + count + " whole " + count})
      << second.out;
}

}  // namespace
}  // namespace vorel
