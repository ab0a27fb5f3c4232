/*
 * Runs UrlSession against a small HTTP server in the same process and checks data tasks,
 * downloads, resuming and teardown. Data tasks answer through a callback, while downloads report
 * to a Recorder, whose methods run on the fixture's serial queue. The test thread starts a task,
 * blocks in waitFor until the recorded events satisfy a condition, then locks the recorder's mutex
 * to read them. Server replies can be dripped or held after a number of bytes, which lets a test
 * act at a known point of a transfer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/net/url_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// Builds a body whose content depends on position, so lost, repeated or shifted bytes show in a
// comparison. The i / 13 term makes the pattern drift: index 0 gives 'a', while index 26 gives
// (182 + 2) % 26 = 2, a 'c'. It repeats only every 169 bytes, and the resume offset of 24000 used
// below is not a multiple of that.
std::string payload(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return body;
}

// Records the delegate's events; they arrive on the session's serial queue.
class Recorder : public UrlSessionDownloadDelegate {
 public:
  void didWriteData(UrlSessionTask&, int64_t bytes, int64_t total, int64_t expected) override {
    std::lock_guard<std::mutex> lock(mutex);
    writes.push_back({bytes, total, expected});
    cv.notify_all();
  }
  // Reads the file inside the callback, because the session removes it after the hand-over. It
  // wakes nobody: the tests wait for the completion, which comes afterwards and does notify.
  void didFinishDownloadingToPath(UrlSessionTask& task, const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex);
    finishedContent = test::readFile(path);
    finishedStatus = task.response().status;
    finishedPath = path;
  }
  // An empty error means success, so each finished task adds one entry either way and the tests
  // can count completions.
  void didCompleteWithError(UrlSessionTask&, const std::optional<UrlError>& error) override {
    std::lock_guard<std::mutex> lock(mutex);
    completions.push_back(error);
    cv.notify_all();
  }
  // Waits up to ten seconds and returns whether `pred` came true. `pred` runs with the mutex held,
  // so it must not lock it again. The mutex is released on return, so callers lock it anew before
  // they read the fields.
  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
  }

  struct Write {
    int64_t bytes, total, expected;
  };
  // Guards the fields below, which the queue writes and the test thread reads.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Write> writes;
  std::optional<std::string> finishedContent;
  int finishedStatus = 0;
  std::string finishedPath;
  std::vector<std::optional<UrlError>> completions;
};

class UrlSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session delivers its events by handing closures to this function, which puts them on the
    // serial queue, so the recorder sees them one at a time and in order.
    session = std::make_unique<UrlSession>("test", &recorder, [this](std::function<void()> fn) { queue.async(fn); },
                                           folder.path(), 2);
  }
  // Ends the session while the recorder, queue and folder it uses still exist.
  void TearDown() override { session.reset(); }

  test::TempDir folder;
  Recorder recorder;
  DispatchQueue queue{"url session events", DispatchQueue::Kind::Serial};
  std::unique_ptr<UrlSession> session;
};

TEST_F(UrlSessionTest, DataTasksGiveStatusHeadersAndBody) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.status = request.target == "/missing" ? 404 : 200;
    // Echoes method and body, so the reply shows what really reached the server.
    reply.body = request.method + ":" + request.body;
    reply.header("Content-Type", "Text/Plain; charset=utf-8");
    return reply;
  });
  struct Result {
    UrlResponse response;
    std::string body;
    std::optional<UrlError> error;
  };
  // Turns the callback into a return value: starts the task, then blocks until the callback has
  // filled `result`.
  auto run = [&](UrlRequest request) {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result> result;
    auto task = session->dataTask(std::move(request), [&](const UrlResponse& r, const std::string& b,
                                                          const std::optional<UrlError>& e) {
      std::lock_guard<std::mutex> lock(mutex);
      result = Result{r, b, e};
      // Notifies while still holding the lock, so the waiting thread cannot return and destroy
      // `cv` during this call.
      cv.notify_all();
    });
    task->resume();
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return result.has_value(); }));
    return result.value_or(Result{});
  };

  UrlRequest post;
  post.url = server.url("/form");
  post.method = "POST";
  post.body = "a=1&b=2";
  post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  Result posted = run(post);
  EXPECT_FALSE(posted.error);
  EXPECT_EQ(posted.response.status, 200);
  EXPECT_EQ(posted.body, "POST:a=1&b=2");
  // The media type comes back in lower case and without its charset parameter.
  EXPECT_EQ(posted.response.mimeType(), "text/plain");
  EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-www-form-urlencoded");

  UrlRequest missing;
  missing.url = server.url("/missing");
  Result notFound = run(missing);
  // An HTTP status such as 404 is a normal response with a body; `error` is for requests that got
  // no proper answer. The "GET:" below also shows the default method and an empty request body.
  EXPECT_FALSE(notFound.error);
  EXPECT_EQ(notFound.response.status, 404);
  EXPECT_EQ(notFound.body, "GET:");

  struct Bad {
    const char* url;
    int code;
  } bads[] = {{"ftp://127.0.0.1/x", kUrlErrorUnsupportedURL}, {"file:///etc/passwd", kUrlErrorUnsupportedURL}};
  for (const Bad& bad : bads) {
    UrlRequest request;
    request.url = bad.url;
    Result failed = run(request);
    ASSERT_TRUE(failed.error) << bad.url;
    EXPECT_EQ(failed.error->code, bad.code) << bad.url;
  }
  // With the server gone nothing listens on its port, so the request that succeeded above now
  // fails to connect.
  server.stop();
  Result refused = run(post);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, kUrlErrorCannotConnectToHost);
}

TEST_F(UrlSessionTest, DownloadReportsProgressAndHandsOverTheFile) {
  std::string body = payload(100000);
  HttpTestServer server([&](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = body;
    // Sends the 100000 bytes in pieces of 20000, so progress has a chance to be reported more than
    // once.
    reply.dripBytes = 20000;
    reply.dripIntervalMs = 20;
    return reply;
  });
  UrlRequest request;
  request.url = server.url("/pkg.zip");
  auto task = session->downloadTask(request);
  task->setTaskDescription("pkg");
  task->resume();
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.completions.empty(); }));
  std::lock_guard<std::mutex> lock(recorder.mutex);
  EXPECT_FALSE(recorder.completions[0]);
  ASSERT_TRUE(recorder.finishedContent);
  EXPECT_EQ(*recorder.finishedContent, body);
  EXPECT_EQ(recorder.finishedStatus, 200);
  EXPECT_FALSE(std::filesystem::exists(recorder.finishedPath));  // removed after the hand-over
  ASSERT_FALSE(recorder.writes.empty());
  // `bytes` is the size of one step and `total` the running sum, for example 20000 and 40000 for a
  // second piece of 20000. The checks hold for any split: totals must rise, and the steps must add
  // up to the whole.
  int64_t sum = 0, last = 0;
  for (const auto& w : recorder.writes) {
    sum += w.bytes;
    EXPECT_GT(w.total, last);
    last = w.total;
    EXPECT_EQ(w.expected, 100000);
  }
  EXPECT_EQ(sum, 100000);
  EXPECT_EQ(last, 100000);
  EXPECT_EQ(task->taskDescription(), "pkg");
}

TEST_F(UrlSessionTest, CancelKeepingResumeDataThenGoOnWithRange) {
  std::string body = payload(64000);
  std::mutex mutex;
  int served = 0;
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply = test::rangeReply(request, body);
    reply.header("ETag", "\"v1\"");
    std::lock_guard<std::mutex> lock(mutex);
    if (served++ == 0) reply.holdAfterBytes = 24000;  // the first reply stalls part way
    return reply;
  });
  UrlRequest request;
  request.url = server.url("/big.bin");
  auto task = session->downloadTask(request);
  task->resume();
  // Waits for exactly the held amount, so that the offset in the resume data is known to be 24000.
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.writes.empty() && recorder.writes.back().total == 24000; }));

  std::mutex resumeMutex;
  std::optional<std::string> resumeData;
  task->cancelByProducingResumeData([&](const std::string& data) {
    std::lock_guard<std::mutex> lock(resumeMutex);
    resumeData = data;
  });
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.completions.empty(); }));
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_TRUE(recorder.completions[0]);
    EXPECT_EQ(recorder.completions[0]->code, kUrlErrorCancelled);
    EXPECT_EQ(recorder.completions[0]->description, "cancelled");
    EXPECT_FALSE(recorder.finishedContent);
  }
  std::string data;
  {
    // Waiting for the completion was enough to have the data too, since the resume callback runs
    // first.
    std::lock_guard<std::mutex> lock(resumeMutex);
    ASSERT_TRUE(resumeData);  // delivered before the completion
    data = *resumeData;
  }
  auto described = UrlSession::describeResumeData(data);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->first, request.url);
  EXPECT_EQ(described->second, 24000);
  server.releaseHeld();

  auto resumed = session->downloadTaskWithResumeData(data);
  resumed->resume();
  // The recorder is shared by both tasks, so the resumed one adds the second completion.
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.completions.size() == 2; }));
  std::lock_guard<std::mutex> lock(recorder.mutex);
  EXPECT_FALSE(recorder.completions[1]);
  ASSERT_TRUE(recorder.finishedContent);
  // The second reply carried only the last 40000 bytes, so a full match shows they were joined to
  // the 24000 kept earlier.
  EXPECT_EQ(*recorder.finishedContent, body);
  EXPECT_EQ(recorder.finishedStatus, 206);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Bytes 0 to 23999 are already there, so the range starts at 24000. If-Range sends the ETag back
  // so that a server whose file has changed answers with the whole file instead of a part that
  // does not fit.
  EXPECT_EQ(requests[1].header("Range"), "bytes=24000-");
  EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
  // Progress of a resumed task counts the kept bytes: 24000 + 40000 = 64000.
  EXPECT_EQ(recorder.writes.back().total, 64000);
  EXPECT_EQ(recorder.writes.back().expected, 64000);
}

TEST_F(UrlSessionTest, ResumeDataThatCannotBeTrustedStartsOver) {
  std::string body = payload(5000);
  HttpTestServer server([&](const HttpTestRequest& request) {
    // This server ignores Range and always sends the whole file.
    HttpTestReply reply;
    reply.body = body;
    return reply;
  });
  std::string url = server.url("/f.bin");
  // payload() yields only lower-case letters, so any 'Z' left over from this partial file would
  // spoil the comparison.
  test::writeFile(folder.file("part-1"), std::string(1000, 'Z'));
  test::writeFile(folder.file("outside"), "keep");
  struct Case {
    std::string data;
    // Whether describeResumeData accepts the text. It says nothing about the file itself: an
    // offset of 999 for a file of 1000 bytes still reads well.
    bool readable;
  } cases[] = {
      // Right file and size, but the server sends everything: the file starts over.
      {R"({"url":")" + url + R"(","file":"part-1","offset":1000,"etag":"x","lastModified":""})", true},
      // A size that does not match the file.
      {R"({"url":")" + url + R"(","file":"part-1","offset":999,"etag":"","lastModified":""})", true},
      // A name that leaves the folder.
      {R"({"url":")" + url + R"(","file":"../outside","offset":4,"etag":"","lastModified":""})", false},
      {"not json", false},
  };
  // Counts the tasks started so far, which is also the number of completions to wait for. The
  // unreadable cases start none, so it ends at 2 and the last task below waits for 3.
  size_t done = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(UrlSession::describeResumeData(c.data).has_value(), c.readable) << c.data;
    if (!c.readable) continue;
    auto task = session->downloadTaskWithResumeData(c.data);
    task->resume();
    ++done;
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.completions.size() == done; }));
    // Held only to the end of this round; the next waitFor locks the same mutex.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_FALSE(recorder.completions.back());
    ASSERT_TRUE(recorder.finishedContent);
    EXPECT_EQ(*recorder.finishedContent, body);
  }
  EXPECT_EQ(test::readFile(folder.file("outside")), "keep");
  // Unreadable resume data names no URL: the task fails, nothing is written.
  auto task = session->downloadTaskWithResumeData("not json");
  task->resume();
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.completions.size() == done + 1; }));
  std::lock_guard<std::mutex> lock(recorder.mutex);
  EXPECT_TRUE(recorder.completions.back());
}

TEST_F(UrlSessionTest, AConnectionLostMidwayKeepsWhatCame) {
  std::string body = payload(30000);
  auto server = std::make_unique<HttpTestServer>([&](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = body;
    reply.holdAfterBytes = 10000;
    // The only validator in this reply, as there is no ETag, so resume data has to be possible
    // with it alone.
    reply.header("Last-Modified", "Mon, 14 Dec 2026 10:00:00 GMT");
    return reply;
  });
  UrlRequest request;
  request.url = server->url("/lost.bin");
  // The returned task is not kept here, yet its transfer goes on and reports.
  session->downloadTask(request)->resume();
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.writes.empty() && recorder.writes.back().total == 10000; }));
  server->stop();  // the connection closes before the announced length
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.completions.empty(); }));
  std::lock_guard<std::mutex> lock(recorder.mutex);
  ASSERT_TRUE(recorder.completions[0]);
  EXPECT_NE(recorder.completions[0]->code, kUrlErrorCancelled);
  // After a lost connection the resume data travels in the error itself, where a cancel hands it
  // to a callback.
  auto described = UrlSession::describeResumeData(recorder.completions[0]->resumeData);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->second, 10000);
}

TEST_F(UrlSessionTest, CancelBeforeStartAndSessionTeardownWithTransfersRunning) {
  UrlRequest request;
  request.url = "http://127.0.0.1:9/never";
  auto never = session->downloadTask(request);
  // The task was never resumed, so nothing is sent, yet its completion must still arrive, as
  // cancelled.
  never->cancel();
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.completions.size() == 1; }));
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.completions[0]->code, kUrlErrorCancelled);
  }
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = std::string(10000, 'x');
    // Stops each reply at 100 of 10000 bytes, so no transfer can finish before the session is torn
    // down.
    reply.holdAfterBytes = 100;
    return reply;
  });
  request.url = server.url("/held");
  for (int i = 0; i < 3; ++i) session->downloadTask(request)->resume();
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.writes.empty(); }));
  session.reset();  // cancels and waits; events still queued are dropped
  // An empty block run in turn on the serial queue returns only once everything queued before it
  // has run, so the count read next is settled.
  queue.sync([] {});
  size_t seen;
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    seen = recorder.completions.size();
  }
  server.releaseHeld();
  // Leaves time for a late event to reach the queue, which is then drained again; the count must
  // not have moved since the session ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  queue.sync([] {});
  std::lock_guard<std::mutex> lock(recorder.mutex);
  EXPECT_EQ(recorder.completions.size(), seen);
}

}  // namespace
}  // namespace vorel
