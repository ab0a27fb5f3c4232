// The HTTP transport against real servers on 127.0.0.1: statuses,
// redirects, conditional replies, progress, time-outs, abort, pause and
// resume with Range, and the download file's fate.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/disk_cache.h"
#include "runtime/core/util/file_util.h"
#include "runtime/net/http_request_queue.h"
#include "runtime/net/http_task.h"
#include "runtime/net/network.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Whether a download file of the data file ("<file>#temp", with the
// writing process's id and maybe a task's after it) is left beside it.
bool downloadFileLeft(const std::string& dataFile) {
  // A task may add its own ending to the name tempPathFor() gives, so the folder is searched for
  // names that begin with it. If the folder cannot be opened, the error code makes the range empty
  // and the answer is false.
  const std::filesystem::path path(DiskCache::tempPathFor(dataFile));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    // rfind() with position 0 can match only at the start, which makes it a prefix test.
    if (entry.path().filename().string().rfind(path.filename().string(), 0) == 0) return true;
  }
  return false;
}

using namespace std::chrono_literals;
using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// The callback returns this as the current time, so tests can compare the saved time lines with an
// exact text.
constexpr int64_t kClock = 1700000000;

// What a task reported, shared between the transfer thread and the test.
struct Record {
  // The callback takes this lock for each write. Only progress and completion notify the condition
  // variable, so a test can wait for those two but not for headers or saved entries.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, int>> headers;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<std::pair<std::string, std::string>> saved;  // path, serialized headers
  // The value -1 means that no completion has been reported. waitDone() takes any value from 0 up
  // as the end, so the task kinds must not be negative.
  int kind = -1;
  HttpTask* task = nullptr;

  // Returns false when the limit passes, so a transfer that hangs fails its test instead of
  // blocking the run. The predicate also covers a completion that was reported before the wait
  // began.
  bool waitDone(std::chrono::milliseconds limit = 30s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [this] { return kind >= 0; });
  }
  // Looks at the latest report alone, which is enough because the loaded count grows during a
  // transfer.
  bool waitProgress(uint64_t atLeast, std::chrono::milliseconds limit = 30s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return !progress.empty() && progress.back().first >= atLeast; });
  }
  size_t progressCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return progress.size();
  }
};

// Copies each report into the shared Record, on whatever thread the queue calls it. The Record is
// held by shared pointer, so it lives on for whichever of the test and the callback needs it last.
class RecordingCallback : public IUrlTaskCallback {
 public:
  explicit RecordingCallback(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  void onHeader(const std::string& json, int status) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->headers.emplace_back(json, status);
  }
  void onSaveHeaders(const std::string& path, const CacheEntryRecord& entry, int status) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    // The entry is kept as text so that tests can search it for single lines. Nothing is written
    // to disk here, which is why tests look in the saved list and not for a side file.
    record_->saved.emplace_back(path, serializeCacheEntry(entry));
  }
  void onProgress(uint64_t loaded, uint64_t total) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->progress.emplace_back(loaded, total);
    record_->changed.notify_all();
  }
  void onComplete(int kind, HttpTask* task) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->kind = kind;
    record_->task = task;
    record_->changed.notify_all();
  }
  int64_t currentTime() override { return kClock; }

 private:
  std::shared_ptr<Record> record_;
};

