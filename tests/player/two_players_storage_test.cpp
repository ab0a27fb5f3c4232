// Two players of one game at once (one data folder, one origin), as a
// player who opens the game twice has them: both write localStorage, each
// told every write succeeded, and a third run finds every write of both,
// as two browser tabs keep them. The two pages take turns through the
// server (neither writes its next hundred keys before both wrote their
// last), so each folds the shared journal while the other appends to it.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/player/player_process.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

constexpr int kRounds = 30;
constexpr int kKeysPerRound = 100;

std::string writingPage(const std::string& side) {
  return R"(<html><body><script>
var side = ')" + side + R"(', rounds = )" + std::to_string(kRounds) + R"(, perRound = )" +
         std::to_string(kKeysPerRound) + R"(;
var round = 0, refused = 0;
function ask(path, then) {
  var x = new XMLHttpRequest();
  x.open('GET', path);
  x.onload = then;
  x.onerror = function () { console.log('storage ' + side + ' lost the server'); };
  x.send();
}
function writeRound() {
  for (var i = 0; i < perRound; i++) {
    var n = round * perRound + i;
    try { localStorage.setItem(side + n, side + ' value ' + n); } catch (e) { refused++; }
  }
  round++;
  ask('together?side=' + side + '&round=' + round, function () {
    if (round < rounds) { writeRound(); return; }
    console.log('storage ' + side + ' wrote ' + rounds * perRound + ' refused ' + refused);
    ask('done?side=' + side, function () {});
  });
}
writeRound();
</script></body></html>)";
}

const char* kPageReadingTheKeys = R"(<html><body><script>
var found = { a: 0, b: 0 };
['a', 'b'].forEach(function (side) {
  for (var n = 0; n < )" "3000" R"(; n++) if (localStorage.getItem(side + n) === side + ' value ' + n) found[side]++;
});
console.log('storage finds a ' + found.a + ' b ' + found.b);
</script></body></html>)";

// The rounds both pages have reached, and which pages are done.
struct Turns {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, int> arrived;
  std::set<std::string> done;
  bool holding = false;  // the first page holds the database in its upgrade
  bool opening = false;  // the second page is about to open it
};

std::string queryValue(const std::string& target, const std::string& name) {
  const size_t at = target.find(name + "=");
  if (at == std::string::npos) return std::string();
  const size_t end = target.find('&', at);
  return target.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
}

// The server's part in the pages' turns: /game/together?side=S&round=R is
// answered once both pages reached round R; /game/done?side=S records that
// S is done; /game/hold (from a page holding the database) and
// /game/opening (from the page about to open it) are answered once both
// were asked.
test::PageServer::Handler takingTurns(Turns& turns) {
  return [&turns](const test::HttpTestRequest& request, test::HttpTestReply& reply) {
    const bool together = request.target.rfind("/game/together?", 0) == 0;
    const bool done = request.target.rfind("/game/done?", 0) == 0;
    const bool hold = request.target.rfind("/game/hold", 0) == 0;
    const bool opening = request.target.rfind("/game/opening", 0) == 0;
    if (!together && !done && !hold && !opening) return false;
    std::unique_lock<std::mutex> lock(turns.mutex);
    if (done) {
      turns.done.insert(queryValue(request.target, "side"));
    } else if (opening) {
      turns.changed.wait_for(lock, std::chrono::seconds(60), [&] { return turns.holding; });
      turns.opening = true;
    } else if (hold) {
      turns.holding = true;
      turns.changed.notify_all();
      turns.changed.wait_for(lock, std::chrono::seconds(60), [&] { return turns.opening; });
    } else {
      const int round = std::stoi("0" + queryValue(request.target, "round"));
      ++turns.arrived[round];
      // Answered once the other page has reached this round too (or, when
      // it never comes, after a bound: the test then fails on what the
      // pages say).
      turns.changed.wait_for(lock, std::chrono::seconds(60), [&] { return turns.arrived[round] >= 2; });
    }
    turns.changed.notify_all();
    reply.header("Cache-Control", "no-store");
    reply.body = "go";
    return true;
  };
}

// A player on the page, its output in files of its own (the two share a
// data folder). Its process id.
pid_t startPlayer(const std::string& entry, const std::string& home, const std::string& outPath) {
  return test::startProcess({test::playerPath(), "--headless", "--size", "64x64", "--console", entry}, home, outPath,
                            outPath + ".err");
}

