// The disk cache's files in vorel-player against a server on 127.0.0.1:
// replies it keeps for one run only (no-store, "Vary: *", an error status)
// are removed when the run ends; a run killed with SIGKILL cannot remove
// them, so the next run of the game does, at its start. A data root named
// with ".." keeps and reads back its stored replies as any other.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

constexpr int kRepliesOfEachKind = 20;

const char* kFetchingPage = R"(<html><body><script>
var kinds = ['nostore', 'varystar', 'missing'], left = kinds.length * COUNT;
kinds.forEach(function (kind) {
  for (var i = 0; i < COUNT; i++) {
    var x = new XMLHttpRequest();
    x.open('GET', 'runonly/' + kind + '/' + i);
    x.onload = x.onerror = function () { if (--left === 0) console.log('fetched all'); };
    x.send();
  }
});
setInterval(function () {}, 1000);
</script></body></html>)";

// The files below the data root that hold the run-only replies.
std::vector<std::string> runOnlyFiles(const std::string& home) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
    const std::string path = it->path().string();
    if (it->is_regular_file() && path.find("/game/runonly/") != std::string::npos) found.push_back(path);
  }
  return found;
}

TEST(PageCacheFiles, RepliesKeptForAKilledRunGoAtTheNextStart) {
  test::TempDir dir;
  std::string page = kFetchingPage;
  page.replace(page.find("COUNT"), 5, std::to_string(kRepliesOfEachKind));
  page.replace(page.find("COUNT"), 5, std::to_string(kRepliesOfEachKind));
  test::PageServer server({{"index.html", page}, {"later.html", "<html><body></body></html>"}},
                          [](const test::HttpTestRequest& request, test::HttpTestReply& reply) {
                            if (request.target.rfind("/game/runonly/", 0) != 0) return false;
                            reply.body = std::string(16 * 1024, 'r');
                            if (request.target.find("/nostore/") != std::string::npos) {
                              reply.header("Cache-Control", "no-store");
                            } else if (request.target.find("/varystar/") != std::string::npos) {
                              reply.header("Vary", "*");
                            } else {
                              reply.status = 404;
                            }
                            return true;
                          });
  const std::string home = dir.file("home");
  std::filesystem::create_directories(home);
  const pid_t pid = test::startProcess({test::playerPath(), "--headless", "--size", "64x64", "--console",
                                        server.entry()},
                                       home, dir.file("out"), dir.file("err"));
  ASSERT_GT(pid, 0);
  // Polled: the player writes to a file; bounded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool fetched = false;
  while (!fetched && std::chrono::steady_clock::now() < deadline) {
    fetched = test::readFile(dir.file("out")).find("fetched all\n") != std::string::npos;
    if (!fetched) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  test::waitForChild(pid, std::chrono::seconds(30));
  ASSERT_TRUE(fetched) << test::readFile(dir.file("out")) << test::readFile(dir.file("err"));
  const std::vector<std::string> left = runOnlyFiles(home);
  ASSERT_FALSE(left.empty()) << "the killed run left its replies (data and record files)";

  test::PlayerRun later = test::runPage(server.server().url("/game/later.html"), dir, 3);
  ASSERT_EQ(later.exitCode, 0) << later.err;
  const std::vector<std::string> after = runOnlyFiles(home);
  EXPECT_TRUE(after.empty()) << after.size() << " files left, the first " << after.front();
}


// The data root given as a path through ".." (as a script that runs the
// player from a tools folder names it): the page's requests answer as they
// do under any root, the first from the server and the second from what
// the cache stored of it.
TEST(PageCacheFiles, ADataRootNamedThroughDotDotReadsBackItsReplies) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("tools"));
  test::PageServer server(
      {{"index.html", R"(<html><body><script>
function get(n, then) {
  var x = new XMLHttpRequest();
  x.open('GET', 'data.txt');
  x.onload = function () { console.log('xhr ' + n + ' ' + x.status + ' ' + x.responseText); then(); };
  x.onerror = function () { console.log('xhr ' + n + ' error status ' + x.status); then(); };
  x.send();
}
get(1, function () { get(2, function () {}); });
</script></body></html>)"},
       {"data.txt", "stored words"}});
  const std::string home = dir.file("tools/../runs/home");
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "300", "--console", server.entry()}, home);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::linesStartingWith(run.out, "xhr "),
            (std::vector<std::string>{"xhr 1 200 stored words", "xhr 2 200 stored words"}))
      << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("runs/home")));
}

}  // namespace
}  // namespace vorel