// Gives each test a running queue, a folder of its own and helpers that build a task and wait for
// its end. A test usually makes a server, then a Record and a task, calls run(), checks the
// results and hands the task back with finish().
class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { queue_.start(); }
  // Stops whatever a failed test left running while the options and the queue still exist. It also
  // runs after a test that has cancelled already, so a second call must do no harm.
  void TearDown() override { queue_.cancelAll(); }

  // A task for the URL; file results go to savePath (cache-chosen when asked).
  HttpTask* makeTask(const std::string& url, int method, std::shared_ptr<Record> record, const std::string& savePath = "",
                     bool cacheChose = false, uint32_t timeoutMs = 0) {
    auto* request = new RequestInfo();
    request->url = url;
    request->method = method;
    request->timeout = timeoutMs;
    // A path the caller names goes into the request. One the cache chose goes into the task
    // together with cacheChoseFile, and only tasks of that kind are expected to save a cache
    // entry.
    if (!cacheChose) request->savePath = savePath;
    // The tests free neither the request nor the callback. They give the task to queue_.finish()
    // or, if the queue never took it, delete the task.
    auto* task = new HttpTask(request, new RecordingCallback(record));
    if (cacheChose) {
      task->savePath = savePath;
      task->cacheChoseFile = true;
    }
    return task;
  }
  // Runs a task to its end; the task stays alive for inspection.
  std::shared_ptr<Record> run(HttpTask* task, const std::shared_ptr<Record>& record) {
    // finish() is left to the caller, since status, body and paths are read from the task after
    // this returns. Read them before finish(), not after.
    queue_.add(task);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(record->waitDone()) << "the transfer never ended";
    return record;
  }

  // The options the queue reads (made first, gone after it).
  RuntimeOptions options_;
  HttpRequestQueue queue_{options_};
  test::TempDir dir_;
};

std::string body(const HttpTask* task) { return std::string(task->body.begin(), task->body.end()); }

TEST_F(HttpTransportTest, OkIntoMemoryDeliversHeadersOnceThenBody) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "hello body";
    reply.header("X-Test", "yes");
    return reply;
  });
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/mem"), RequestInfo::kGetToMemory, record);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_EQ(task->status, 200);
  EXPECT_EQ(body(task), "hello body");
  // Asserted, not expected, because the next line indexes the list.
  ASSERT_EQ(record->headers.size(), 1u);
  EXPECT_EQ(record->headers[0].second, 200);
  EXPECT_NE(record->headers[0].first.find("\"X-Test\":\"yes\""), std::string::npos) << record->headers[0].first;
  EXPECT_TRUE(record->saved.empty()) << "memory results write no side file";
  queue_.finish(task);
  EXPECT_EQ(queue_.taskCount(), 0u);
}

// A server that answers a request without Range with its partial status
// (some file hosts send 206 with the whole file): the page hears 206, as a
// browser reports it, and gets the body.
TEST_F(HttpTransportTest, APartialStatusToTheFirstRequestIsReportedAsSent) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 206;
    reply.body = "0123456789";
    // The range covers all ten bytes and the request asked for none. The status must come through
    // as 206 here, unlike in the resume test, where a 206 to the second request leaves the first
    // status standing.
    reply.header("Content-Range", "bytes 0-9/10");
    return reply;
  });
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/partial"), RequestInfo::kGetToMemory, record);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_EQ(task->status, 206);
  EXPECT_EQ(body(task), "0123456789");
  queue_.finish(task);
}

TEST_F(HttpTransportTest, CacheDownloadReplacesDataFileAndSavesTimeLines) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "new content";
    reply.header("ETag", "\"v2\"");
    return reply;
  });
  std::string data = dir_.file("cache/entry.bin");
  // The old file is there first, so the test proves replacement and not just creation.
  test::writeFile(data, "old content");
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/file"), RequestInfo::kGetToCache, record, data, true);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_EQ(test::readFile(data), "new content");
  EXPECT_FALSE(downloadFileLeft(data)) << "the #temp file is gone";
  ASSERT_EQ(record->saved.size(), 1u);
  EXPECT_EQ(record->saved[0].first, data);
  const std::string& side = record->saved[0].second;
  EXPECT_NE(side.find("ETag: \"v2\"\r\n"), std::string::npos) << side;
  // Both time lines carry kClock, which shows that they come from the callback's currentTime() and
  // not from the system clock.
  EXPECT_NE(side.find("Vorel-Response-Time: 1700000000\r\n"), std::string::npos) << side;
  EXPECT_NE(side.find("Vorel-Save-Time: 1700000000\r\n"), std::string::npos) << side;
  EXPECT_NE(side.find("URL: " + server.url("/file") + "\r\n"), std::string::npos) << side;
  // The length is that of the body, and "new content" has 11 bytes.
  EXPECT_NE(side.find("Length: 11\r\n"), std::string::npos) << side;
  queue_.finish(task);
}