// Runs the game's a.html and b.html in two players at once on one data
// folder until both pages said they are done (bounded), then stops them.
struct BothRuns {
  std::string home;  // the data folder they shared
  bool bothDone = false;
  std::string outA, outB;
  std::string all;  // both outputs and both error outputs, to explain a failure
};
BothRuns runBoth(const test::PageServer& server, Turns& turns, const test::TempDir& dir) {
  BothRuns runs;
  runs.home = dir.file("home");
  std::filesystem::create_directories(runs.home);
  const std::string& home = runs.home;
  const pid_t a = startPlayer(server.server().url("/game/a.html"), home, dir.file("a.out"));
  const pid_t b = startPlayer(server.server().url("/game/b.html"), home, dir.file("b.out"));
  if (a > 0 && b > 0) {
    std::unique_lock<std::mutex> lock(turns.mutex);
    runs.bothDone = turns.changed.wait_for(lock, std::chrono::seconds(240), [&] { return turns.done.size() >= 2; });
  }
  for (const pid_t player : {a, b}) {
    if (player <= 0) continue;
    kill(player, SIGTERM);
    test::waitForChild(player, std::chrono::seconds(30));
  }
  runs.outA = test::readFile(dir.file("a.out"));
  runs.outB = test::readFile(dir.file("b.out"));
  runs.all = runs.outA + test::readFile(dir.file("a.out.err")) + runs.outB + test::readFile(dir.file("b.out.err"));
  return runs;
}

TEST(TwoPlayersOfOneGame, KeepEveryLocalStorageWriteOfBoth) {
  test::TempDir dir;
  Turns turns;
  test::PageServer server(
      {{"a.html", writingPage("a")}, {"b.html", writingPage("b")}, {"read.html", kPageReadingTheKeys}},
      takingTurns(turns));
  const BothRuns runs = runBoth(server, turns, dir);
  ASSERT_TRUE(runs.bothDone) << runs.all;
  const std::string& home = runs.home;
  const std::string& outA = runs.outA;
  const std::string& outB = runs.outB;
  // Each was told every write succeeded.
  EXPECT_EQ(test::linesStartingWith(outA, "storage "), std::vector<std::string>{"storage a wrote 3000 refused 0"});
  EXPECT_EQ(test::linesStartingWith(outB, "storage "), std::vector<std::string>{"storage b wrote 3000 refused 0"});

  test::PlayerRun third = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "3", "--console", server.server().url("/game/read.html")}, home);
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(test::linesStartingWith(third.out, "storage "), std::vector<std::string>{"storage finds a 3000 b 3000"})
      << third.err;
}

