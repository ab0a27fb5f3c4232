/*
 * Runs the download manager against a local HTTP server, with a real store and real files in a
 * temporary folder. The fixture listens on the notification bus and writes down each state change
 * and progress report, and the tests wait until that history shows what they expect. They then
 * compare it with the store's records, the files on disk and the requests the server received.
 * SetUp opens only the store, so a test has to call makeManager before it uses the manager.
 * Concurrency limits, the repeat window, pause and resume, relaunch, failures, network permission
 * and deletion are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/settings_suite.h"
#include "shell/download_store.h"
#include "shell/download_manager.h"
#include "shell/download_reachability.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// The bytes repeat every 23 positions, since 5 and 23 share no factor: from 'a' they run 'a', 'f',
// 'k', 'p', 'u', 'c' and so on. Data joined at the wrong offset therefore shows up. 20000 leaves a
// remainder of 13 when divided by 23, so a resumed file that started again from byte 0 would not
// match.
std::string payload(size_t size, char seed) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(seed + (i * 5) % 23);
  return body;
}

// The observers may run on other threads than the test, so the history, the running counters and
// the condition variable all go with the one mutex. Predicates passed to waitFor run with that
// mutex held.
class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<DownloadStore>(bus, root.file("store.sqlite"));
    NotificationBus& center = bus;
    tokens.push_back(center.addObserver(DownloadStateChangeNotification, [this](const Notification& n) {
      const auto* model = static_cast<const DownloadRecord*>(n.object);
      std::lock_guard<std::mutex> lock(mutex);
      // The URL and state are copied, because the record behind the pointer may change or
      // disappear after the notification.
      transitions.emplace_back(model->url, model->state);
      // The count rises on downloading and falls on finished or failed. A pause does not lower it,
      // so maxRunning is a measure of concurrency only for a test without pauses.
      if (model->state == DownloadStateDownloading) ++running;
      if (model->state == DownloadStateFinished || model->state == DownloadStateFailed) --running;
      maxRunning = std::max(maxRunning, running);
      cv.notify_all();
    }));
    tokens.push_back(center.addObserver(DownloadProgressNotification, [this](const Notification& n) {
      const auto* model = static_cast<const DownloadRecord*>(n.object);
      std::lock_guard<std::mutex> lock(mutex);
      progress.push_back({model->url, model->progress, model->tmpFileSize, model->totalFileSize});
      cv.notify_all();
    }));
  }
  void TearDown() override {
    // The manager goes first, because it works on the store by reference and its last
    // announcements still need the observers. The observers are removed next, and the store is
    // closed last.
    manager.reset();
    for (int token : tokens) bus.removeObserver(token);
    store.reset();
  }

  // The spacing waits are shortened except where a test asks for the real
  // ones; what is decided does not depend on them.
  void makeManager(int64_t maxCount, bool cellular, bool realWaits = false) {
    // The settings are written before the manager is built, so that it starts with this limit and
    // this cellular permission.
    auto defaults = SettingsSuite::standard(folders);
    defaults->setInt(DownloadMaxConcurrentCountKey, maxCount);
    defaults->setBool(DownloadAllowsCellularAccessKey, cellular);
    DownloadManager::Options options;
    // Partial files go below the test's own root. The relaunch test builds two managers on this
    // same folder and checks what the second one finds there.
    options.sessionFolder = root.file("session");
    if (!realWaits) {
      options.startWait = 0.02;
      options.createWait = 0.05;
    }
    manager = std::make_unique<DownloadManager>(bus, folders, *store, reachability, options);
  }

  static DownloadRecord request(const std::string& url, const std::string& vid) {
    DownloadRecord model;
    model.url = url;
    model.vid = vid;
    model.fileName = "pack " + vid;
    return model;
  }

  // The predicate is evaluated under the mutex, so it can read transitions and progress directly
  // but must not lock the mutex itself, which is not recursive. False means the time ran out.
  bool waitFor(const std::function<bool()>& done, int seconds = 15) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(seconds), done);
  }
  // Polls for up to 500 times 10 ms, about five seconds, because a slot is given back after the
  // state change is announced and no notification recorded here marks that moment.
  bool slotsFreed() {
    for (int i = 0; i < 500; ++i) {
      if (manager->currentCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int64_t stateOf(const std::string& url) {
    auto model = store->getModelWithUrl(url);
    // -1 stands for a URL without a record, so it cannot be mistaken for a stored state.
    return model ? model->state : -1;
  }
  // Takes no lock itself: call it from a waitFor predicate, where the mutex is already held.
  size_t countTransitions(const std::string& url, int64_t state) {
    size_t n = 0;
    // The comparison yields 0 or 1, which is added to the count.
    for (const auto& [u, s] : transitions) n += u == url && s == state;
    return n;
  }

  struct Progress {
    std::string url;
    double progress;
    uint64_t tmp, total;
  };

  // Members are declared in the order they depend on each other: the folders need the root, and
  // the reachability, store and manager need the bus. Destruction runs the other way round, so the
  // bus outlives whatever posts on it.
  test::TempDir root;
  const AppFolders folders = AppFolders::atRoot(root.path());
  NotificationBus bus;  // where the store, the manager and the network status post
  DownloadReachability reachability{bus};  // not reachable until a test says so
  std::unique_ptr<DownloadStore> store;
  std::unique_ptr<DownloadManager> manager;
  std::vector<int> tokens;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, int64_t>> transitions;
  std::vector<Progress> progress;
  int running = 0, maxRunning = 0;
};

TEST_F(DownloadManagerTest, OneAtATimeOldestWaitingFirstWithProgress) {
  std::vector<std::string> bodies = {payload(30000, 'a'), payload(20000, 'b'), payload(25000, 'c')};
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    // In a target such as "/p/2.zip" the character at index 3 is the digit, which picks the body.
    reply.body = bodies[static_cast<size_t>(request.target[3] - '0')];
    reply.dripBytes = 5000;
    reply.dripIntervalMs = 30;  // each download lasts a while, so the others wait
    return reply;
  });
  // One slot, cellular access allowed so that the unreachable status does not block, and the real
  // spacing waits.
  makeManager(1, true, true);
  std::vector<std::string> urls;
  for (int i = 0; i < 3; ++i) urls.push_back(server.url("/p/" + std::to_string(i) + ".zip"));
  for (int i = 0; i < 3; ++i) manager->startDownloadTask(request(urls[static_cast<size_t>(i)], std::to_string(i)));

  ASSERT_TRUE(waitFor([&] {
    size_t done = 0;
    // Counts finished announcements over all URLs; the wait ends when the third one arrives.
    for (const auto& [u, s] : transitions) done += s == DownloadStateFinished;
    return done == 3;
  }));
  // Held to the end of the test, so waitFor must not be used below. slotsFreed is fine, as it asks
  // the manager and never takes this mutex.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(maxRunning, 1);
  // Started in the order they were asked for (the oldest waiting first).
  std::vector<std::string> started;
  for (const auto& [u, s] : transitions) {
    if (s == DownloadStateDownloading) started.push_back(u);
  }
  EXPECT_EQ(started, urls);
  for (size_t i = 0; i < 3; ++i) {
    auto model = store->getModelWithUrl(urls[i]);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->state, DownloadStateFinished);
    EXPECT_EQ(model->vid, std::to_string(i));
    EXPECT_EQ(model->tmpFileSize, bodies[i].size());
    EXPECT_DOUBLE_EQ(model->progress, 1.0);
    EXPECT_EQ(test::readFile(model->localPath(folders)), bodies[i]);
    EXPECT_EQ(model->localPath(folders), folders.caches() + "/" + std::to_string(i) + ".zip");
  }
  // Progress rises to 1 for each download.
  double last = -1;
  std::string lastUrl;
  // The reports are read as one sequence, and the last value starts over at -1 when the URL
  // changes. That works because the downloads do not overlap. Each fraction must also match its
  // own byte counts: 15000 of 30000 has to be reported as 0.5.
  for (const Progress& p : progress) {
    if (p.url != lastUrl) last = -1;
    EXPECT_GE(p.progress, last);
    last = p.progress;
    lastUrl = p.url;
    EXPECT_DOUBLE_EQ(p.progress, static_cast<double>(p.tmp) / static_cast<double>(p.total));
  }
  EXPECT_DOUBLE_EQ(last, 1.0);
  EXPECT_TRUE(slotsFreed());
}

TEST_F(DownloadManagerTest, RepeatedStartWithinASecondIsDropped) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "zip";
    return reply;
  });
  makeManager(1, true);
  std::string url = server.url("/same.zip");
  // The first start runs on its own thread, so the second can be made while the first may still be
  // busy. The 50 ms sleep gives the first one its head start, and the stored vid "1" shows that it
  // won.
  std::thread first([&] { manager->startDownloadTask(request(url, "1")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  manager->startDownloadTask(request(url, "2"));  // well inside the second
  first.join();
  ASSERT_TRUE(waitFor([&] { return countTransitions(url, DownloadStateFinished) == 1; }));
  // Leaves time for a second request to reach the server if the repeated start had been accepted
  // after all.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(store->getAllCacheData().size(), 1u);
  EXPECT_EQ(store->getModelWithUrl(url)->vid, "1");
}

TEST_F(DownloadManagerTest, PauseKeepsResumeDataAndRestartAsksForTheRest) {
  std::string body = payload(60000, 'k');
  std::mutex serverMutex;
  int served = 0;
  HttpTestServer server([&](const HttpTestRequest& r) {
    HttpTestReply reply = test::rangeReply(r, body);
    reply.header("ETag", "\"pkg-1\"");
    std::lock_guard<std::mutex> lock(serverMutex);
    // Only the first reply stops after 20000 bytes; the second runs to its end. The counter has
    // its own mutex because replies may be built on other threads than the test's.
    if (served++ == 0) reply.holdAfterBytes = 20000;
    return reply;
  });
  makeManager(1, true);
  std::string url = server.url("/r/pkg.zip");
  manager->startDownloadTask(request(url, "7"));
  // Waits until all 20000 bytes have been reported, so that the pause happens at a known offset.
  ASSERT_TRUE(waitFor([&] { return !progress.empty() && progress.back().tmp == 20000; }));

  // A fresh record with the same URL is enough to pause: the download is found by its URL, not by
  // the object that started it.
  manager->pauseDownloadTask(request(url, "7"));
  ASSERT_TRUE(waitFor([&] { return !transitions.empty() && transitions.back().second == DownloadStatePaused; }));
  // The resume data arrives on the delegate queue; the slot is freed then.
  EXPECT_TRUE(slotsFreed());
  auto paused = store->getModelWithUrl(url);
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->state, DownloadStatePaused);
  auto described = UrlSession::describeResumeData(paused->resumeData);
  ASSERT_TRUE(described);
  // The second value of the description is the offset from which the download goes on.
  EXPECT_EQ(described->second, 20000);
  server.releaseHeld();

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the repeat window
  manager->startDownloadTask(request(url, "7"));
  ASSERT_TRUE(waitFor([&] { return countTransitions(url, DownloadStateFinished) == 1; }));
  // Comparing the whole body proves that the 20000 bytes kept and the 40000 fetched later were
  // joined at the right place.
  EXPECT_EQ(test::readFile(store->getModelWithUrl(url)->localPath(folders)), body);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The restart asks only for the missing part. With If-Range, a server sends that part only if
  // the ETag still matches, and otherwise sends the whole file, so pieces of two versions are not
  // mixed.
  EXPECT_EQ(requests[1].header("Range"), "bytes=20000-");
  EXPECT_EQ(requests[1].header("If-Range"), "\"pkg-1\"");
}

// A run killed while downloading leaves its partial file and no resume
// data: the next run's manager removes it. The partial file of a paused
// download (its resume data kept) stays and the download goes on from it;
// other files of the folder stay.
TEST_F(DownloadManagerTest, ARelaunchRemovesWhatAKilledDownloadLeftAndResumesAPausedOne) {
  std::string body = payload(60000, 'k');
  std::mutex serverMutex;
  int served = 0;
  HttpTestServer server([&](const HttpTestRequest& r) {
    HttpTestReply reply = test::rangeReply(r, body);
    reply.header("ETag", "\"pkg-1\"");
    std::lock_guard<std::mutex> lock(serverMutex);
    if (served++ == 0) reply.holdAfterBytes = 20000;
    return reply;
  });
  makeManager(1, true);
  std::string url = server.url("/r/pkg.zip");
  manager->startDownloadTask(request(url, "7"));
  ASSERT_TRUE(waitFor([&] { return !progress.empty() && progress.back().tmp == 20000; }));
  manager->pauseDownloadTask(request(url, "7"));
  ASSERT_TRUE(waitFor([&] { return !transitions.empty() && transitions.back().second == DownloadStatePaused; }));
  EXPECT_TRUE(slotsFreed());
  server.releaseHeld();
  // Destroying the manager plays the end of the application's run. The store stays open, and its
  // record keeps the resume data for the next manager.
  manager.reset();

  // Lists the session folder by name. The error code form gives an empty list instead of an
  // exception if the folder does not exist, and sorting is needed because directory order is
  // unspecified.
  auto partialFiles = [&] {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root.file("session"), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> paused = partialFiles();
  ASSERT_EQ(paused.size(), 1u);
  // What two killed runs left.
  test::writeFile(root.file("session/download-Kd81Qz"), payload(3000, 'x'));
  // Both planted names begin with "download-" but no record's resume data refers to them, which is
  // what marks them for removal. notes.txt lacks that prefix.
  test::writeFile(root.file("session/download-a0b1c2"), payload(10, 'y'));
  test::writeFile(root.file("session/notes.txt"), "kept");

  makeManager(1, true);
  std::vector<std::string> expected = {paused[0], "notes.txt"};
  std::sort(expected.begin(), expected.end());
  // Checked directly after construction, so the cleanup has to be over when the constructor
  // returns.
  EXPECT_EQ(partialFiles(), expected);
  manager->startDownloadTask(request(url, "7"));
  ASSERT_TRUE(waitFor([&] { return countTransitions(url, DownloadStateFinished) == 1; }));
  EXPECT_EQ(test::readFile(store->getModelWithUrl(url)->localPath(folders)), body);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second request comes from the new manager and still begins at byte 20000, so the partial
  // file outlived the first manager.
  EXPECT_EQ(requests[1].header("Range"), "bytes=20000-");
}

TEST_F(DownloadManagerTest, FailuresEndAsFailedAndTheNextWaitingStarts) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    if (request.target == "/missing.zip") {
      reply.status = 404;
      reply.body = "<html>not found</html>";
    } else {
      reply.body = "good";
      reply.stallMs = request.target == "/slow.zip" ? 300 : 0;
    }
    return reply;
  });
  makeManager(1, true);
  std::string missing = server.url("/missing.zip");
  std::string good = server.url("/good.zip");
  std::string refused = "http://127.0.0.1:9/refused.zip";  // the discard port: nobody listens
  // A finished file of an earlier run is replaced by the new download.
  test::writeFile(folders.caches() + "/good.zip", "stale");
  // With a single slot the three run one after another, so once the good one has finished, both
  // failures before it must have been dealt with and their slot handed on.
  manager->startDownloadTask(request(missing, "1"));
  manager->startDownloadTask(request(refused, "2"));
  manager->startDownloadTask(request(good, "3"));
  ASSERT_TRUE(waitFor([&] { return countTransitions(good, DownloadStateFinished) == 1; }));
  EXPECT_EQ(stateOf(missing), DownloadStateFailed);
  EXPECT_EQ(stateOf(refused), DownloadStateFailed);
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/missing.zip"));  // an error page is no package
  EXPECT_EQ(test::readFile(folders.caches() + "/good.zip"), "good");
  EXPECT_TRUE(slotsFreed());  // given back just after the end is announced

  // A failed download started again reuses its record and runs again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  manager->startDownloadTask(request(missing, "1"));
  ASSERT_TRUE(waitFor([&] { return countTransitions(missing, DownloadStateFailed) == 2; }));
  // Three URLs, three records: starting the missing one again added no fourth.
  EXPECT_EQ(store->getAllCacheData().size(), 3u);
}

// An installer that hears a package failed may ask for it again at once
// (the next launch, a retry button). That start comes while the failure is
// still being announced, well inside the repeat window, and must run.
TEST_F(DownloadManagerTest, AStartHeardWhileAFailureIsAnnouncedRunsAgain) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 404;
    reply.body = "gone";
    return reply;
  });
  makeManager(1, true);
  std::string url = server.url("/missing.zip");
  std::thread again;
  std::mutex againMutex;
  std::condition_variable againDecided;
  bool decided = false;
  int token = bus.addObserver(
      DownloadStateChangeNotification, [&](const Notification& n) {
        const auto* model = static_cast<const DownloadRecord*>(n.object);
        // Only the first failure starts the thread. Without the joinable check, the second failure
        // would assign to a thread that is still joinable, and that ends the program through
        // std::terminate.
        if (model->state != DownloadStateFailed || again.joinable()) return;
        // The start needs its own thread because it may have to wait for the store, while the
        // store is still busy with this announcement. Called directly from the observer, it could
        // wait for itself.
        again = std::thread([&] {
          manager->startDownloadTask(request(url, "1"));
          std::lock_guard<std::mutex> lock(againMutex);
          decided = true;
          againDecided.notify_all();
        });
        // Give the new start the chance to be decided before the
        // announcement ends; a start that waits on the store is fine too.
        std::unique_lock<std::mutex> lock(againMutex);
        // The wait is bounded and its result ignored, so a start that cannot go on until the
        // announcement ends does not lock up the test.
        againDecided.wait_for(lock, std::chrono::milliseconds(300), [&] { return decided; });
      });
  manager->startDownloadTask(request(url, "1"));
  // The result is kept and checked later instead of asserted here. An early return would destroy a
  // joinable thread and end the program, and would leave an observer registered that refers to
  // locals of this test.
  bool ranTwice = waitFor([&] { return countTransitions(url, DownloadStateFailed) == 2; });
  bus.removeObserver(token);
  if (again.joinable()) again.join();
  EXPECT_TRUE(ranTwice);
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_TRUE(slotsFreed());
}

TEST_F(DownloadManagerTest, CellularPermissionAndReachabilityDecideStarts) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "data";
    return reply;
  });
  makeManager(2, false);
  EXPECT_FALSE(manager->networkingAllowsDownloadTask());  // status 0, no cellular
  std::string url = server.url("/wait.zip");
  manager->startDownloadTask(request(url, "1"));
  // The record is already stored as waiting when the start call returns, even though the network
  // does not allow the download.
  EXPECT_EQ(stateOf(url), DownloadStateWaiting);
  EXPECT_EQ(server.requestCount(), 0u);

  // The network comes back: waiting downloads start.
  reachability.setNetworkReachabilityStatus(2);
  EXPECT_TRUE(manager->networkingAllowsDownloadTask());
  ASSERT_TRUE(waitFor([&] { return countTransitions(url, DownloadStateFinished) == 1; }));

  // With cellular access the status alone no longer blocks.
  reachability.setNetworkReachabilityStatus(0);
  // The changed permission travels over the bus under the key "object", and the checks below
  // expect it to be in force once post returns.
  bus.post(DownloadAllowsCellularAccessChangeNotification, nullptr, UserInfo{{"object", true}});
  EXPECT_TRUE(manager->allowsCellularAccess());
  EXPECT_TRUE(manager->networkingAllowsDownloadTask());
}

TEST_F(DownloadManagerTest, MaximumZeroWaitsUntilRaised) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "x";
    return reply;
  });
  makeManager(0, true);
  std::string a = server.url("/a.zip"), b = server.url("/b.zip");
  manager->startDownloadTask(request(a, "1"));
  manager->startDownloadTask(request(b, "2"));
  // A limit of zero still accepts and records both starts; they just wait.
  EXPECT_EQ(stateOf(a), DownloadStateWaiting);
  EXPECT_EQ(stateOf(b), DownloadStateWaiting);
  EXPECT_EQ(server.requestCount(), 0u);
  bus.post(DownloadMaxConcurrentCountChangeNotification, nullptr, UserInfo{{"object", int64_t{2}}});
  EXPECT_EQ(manager->maxConcurrentCount(), 2);
  // Neither download is started a second time: raising the limit from 0 to 2 alone has to set both
  // going.
  ASSERT_TRUE(waitFor([&] {
    return countTransitions(a, DownloadStateFinished) == 1 && countTransitions(b, DownloadStateFinished) == 1;
  }));
}

TEST_F(DownloadManagerTest, DeleteCancelsAndRemovesFileAndRecord) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = std::string(50000, 'd');
    // The reply stops after 1000 of 50000 bytes, so the download is certainly unfinished when it
    // is deleted.
    reply.holdAfterBytes = 1000;
    return reply;
  });
  makeManager(1, true);
  std::string url = server.url("/del.zip");
  test::writeFile(folders.caches() + "/del.zip", "old");
  manager->startDownloadTask(request(url, "1"));
  ASSERT_TRUE(waitFor([&] { return !progress.empty(); }));
  manager->deleteTaskAndCache(request(url, "1"));
  bool gone = false;
  // The record, the older file of the same name and the slot must all be gone at the same check.
  // Polling for up to about three seconds allows the cancelled transfer to wind down.
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = !store->getModelWithUrl(url) && !std::filesystem::exists(folders.caches() + "/del.zip") &&
           manager->currentCount() == 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  server.releaseHeld();
}

}  // namespace
}  // namespace vorel