TEST_F(HttpTransportTest, NamedFileDownloadSavesNoSideFile) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = std::string(5000, 'z');
    return reply;
  });
  std::string target = dir_.file("deep/folder/named.bin");
  auto record = std::make_shared<Record>();
  // The path is named by the caller and cacheChoseFile stays unset, which is why no entry may be
  // saved.
  HttpTask* task = makeTask(server.url("/named"), RequestInfo::kGetToFile, record, target);
  run(task, record);
  EXPECT_EQ(test::readFile(target), std::string(5000, 'z'));
  EXPECT_TRUE(record->saved.empty());
  ASSERT_FALSE(record->progress.empty());
  // The last report must show the transfer complete, with loaded and total both at 5,000.
  EXPECT_EQ(record->progress.back(), (std::pair<uint64_t, uint64_t>{5000, 5000}));
  queue_.finish(task);
}

TEST_F(HttpTransportTest, RedirectEndsWithTheLocationAndNoHeaders) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    if (request.target == "/old/page") {
      reply.status = 302;
      // A relative location is resolved against the request URL: from /old/page the folder is
      // /old/, the two dots lead to the root, and the result is /new/page?x=1.
      reply.header("Location", "../new/page?x=1");
      reply.body = "moved";
    }
    return reply;
  });
  std::string data = dir_.file("r.bin");
  test::writeFile(data, "kept");
  for (int method : {RequestInfo::kGetToCache, RequestInfo::kGetToMemory}) {
    SCOPED_TRACE(method);
    auto record = std::make_shared<Record>();
    // The memory request names the data file as well, so the check below also shows that a
    // redirect of a memory request leaves that file alone.
    HttpTask* task = makeTask(server.url("/old/page"), method, record, data, method == RequestInfo::kGetToCache);
    run(task, record);
    EXPECT_EQ(record->kind, kTaskRedirect);
    EXPECT_EQ(task->status, 302);
    // The transport does not follow the redirect itself. It puts the next URL into the request and
    // ends with kTaskRedirect, leaving the next step to whoever handles the completion.
    EXPECT_EQ(task->request->url, server.url("/new/page?x=1"));
    EXPECT_TRUE(record->headers.empty()) << "nothing is reported for a redirect";
    EXPECT_EQ(test::readFile(data), "kept");
    EXPECT_FALSE(downloadFileLeft(data));
    queue_.finish(task);
  }
}

// A stored redirect would answer the URL with the body kept before it.
TEST_F(HttpTransportTest, RedirectsAreNotKeptInTheCache) {
  HttpTestServer server([&](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 301;
    // Nothing needs to listen at this address, because the task ends before the target is asked
    // for.
    reply.header("Location", "http://127.0.0.1:1/elsewhere");
    return reply;
  });
  auto record = std::make_shared<Record>();
  std::string data = dir_.file("p.bin");
  test::writeFile(data, "earlier body");
  HttpTask* task = makeTask(server.url("/p"), RequestInfo::kGetToCache, record, data, true);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskRedirect);
  EXPECT_TRUE(record->saved.empty());
  EXPECT_EQ(test::readFile(data), "earlier body");
  queue_.finish(task);
}