// Both players download one file of the game's user folder at the same
// time (the server answers each with a body of its own, slowly, once both
// asked): each is told it succeeded, and the file holds one whole body,
// never a mix of both or nothing.
TEST(TwoPlayersOfOneGame, DownloadingOneFileAtOnceLeavesOneWholeBody) {
  test::TempDir dir;
  constexpr size_t kBodyBytes = 256 * 1024;
  std::mutex mutex;
  std::condition_variable arrived;
  int asked = 0;
  test::HttpTestServer server([&](const test::HttpTestRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    const char letter = static_cast<char>('a' + asked++);
    arrived.notify_all();
    arrived.wait_for(lock, std::chrono::seconds(60), [&] { return asked >= 2; });
    test::HttpTestReply reply;
    reply.header("Cache-Control", "no-store");
    reply.body = std::string(kBodyBytes, letter);
    reply.dripBytes = 16 * 1024;
    reply.dripIntervalMs = 20;
    return reply;
  });
  test::writeFile(dir.file("game/game.json"), "{}");
  test::writeFile(dir.file("game/game.js"), "wx.downloadFile({url: '" + server.url("/save.bin") +
                                                "', filePath: 'user://user/shared.bin',\n"
                                                "  success: function (r) { console.log('download ' + r.statusCode); },\n"
                                                "  fail: function (e) { console.log('download failed ' + e.errMsg); }});\n");
  const std::string home = dir.file("home");
  const std::vector<std::string> args = {test::playerPath(), "--headless", "--size", "64x64", "--console",
                                         dir.file("game")};
  const pid_t a = test::startProcess(args, home, dir.file("a.out"), dir.file("a.err"));
  const pid_t b = test::startProcess(args, home, dir.file("b.out"), dir.file("b.err"));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Both players say how their download ended (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string outA, outB;
  while (std::chrono::steady_clock::now() < deadline) {
    outA = test::readFile(dir.file("a.out"));
    outB = test::readFile(dir.file("b.out"));
    if (outA.find("download") != std::string::npos && outB.find("download") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(a, SIGTERM);
  kill(b, SIGTERM);
  test::waitForChild(a, std::chrono::seconds(30));
  test::waitForChild(b, std::chrono::seconds(30));
  EXPECT_EQ(test::linesStartingWith(outA, "download"), std::vector<std::string>{"download 200"})
      << test::readFile(dir.file("a.err"));
  EXPECT_EQ(test::linesStartingWith(outB, "download"), std::vector<std::string>{"download 200"})
      << test::readFile(dir.file("b.err"));
  std::string saved;
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.path().filename() == "shared.bin") {
      saved = test::readFile(entry.path().string());
      found = true;
    }
  }
  ASSERT_TRUE(found) << "the downloaded file is gone";
  EXPECT_TRUE(saved == std::string(kBodyBytes, 'a') || saved == std::string(kBodyBytes, 'b'))
      << "the file holds " << saved.size() << " bytes, " << std::count(saved.begin(), saved.end(), 'a') << " of them a";
}

// Both players use one indexedDB database. The first makes its store in
// the upgrade and holds the upgrade open while the second opens the
// database: the second waits its turn and sees the store, without an
// upgrade of its own. Then both write at once, a transaction a record:
// every transaction of both completes, and a third run finds every record.
constexpr int kTransactions = 40;

std::string databasePage(const std::string& side) {
  return R"(<html><body><script>
var side = ')" + side + R"(', count = )" + std::to_string(kTransactions) + R"(;
var upgrades = 0, failed = 0, errors = {}, round = 0;
function ask(path, sync, then) {
  var x = new XMLHttpRequest();
  x.open('GET', path, !sync);
  if (then) x.onload = then;
  x.send();
}
function report() {
  console.log('idb ' + side + ' stores ' + Array.prototype.join.call(db.objectStoreNames, ',') + ' upgrades ' + upgrades +
              ' wrote ' + count + ' failed ' + failed + ' ' + Object.keys(errors).sort().join(','));
  ask('done?side=' + side, false);
}
var db;
function writeNext() {
  if (round === count) { report(); return; }
  var n = round++;
  try {
    var tx = db.transaction('s', 'readwrite');
    tx.objectStore('s').put({ id: side + n, n: n });
    tx.oncomplete = function () { ask('together?side=' + side + '&round=' + round, false, writeNext); };
    tx.onabort = function () {
      failed++;
      errors[tx.error ? tx.error.name + ': ' + tx.error.message : 'abort'] = true;
      ask('together?side=' + side + '&round=' + round, false, writeNext);
    };
  } catch (e) {
    failed++;
    errors[e.name + ': ' + e.message] = true;
    ask('together?side=' + side + '&round=' + round, false, writeNext);
  }
}
if (side === 'b') ask('opening', true);
var request = indexedDB.open('saves', 1);
request.onupgradeneeded = function () {
  upgrades++;
  request.result.createObjectStore('s', { keyPath: 'id' });
  if (side === 'a') ask('hold', true);
};
request.onsuccess = function () { db = request.result; writeNext(); };
request.onerror = function () {
  console.log('idb ' + side + ' open failed ' + request.error.name + ': ' + request.error.message);
  ask('done?side=' + side, false);
};
</script></body></html>)";
}

const char* kPageCountingRecords = R"(<html><body><script>
var request = indexedDB.open('saves', 1);
request.onsuccess = function () {
  var count = request.result.transaction('s').objectStore('s').count();
  count.onsuccess = function () { console.log('idb finds ' + count.result); };
};
request.onerror = function () { console.log('idb finds nothing: ' + request.error.name); };
</script></body></html>)";

TEST(TwoPlayersOfOneGame, ShareAnIndexedDBDatabaseTakingTurns) {
  test::TempDir dir;
  Turns turns;
  test::PageServer server(
      {{"a.html", databasePage("a")}, {"b.html", databasePage("b")}, {"count.html", kPageCountingRecords}},
      takingTurns(turns));
  const BothRuns runs = runBoth(server, turns, dir);
  const std::string& both = runs.all;
  ASSERT_TRUE(runs.bothDone) << both;
  const std::string wrote = " wrote " + std::to_string(kTransactions) + " failed 0 ";
  EXPECT_EQ(test::linesStartingWith(runs.outA, "idb "), std::vector<std::string>{"idb a stores s upgrades 1" + wrote})
      << both;
  EXPECT_EQ(test::linesStartingWith(runs.outB, "idb "), std::vector<std::string>{"idb b stores s upgrades 0" + wrote})
      << both;

  test::PlayerRun third = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "3", "--console", server.server().url("/game/count.html")}, runs.home);
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(test::linesStartingWith(third.out, "idb "),
            std::vector<std::string>{"idb finds " + std::to_string(2 * kTransactions)})
      << third.err;
}

}  // namespace
}  // namespace vorel
