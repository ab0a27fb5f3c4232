// A page served over HTTP while the player's data folder (where the disk
// cache keeps its copies) is a real file system that is already full: the
// replies cannot be stored, yet the page, its script, its XHR and its
// picture still arrive, and no half-written copy is left for a later run
// to take as good.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::linesStartingWith;
using test::PageServer;
using test::runPage;

const char* kCachedGamePage = R"(<html><body><script src="main.js"></script><script>
console.log('page VERSION inline');
var xhr = new XMLHttpRequest();
xhr.open('GET', 'data.txt');
xhr.onload = function () { console.log('page xhr ' + xhr.status + ' ' + xhr.responseText); };
xhr.onerror = function () { console.log('page xhr error'); };
xhr.send();
var picture = new Image();
picture.onload = function () { console.log('page picture ' + picture.width + 'x' + picture.height); };
picture.onerror = function () { console.log('page picture error'); };
picture.src = 'coin.png';
</script></body></html>)";

std::string withVersion(std::string text, const std::string& version) {
  for (size_t at = text.find("VERSION"); at != std::string::npos; at = text.find("VERSION", at)) {
    text.replace(at, 7, version);
  }
  return text;
}

PageServer::Files filesOf(const std::string& version) {
  return {{"index.html", withVersion(kCachedGamePage, version)},
          {"main.js", withVersion("console.log('page VERSION script');", version)},
          {"data.txt", withVersion("VERSION data", version)},
          {"coin.png", test::readFile(test::sourceDir() + "/samples/game/img/coin.png")}};
}

// Writes until the file system refuses more; true when it did.
bool fillUp(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  bool full = false;
  for (int i = 0; i < 100000 && !full; i++) full = std::fwrite(block.data(), 1, block.size(), file) != block.size();
  std::fclose(file);
  return full;
}

TEST(PageCacheOnAFullDisk, RepliesThatCannotBeStoredStillReachThePage) {
  test::SmallFileSystem disk(1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  test::TempDir dir;
  test::writeFile(dir.file("home/keep"), "");
  ASSERT_EQ(::symlink(disk.path().c_str(), dir.file("home/games").c_str()), 0);
  ASSERT_TRUE(fillUp(disk.file("filler")));

  // Cacheable replies: a copy kept by mistake would be served next time.
  auto cacheable = [](const test::HttpTestRequest&, test::HttpTestReply& reply) {
    reply.header("Cache-Control", "max-age=3600");
    return false;
  };
  const std::vector<std::string> expected = {"page one inline", "page one script", "page picture 32x32",
                                             "page xhr 200 one data"};
  {
    PageServer server(filesOf("one"), cacheable);
    test::PlayerRun run = runPage(server.entry(), dir, 30);
    EXPECT_EQ(test::sortedLinesStartingWith(run.out, "page "), expected) << run.out << run.err;
    EXPECT_NE(run.err.find("could not be saved"), std::string::npos) << run.err;
  }

  // With room again, the next run (a new server with new files) finds no
  // copy from the full disk that passes for a stored reply.
  ASSERT_EQ(::unlink(disk.file("filler").c_str()), 0);
  PageServer server(filesOf("two"), cacheable);
  test::PlayerRun run = runPage(server.entry(), dir, 30);
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "page "),
            (std::vector<std::string>{"page picture 32x32", "page two inline", "page two script",
                                      "page xhr 200 two data"}))
      << run.out << run.err;
}

}  // namespace
}  // namespace vorel