// A 304 confirms the stored reply only while it is whole: a cut data file
// (a power cut, a full disk) goes, and the request is sent again without
// validators.
TEST_F(HttpTransportTest, NotModifiedKeepsAWholeFileAndRefetchesACutOne) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    // The 304 depends on the validator: a request that comes without If-None-Match gets a 200 with
    // a full body. That is why dropping the validators is enough to get the file anew.
    reply.status = request.header("If-None-Match") == "\"v1\"" ? 304 : 200;
    reply.header("ETag", "\"v1\"");
    reply.body = reply.status == 200 ? "full" : "";
    return reply;
  });
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    std::string data = dir_.file(cut ? "cut.bin" : "n.bin");
    CacheEntryRecord stored;
    stored.url = server.url("/n");
    // Both runs record 11 bytes. The whole file holds "cached copy" and matches, the cut one holds
    // "cached", 6 bytes, and the difference is what gives it away.
    stored.length = std::string("cached copy").size();
    stored.savedAt = kClock - 100;
    stored.server.parse("ETag: \"v1\"\r\n");
    test::writeFile(DiskCache::headerPathFor(data), serializeCacheEntry(stored));
    test::writeFile(data, cut ? "cached" : "cached copy");
    auto record = std::make_shared<Record>();
    HttpTask* task = makeTask(server.url("/n"), RequestInfo::kGetToCache, record, data, true);
    task->request->headers.push_back("If-None-Match: \"v1\"");
    run(task, record);
    EXPECT_EQ(task->status, 304);
    EXPECT_FALSE(downloadFileLeft(data));
    if (!cut) {
      EXPECT_EQ(record->kind, kTaskFinished);
      ASSERT_EQ(record->headers.size(), 1u);
      EXPECT_EQ(record->headers[0].second, 200) << "a 304 is reported as 200";
      EXPECT_EQ(test::readFile(data), "cached copy");
      // The confirmed entry is saved again although no body came.
      ASSERT_EQ(record->saved.size(), 1u);
    } else {
      // A cut file ends the task the way a redirect does, but with the same URL. The validators
      // must be gone by then, or the server would answer 304 again with no file left to confirm.
      EXPECT_EQ(record->kind, kTaskRedirect) << "sent again";
      EXPECT_EQ(task->request->url, server.url("/n"));
      EXPECT_TRUE(record->headers.empty());
      EXPECT_TRUE(record->saved.empty());
      // The data file and its side file go together, so no record is left that describes a missing
      // body.
      EXPECT_FALSE(fileExists(data));
      EXPECT_FALSE(fileExists(DiskCache::headerPathFor(data)));
      for (const std::string& line : task->request->headers) EXPECT_FALSE(isConditionalHeaderLine(line)) << line;
    }
    queue_.finish(task);
  }
}

// An error page reaches the listener in a file of its own; a stored good
// file stays as it was, and nothing is kept for a URL that had none.
TEST_F(HttpTransportTest, ErrorReplyNeverReplacesAGoodFile) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 404;
    reply.body = "not found page";
    return reply;
  });
  std::string good = dir_.file("good.bin");
  test::writeFile(good, "good data");
  std::string fresh = dir_.file("fresh.bin");
  // The first path has a stored file and the second has none. The error page must be readable at
  // resultPath in both runs without either path being written.
  for (const std::string& path : {good, fresh}) {
    auto record = std::make_shared<Record>();
    HttpTask* task = makeTask(server.url("/missing"), RequestInfo::kGetToCache, record, path, true);
    run(task, record);
    EXPECT_EQ(record->kind, kTaskFinished) << "an HTTP error is no transport error";
    ASSERT_EQ(record->headers.size(), 1u);
    EXPECT_EQ(record->headers[0].second, 404);
    EXPECT_FALSE(downloadFileLeft(path));
    ASSERT_FALSE(task->resultPath.empty());
    EXPECT_EQ(test::readFile(task->resultPath), "not found page");
    queue_.finish(task);
  }
  EXPECT_EQ(test::readFile(good), "good data");
  EXPECT_FALSE(fileExists(fresh));
}

