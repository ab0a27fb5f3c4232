// Each game vorel-player runs keeps its data apart: mini-games by their
// folder, web pages by their origin. One game clearing its storage leaves
// another's storage, files and databases as they were; the same game finds
// its data again in a later run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// A mini-game that tells what it finds, then clears everything of its own
// and leaves its name in storage and in a user file.
std::string keeperGame(const std::string& name) {
  return R"(
var fsm = wx.getFileSystemManager();
var file = wx.env.USER_DATA_PATH + '/save.txt';
var found = 'none';
try { found = fsm.readFileSync(file, 'utf8'); } catch (e) {}
console.log('data )" + name + R"( storage=' + (wx.getStorageSync('who') || 'none') + ' keys=' +
            wx.getStorageInfoSync().keys.length + ' file=' + found);
wx.clearStorageSync();
wx.setStorageSync('who', ')" + name + R"(');
fsm.writeFileSync(file, ')" + name + R"(', 'utf8');
)";
}

std::string runGame(const test::TempDir& dir, const std::string& folder) {
  test::PlayerRun run = test::runPlayer({"--headless", "--size", "64x64", "--frames", "10", "--console", folder},
                                        dir.file("home"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = test::linesStartingWith(run.out, "data ");
  return lines.empty() ? std::string("no answer: ") + run.out + run.err : lines.front();
}

TEST(GameData, MiniGamesOfDifferentFoldersKeepTheirOwnStorageAndFiles) {
  test::TempDir dir;
  for (const char* name : {"a", "b"}) {
    test::writeFile(dir.file(std::string("games/") + name + "/game.js"), keeperGame(name));
    test::writeFile(dir.file(std::string("games/") + name + "/game.json"), "{}");
  }
  const std::string a = dir.file("games/a");
  const std::string b = dir.file("games/b");
  EXPECT_EQ(runGame(dir, a), "data a storage=none keys=0 file=none");
  EXPECT_EQ(runGame(dir, b), "data b storage=none keys=0 file=none") << "b sees nothing of a's";
  EXPECT_EQ(runGame(dir, a), "data a storage=a keys=1 file=a") << "b's clearing left a's data";
  EXPECT_EQ(runGame(dir, b), "data b storage=b keys=1 file=b");
}

// A page that tells what its origin stored before, then stores its own.
const char* kOriginPage = R"(<html><body><script>
var before = localStorage.getItem('who');
var open = indexedDB.open('keep', 1);
open.onupgradeneeded = function (e) { e.target.result.createObjectStore('kv'); };
open.onsuccess = function (e) {
  var db = e.target.result;
  db.transaction('kv').objectStore('kv').get('who').onsuccess = function (ev) {
    console.log('data ' + location.pathname + ' storage=' + before + ' db=' + ev.target.result);
    localStorage.setItem('who', location.pathname);
    db.transaction('kv', 'readwrite').objectStore('kv').put(location.pathname, 'who');
  };
};
</script></body></html>)";

TEST(GameData, WebPagesKeepTheirDataByOrigin) {
  test::TempDir dir;
  auto serve = [](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.body = kOriginPage;
    return reply;
  };
  test::HttpTestServer first(serve);
  test::HttpTestServer second(serve);
  auto visit = [&](const std::string& url) {
    test::PlayerRun run =
        test::runPlayer({"--headless", "--size", "64x64", "--frames", "30", "--console", url}, dir.file("home"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = test::linesStartingWith(run.out, "data ");
    return lines.empty() ? std::string("no answer: ") + run.out + run.err : lines.front();
  };
  EXPECT_EQ(visit(first.url("/one.html")), "data /one.html storage=null db=undefined");
  EXPECT_EQ(visit(second.url("/two.html")), "data /two.html storage=null db=undefined")
      << "another port is another origin";
  EXPECT_EQ(visit(first.url("/three.html")), "data /three.html storage=/one.html db=/one.html")
      << "the same origin finds its data";
}

}  // namespace
}  // namespace vorel