TEST_F(HttpTransportTest, TwoDownloadsOfOneFileAtOnceDoNotMix) {
  std::string content;
  for (int i = 0; i < 6000; ++i) content += static_cast<char>('0' + i % 10);
  HttpTestServer server([&](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = content;
    // Six portions 10 ms apart stretch each reply to about 50 ms, so that the two downloads
    // overlap.
    reply.dripBytes = 1000;
    reply.dripIntervalMs = 10;
    return reply;
  });
  std::string data = dir_.file("shared/entry.bin");
  auto first = std::make_shared<Record>();
  auto second = std::make_shared<Record>();
  HttpTask* a = makeTask(server.url("/same"), RequestInfo::kGetToCache, first, data, true);
  HttpTask* b = makeTask(server.url("/same"), RequestInfo::kGetToCache, second, data, true);
  queue_.add(a);
  queue_.add(b);
  // The temporary path is set by the time add() returns. Separate names keep the two bodies apart
  // until each one ends in the same data file.
  EXPECT_NE(a->tempPath, b->tempPath);
  ASSERT_TRUE(first->waitDone());
  ASSERT_TRUE(second->waitDone());
  EXPECT_EQ(first->kind, kTaskFinished);
  EXPECT_EQ(second->kind, kTaskFinished);
  EXPECT_EQ(test::readFile(data), content);
  EXPECT_FALSE(fileExists(a->tempPath));
  EXPECT_FALSE(fileExists(b->tempPath));
  queue_.finish(a);
  queue_.finish(b);
}

TEST_F(HttpTransportTest, HeadFinishesWithEmptyBody) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    // The server announces 1,234 bytes that a HEAD reply never carries. The transfer must end
    // without waiting for them and still report the length.
    reply.body = std::string(1234, 'h');
    return reply;
  });
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/head"), RequestInfo::kHead, record);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_TRUE(task->body.empty());
  ASSERT_EQ(record->headers.size(), 1u);
  EXPECT_NE(record->headers[0].first.find("\"Content-Length\":\"1234\""), std::string::npos);
  EXPECT_EQ(server.requests().at(0).method, "HEAD");
  queue_.finish(task);
}

TEST_F(HttpTransportTest, BodiesHeadersAndEncodingGoOnTheWire) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply(); });
  struct Case {
    int method;
    const char* wireMethod;
  };
  // An upload goes out as POST, the same as kPost.
  const Case cases[] = {{RequestInfo::kPost, "POST"},      {RequestInfo::kPut, "PUT"},     {RequestInfo::kUpload, "POST"},
                        {RequestInfo::kDelete, "DELETE"},  {RequestInfo::kOptions, "OPTIONS"}};
  for (Case c : cases) {
    auto record = std::make_shared<Record>();
    // The space becomes %20 and the two bytes of the accented letter become %C3%A9. %41 and %2F
    // are valid escapes and stay undecoded, while %zz is none, so its percent sign turns into %25.
    HttpTask* task = makeTask(server.url("/a b/%41%zz?q=\xC3\xA9&r=%2F"), c.method, record);
    task->request->body.assign("payload=1", 9);
    // The value of X-One loses the spaces around it and X-Empty goes out with no value. The line
    // with a break inside is dropped as a whole, so not even its first half reaches the server.
    task->request->headers = {"X-One:  1 ", "no colon line", "X-Evil: a\r\nX-Injected: b", "X-Empty:"};
    run(task, record);
    queue_.finish(task);
  }
  auto requests = server.requests();
  // Each run waits for its end before the next begins, so request i belongs to case i. The equal
  // count makes the indexing below valid.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const HttpTestRequest& r = requests[i];
    EXPECT_EQ(r.method, cases[i].wireMethod);
    EXPECT_EQ(r.target, "/a%20b/%41%25zz?q=%C3%A9&r=%2F") << "existing escapes are kept, the rest encoded";
    EXPECT_EQ(r.header("X-One"), "1");
    EXPECT_TRUE(r.hasHeader("X-Empty"));
    EXPECT_FALSE(r.hasHeader("X-Injected")) << "a header with a line break is dropped";
    EXPECT_FALSE(r.hasHeader("X-Evil"));
    // With an Expect header the client could hold back the body until the server sends an interim
    // reply.
    EXPECT_FALSE(r.hasHeader("Expect"));
    EXPECT_EQ(r.body, "payload=1");
  }
}

// A method the transport has no name for fails at once; it is never sent
// as another method.
TEST_F(HttpTransportTest, AMethodThatCannotBeSentFails) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply(); });
  // Besides kOther this tries one number above kConnect and one below zero, so values without a
  // named method must be refused as well.
  for (int method : {static_cast<int>(RequestInfo::kOther), static_cast<int>(RequestInfo::kConnect) + 1, -1}) {
    SCOPED_TRACE(method);
    auto record = std::make_shared<Record>();
    HttpTask* task = makeTask(server.url("/patch"), method, record);
    task->request->body.assign("payload=1", 9);
    // The failure arrives through onComplete like any other ending, so a caller needs no separate
    // path for it.
    run(task, record);
    EXPECT_EQ(record->kind, kTaskError);
    EXPECT_TRUE(record->headers.empty());
    queue_.finish(task);
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpTransportTest, SlowDripReportsProgressAndFinishes) {
  const std::string content(4000, 'd');
  HttpTestServer server([&](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = content;
    // Sixteen portions 150 ms apart keep each gap far below the time-out of 1,000 ms, while the
    // sum lies above it.
    reply.dripBytes = 250;
    reply.dripIntervalMs = 150;
    return reply;
  });
  auto record = std::make_shared<Record>();
  // The time-out counts idle time: a drip slower than it in total (2.4 s)
  // but never idle that long must finish.
  HttpTask* task = makeTask(server.url("/drip"), RequestInfo::kGetToFile, record, dir_.file("drip.bin"), false, 1000);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_EQ(test::readFile(dir_.file("drip.bin")), content);
  // Sixteen portions need not give sixteen reports, since several may be read at once, so the test
  // asks for just four.
  ASSERT_GE(record->progress.size(), 4u);
  for (size_t i = 1; i < record->progress.size(); ++i) {
    // Loaded must grow strictly: a report that repeats the earlier count fails the test.
    EXPECT_GT(record->progress[i].first, record->progress[i - 1].first);
    EXPECT_EQ(record->progress[i].second, 4000u);
  }
  queue_.finish(task);
}

TEST_F(HttpTransportTest, StalledServerTimesOut) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 120000;  // ended by the server's stop
    return reply;
  });
  std::string data = dir_.file("t.bin");
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/stall"), RequestInfo::kGetToCache, record, data, true, 200);
  auto started = std::chrono::steady_clock::now();
  run(task, record);
  EXPECT_EQ(record->kind, kTaskTimeout);
  // The bound lies between the time-out of 200 ms and the server's stall of 120 s, so passing it
  // shows that the client gave up by itself. The wide margin allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  // No status line arrived, so the status is still 0.
  EXPECT_EQ(task->status, 0);
  EXPECT_TRUE(record->headers.empty());
  EXPECT_FALSE(downloadFileLeft(data));
  EXPECT_FALSE(fileExists(data));
  queue_.finish(task);
}

TEST_F(HttpTransportTest, RefusedConnectionIsAnError) {
  // A server is started only to obtain a port and is destroyed at the end of the block. Nothing
  // listens on the port afterwards, so the connection is refused.
  int port;
  {
    HttpTestServer closed([](const HttpTestRequest&) { return HttpTestReply(); });
    port = closed.port();
  }
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask("http://127.0.0.1:" + std::to_string(port) + "/x", RequestInfo::kGetToMemory, record);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskError);
  queue_.finish(task);
}

TEST_F(HttpTransportTest, OnlyWebProtocolsAreFetched) {
  std::string secret = dir_.file("secret.txt");
  // The file exists, so the error must come from the URL's scheme and not from a missing file.
  test::writeFile(secret, "local file");
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask("file://" + secret, RequestInfo::kGetToMemory, record);
  run(task, record);
  EXPECT_EQ(record->kind, kTaskError);
  EXPECT_TRUE(task->body.empty());
  queue_.finish(task);
}

TEST_F(HttpTransportTest, AbortBeforeTheReplyReportsOnlyTheAbort) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 5000;
    return reply;
  });
  std::string data = dir_.file("abort.bin");
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/abort"), RequestInfo::kGetToCache, record, data, true);
  queue_.add(task);
  // Abort once the server holds the request.
  ASSERT_TRUE(server.waitForRequests(1));
  // An abort still reports its end through onComplete, so the test can wait for it. cancelAll()
  // differs in this and reports nothing.
  queue_.abort(task);
  ASSERT_TRUE(record->waitDone());
  EXPECT_EQ(record->kind, kTaskAbort);
  EXPECT_TRUE(record->headers.empty());
  EXPECT_FALSE(downloadFileLeft(data));
  queue_.finish(task);
}

// The parameter says whether the server honours Range. If it does not, it answers the resumed
// request with the whole body from byte 0.
class ResumeTest : public HttpTransportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ResumeTest, PausedTransferResumesWithRange) {
  const bool serverHonoursRange = GetParam();
  std::string content;
  for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
  // Atomic because the handler may run on a server thread while other requests are served.
  std::atomic<int> served{0};
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply = serverHonoursRange ? test::rangeReply(request, content) : HttpTestReply();
    if (!serverHonoursRange) reply.body = content;
    reply.dripBytes = 1000;
    // The first reply stops after 5,000 bytes until the test lets it go on,
    // so the transfer is surely unfinished when it is paused.
    if (served++ == 0) reply.holdAfterBytes = 5000;
    return reply;
  });
  std::string target = dir_.file("resume.bin");
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask(server.url("/big"), RequestInfo::kGetToFile, record, target);
  queue_.add(task);
  // At least 1,000 bytes must be in before the pause, so that the resumed request has an offset
  // above zero to ask for.
  ASSERT_TRUE(record->waitProgress(1000));
  queue_.pause();
  // Gives reports already under way time to arrive, so that the count taken next is final.
  std::this_thread::sleep_for(100ms);
  // The held reply goes on, but a paused transfer has left the wire.
  size_t settled = record->progressCount();
  server.releaseHeld();
  // Leaves time for the released bytes to show up if the pause had not taken hold. An unchanged
  // count and a kind of -1 mean that the task is neither running nor ended.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(record->progressCount(), settled);
  EXPECT_EQ(record->kind, -1);
  queue_.resume();
  // When the server ignores Range, the bytes written so far must be thrown away. Appending the
  // full body after 5,000 of them would leave 25,000 bytes in place of 20,000.
  ASSERT_TRUE(record->waitDone());
  EXPECT_EQ(record->kind, kTaskFinished);
  EXPECT_EQ(test::readFile(target), content) << "the file holds the body exactly once";

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].hasHeader("Range"));
  std::string range = requests[1].header("Range");
  ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
  // Skips the six characters of "bytes=", and atol() stops at the dash, so "bytes=5000-" gives
  // 5000. The offset cannot lie below the progress waited for or above the point where the first
  // reply was held.
  long from = atol(range.c_str() + 6);
  EXPECT_GE(from, 1000);
  EXPECT_LE(from, 5000);
  EXPECT_EQ(task->status, 200) << "a 206 keeps the first response's status";
  EXPECT_EQ(record->headers.size(), 1u) << "headers are delivered once";
  queue_.finish(task);
}

INSTANTIATE_TEST_SUITE_P(Servers, ResumeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Partial206" : "FullRestart200"; });

// The body streams past the bound with and without a Content-Length that
// tells so: either way the transfer fails, nothing is left beside the file,
// and a file stored before keeps its content. A body within the bound is
// written whole.
TEST_F(HttpTransportTest, DownloadsPastTheSizeBoundFailAndLeaveNoFile) {
  const std::string large(256 * 1024, 'L');
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.body = request.target == "/small" ? std::string(1000, 's') : large;
    // Without a Content-Length the size is unknown at the start, so the bound has to be noticed
    // while the body streams in.
    reply.sendContentLength = request.target != "/unsized";
    // The bound of 64 KiB equals four portions of 16 KiB, so the body passes it only after part of
    // it has been sent.
    reply.dripBytes = 16 * 1024;
    return reply;
  });
  // The queue is already running at this point, so a transfer has to pick up a bound that was set
  // after start().
  options_.set(kMaxDownloadSizeOption, std::to_string(64 * 1024));
  struct Case {
    const char* path;
    int method;
    bool storedBefore;
    int kind;
    size_t size;  // of the file afterwards
  };
  // A size of 0 means that the file must not exist afterwards, and 9 is the length of "good data",
  // the content stored before.
  for (const Case& c : {Case{"/sized", RequestInfo::kGetToFile, false, kTaskError, 0},
                        Case{"/unsized", RequestInfo::kGetToFile, false, kTaskError, 0},
                        Case{"/sized", RequestInfo::kGetToCache, true, kTaskError, 9},
                        Case{"/unsized", RequestInfo::kGetToCache, true, kTaskError, 9},
                        Case{"/small", RequestInfo::kGetToFile, false, kTaskFinished, 1000}}) {
    SCOPED_TRACE(std::string(c.path) + (c.storedBefore ? " over a stored file" : ""));
    // The path begins with a slash, so "bounded" becomes a folder, as in bounded/sized.bin. The
    // different endings keep the runs over a stored file apart from those without one.
    std::string target = dir_.file(std::string("bounded") + c.path + (c.storedBefore ? ".cached" : ".bin"));
    if (c.storedBefore) test::writeFile(target, "good data");
    auto record = std::make_shared<Record>();
    HttpTask* task = makeTask(server.url(c.path), c.method, record, target, c.method == RequestInfo::kGetToCache);
    run(task, record);
    EXPECT_EQ(record->kind, c.kind);
    EXPECT_FALSE(fileExists(task->tempPath)) << "no partial download is left";
    EXPECT_EQ(fileExists(target), c.size > 0);
    if (c.size > 0) {
      EXPECT_EQ(test::readFile(target).size(), c.size);
    }
    if (c.storedBefore) {
      EXPECT_EQ(test::readFile(target), "good data");
    }
    queue_.finish(task);
  }
  options_.remove(kMaxDownloadSizeOption);
}

TEST_F(HttpTransportTest, TasksAddedBeforeStartNeverRun) {
  // A second queue that is never started, since the one of the fixture already runs.
  HttpRequestQueue idle;
  auto record = std::make_shared<Record>();
  HttpTask* task = makeTask("http://127.0.0.1:1/x", RequestInfo::kGetToMemory, record);
  idle.add(task);
  EXPECT_EQ(idle.taskCount(), 0u);
  // A short wait is enough to show that no completion is reported, not even an error.
  EXPECT_FALSE(record->waitDone(100ms));
  // The queue did not take the task, so the test still owns it and must delete it.
  delete task;
}

TEST_F(HttpTransportTest, CancelAllReportsNothingAndRemovesDownloadFiles) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = std::string(10000, 'c');
    // A hundred portions 20 ms apart last about two seconds, so the transfer is still under way
    // when it is cancelled.
    reply.dripBytes = 100;
    reply.dripIntervalMs = 20;
    return reply;
  });
  auto record = std::make_shared<Record>();
  std::string data = dir_.file("cancel.bin");
  HttpTask* task = makeTask(server.url("/c"), RequestInfo::kGetToCache, record, data, true);
  queue_.add(task);
  ASSERT_TRUE(record->waitProgress(100));
  queue_.cancelAll();
  // Checked as soon as cancelAll() returns, so the download file must be gone by then and not some
  // time later. The task is not given to finish() after this call.
  EXPECT_EQ(record->kind, -1);
  EXPECT_FALSE(downloadFileLeft(data));
  EXPECT_FALSE(queue_.isRunning());
}

}  // namespace
}  // namespace vorel
