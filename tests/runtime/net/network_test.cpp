// The network system end to end against servers on 127.0.0.1: local
// answers without transfer, downloads into the disk cache with side files,
// conditional requests, redirect chains, errors, time-outs, aborts and
// synchronous requests. Events go through a main-thread queue that the
// test drains, as the frame would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <ctime>
#include <filesystem>

#include <signal.h>
#include <sys/resource.h>

#include "platform/foundation/log.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"
#include "runtime/net/network.h"
#include "tests/support/http_test_server.h"
#include "tests/support/publisher_wire_format.h"
#include "tests/support/recording_host_views.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// Every event a listener heard, in order.
struct Heard {
  // Each entry is a short name, with the status added for headers, so a whole exchange compares as
  // one string such as "header 200;success;".
  std::vector<std::string> events;
  std::string path;
  // One slot shared by the header, error and timeout callbacks, the last one winning: the response
  // headers after a success, the result object after a failure.
  std::string json;
  std::string data;
  int progress = 0;              // progress events, kept out of the event list
  bool progressAfterEnd = false;
  // Set by the Listener's destructor. It is the end mark the tests wait for, since every request
  // ends with its listener being destroyed, even one that reports no event at all.
  bool deleted = false;
  bool finished() const { return deleted; }
  std::string joined() const {
    std::string all;
    for (const auto& e : events) all += e + ";";
    return all;
  }
};

// Writes what it hears into a Heard it shares with the test. The network destroys the listener
// when the request ends, so the results have to live in an object that outlasts it.
class Listener : public IRequestListener {
 public:
  explicit Listener(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}
  ~Listener() override { heard_->deleted = true; }
  void onSuccess(const RequestInfo& request, const std::string& path) override {
    heard_->events.push_back("success");
    heard_->path = path;
  }
  void onData(const RequestInfo& request, const uint8_t* bytes, uint64_t length, bool binary) override {
    heard_->events.push_back(binary ? "data-binary" : "data");
    heard_->data.assign(reinterpret_cast<const char*>(bytes), length);
  }
  void onError(const std::string& json) override {
    heard_->events.push_back("error");
    heard_->json = json;
  }
  void onTimeout(const std::string& json) override {
    heard_->events.push_back("timeout");
    heard_->json = json;
  }
  void onHeader(const std::string& json, int status) override {
    heard_->events.push_back("header " + std::to_string(status));
    heard_->json = json;
  }
  void onProgress(uint64_t loaded, uint64_t total) override {
    ++heard_->progress;
    // Looks back through the events already heard: a progress call that comes after success or
    // error leaves the flag set for good, as it is only ever or-ed.
    for (const auto& e : heard_->events) heard_->progressAfterEnd |= e == "success" || e == "error";
  }
  void onAbort() override { heard_->events.push_back("abort"); }

 private:
  std::shared_ptr<Heard> heard_;
};

// Gives each test a temporary work folder, a network made on first use, and a queue that stands in
// for the main thread. Listener events reach a Heard only while drainUntil() runs the queued
// steps, except for synchronous requests, which finish inside the call.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(work_.path());
  }
  // The network has to go here, not with the members: steps_ and mutex_ are declared after
  // network_ and would be destroyed before it, while the poster given to the network still refers
  // to both.
  void TearDown() override { network_.reset(); }

  // A started network whose main-thread steps wait for drain().
  Network& network() {
    // Made on the first call, so a test sets options_ and networkContext_ before it touches
    // network() or cache(). After network_.reset() the next call starts a new network over the
    // same work folder, which is how the tests play a second run of the game.
    if (!network_) {
      network_ = std::make_unique<Network>(networkContext_, gameFiles_, &options_);
      // Set before start(), so no step can be ready without a place to go. The lock allows steps
      // to be posted from another thread while the test drains.
      network_->setMainThreadPoster([this](std::function<void()> step) {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(std::move(step));
      });
      network_->start();
    }
    return *network_;
  }
  DiskCache& cache() { return *network().getDiskCache(); }
  // The context the network is made for (before the first network()).
  NativeContext* networkContext_ = nullptr;

  size_t pendingSteps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_.size();
  }
  // Runs posted steps on this thread (the frame's drain) until done.
  bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    // Returns at once, running nothing, if the condition already holds. Otherwise at least one
    // round of steps runs before the deadline is looked at, so even a tiny limit gets one drain.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queue is taken in one swap and run without the lock. A step that posts another would
        // otherwise wait on the mutex its own thread holds; what it posts is run in the next
        // round.
        batch.swap(steps_);
      }
      for (auto& step : batch) step();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps only when there was nothing to run, so a chain of steps that post further steps
      // goes through without pauses.
      if (batch.empty()) std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Starts a request without waiting for it. The id it can hand back is positive for a transfer
  // and -1 when the answer is local, so tests use it to tell whether the server is involved. A
  // timeout of 0 leaves the network's default in force.
  std::shared_ptr<Heard> get(const std::string& url, int method = RequestInfo::kGetToCache, int32_t* id = nullptr,
                             uint32_t timeout = 0) {
    auto heard = std::make_shared<Heard>();
    auto* request = new RequestInfo();
    request->url = url;
    request->method = method;
    request->timeout = timeout;
    // The request and the listener are given away here: the test deletes neither, and sees the
    // listener's end through heard->deleted.
    int32_t result = network().request(request, new Listener(heard));
    if (id) *id = result;
    return heard;
  }
  std::shared_ptr<Heard> fetch(const std::string& url, int method = RequestInfo::kGetToCache, uint32_t timeout = 0) {
    auto heard = get(url, method, nullptr, timeout);
    // A request that never ends is recorded as a failure, but the caller still gets its Heard and
    // goes on, so the checks that follow show how far it came.
    EXPECT_TRUE(drainUntil([&] { return heard->finished(); })) << url << " never finished: " << heard->joined();
    return heard;
  }

  test::TempDir work_;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's networks.
  RuntimeOptions options_;
  std::unique_ptr<Network> network_;
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
};

// Fresh for 600 seconds unless told otherwise, so a repeated get of the same URL is expected to
// stay off the network. Tests that want the server asked again pass another Cache-Control.
HttpTestReply okReply(const std::string& body, const std::string& cacheControl = "max-age=600") {
  HttpTestReply reply;
  reply.body = body;
  reply.header("Cache-Control", cacheControl);
  reply.header("Content-Type", "text/plain; charset=utf-8");
  return reply;
}

TEST_F(NetworkTest, DownloadIntoTheCacheThenServeItLocally) {
  HttpTestServer server([](const HttpTestRequest&) { return okReply("script body"); });
  // Relative URLs resolve against the folder of this page: "js/main.js" is asked for as
  // /game/js/main.js.
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  int32_t id = 0;
  auto heard = get("js/main.js", RequestInfo::kGetToCache, &id);
  EXPECT_GT(id, 0);
  ASSERT_TRUE(drainUntil([&] { return heard->finished(); }));
  EXPECT_EQ(heard->joined(), "header 200;success;");
  EXPECT_EQ(test::readFile(heard->path), "script body");
  // rfind with position 0 can match only at the start, so this checks that the path lies under the
  // work folder.
  EXPECT_EQ(heard->path.rfind(work_.path(), 0), 0u) << heard->path;
  // The headers are kept in a side file next to the data, with the time of saving added; the later
  // answer without a transfer draws on it.
  std::string side = test::readFile(DiskCache::headerPathFor(heard->path));
  EXPECT_NE(side.find("Cache-Control: max-age=600\r\n"), std::string::npos) << side;
  EXPECT_NE(side.find("Vorel-Save-Time: "), std::string::npos) << side;
  EXPECT_EQ(cache().getCharset("js/main.js"), "utf-8");

  // Now a cache answer: no transfer, -1, and the events only in a later drain.
  auto again = get("js/main.js", RequestInfo::kGetToCache, &id);
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(again->events.empty()) << "nothing happens before the drain";
  ASSERT_TRUE(drainUntil([&] { return again->finished(); }));
  EXPECT_EQ(again->joined(), "header 200;success;");
  EXPECT_NE(again->json.find("\"Cache-Control\":\"max-age=600\""), std::string::npos) << again->json;
  // Only what the server sent: none of the cache's own fields.
  for (const char* own : {"Vorel-", "\"URL\"", "\"Length\"", "Vary-"}) {
    EXPECT_EQ(again->json.find(own), std::string::npos) << again->json;
  }
  EXPECT_EQ(again->path, heard->path);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NetworkTest, PreloadFileAnswersWithoutTransfer) {
  test::TempDir preload;
  test::writeFile(preload.file("res/a.json"), "{}");
  // Must precede cache(), which makes and starts the network with these options.
  options_.set("preloadPath", preload.path());
  // Nothing is expected to listen on port 1, so a request that did go out would end in an error
  // and not in the expected success. The base URL matters only for mapping: /game/res/a.json is
  // res/a.json below the page's folder, and that is looked up in the preload folder.
  cache().setBaseUrl("http://127.0.0.1:1/game/index.html");
  int32_t id = 0;
  auto heard = get("res/a.json", RequestInfo::kGetToCache, &id);
  EXPECT_EQ(id, -1);
  ASSERT_TRUE(drainUntil([&] { return heard->finished(); }));
  EXPECT_EQ(heard->joined(), "header 200;success;");
  // A preload file has no stored response, so the status is 200 with an empty header object.
  EXPECT_EQ(heard->json, "{}");
  EXPECT_EQ(heard->path, preload.file("res/a.json"));
}

TEST_F(NetworkTest, StaleEntryIsRevalidatedWithItsValidators) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    // The 304 comes only if both validators arrive unchanged. If either is missing, the server
    // sends "fresh download", which would replace the stored copy and fail the file check at the
    // end.
    if (request.header("If-None-Match") == "\"v1\"" &&
        request.header("If-Modified-Since") == "Sun, 06 Aug 2023 10:00:00 GMT") {
      reply.status = 304;
      reply.header("ETag", "\"v1\"");
      reply.header("X-Revalidated", "yes");
    } else {
      reply.body = "fresh download";
    }
    return reply;
  });
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  ResolvedResource resource;
  // Asks the cache where this URL's entry belongs, so the test can write the entry by hand at that
  // path.
  ASSERT_TRUE(cache().lookup(server.url("/game/data.bin"), &resource));
  // Forget the memo: a new network resolves the hand-made entry.
  network_.reset();
  test::writeFile(resource.localPath, "stored copy");
  CacheEntryRecord stored;
  stored.url = server.url("/game/data.bin");
  // The length has to agree with the data file: an entry whose file was cut is downloaded again
  // without validators, and this server would then not answer 304.
  stored.length = std::string("stored copy").size();
  // Saved 100 seconds ago, though the age does not decide here: no-cache asks for a check before
  // every use.
  stored.savedAt = time(nullptr) - 100;
  stored.server.parse(
      "ETag: \"v1\"\r\nLast-Modified: Sun, 06 Aug 2023 10:00:00 GMT\r\nCache-Control: no-cache\r\n"
      "Content-Type: application/x-game-data\r\n");
  test::writeFile(DiskCache::headerPathFor(resource.localPath), serializeCacheEntry(stored));
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  auto heard = fetch("data.bin");
  // The 304 stays between the network and the server; the listener hears 200, because it gets a
  // full file.
  EXPECT_EQ(heard->joined(), "header 200;success;");
  // The page hears the stored response's headers, brought up to date by
  // the 304's: the type of the file it gets stays known.
  EXPECT_NE(heard->json.find("\"Content-Type\":\"application/x-game-data\""), std::string::npos) << heard->json;
  EXPECT_NE(heard->json.find("\"X-Revalidated\":\"yes\""), std::string::npos) << heard->json;
  EXPECT_EQ(test::readFile(resource.localPath), "stored copy");
  std::string side = test::readFile(DiskCache::headerPathFor(resource.localPath));
  EXPECT_NE(side.find("X-Revalidated: yes\r\n"), std::string::npos) << side;
  EXPECT_NE(side.find("Cache-Control: no-cache\r\n"), std::string::npos) << "merged, not replaced";
}

TEST_F(NetworkTest, RedirectChainReachesTheFinalResponseOnly) {
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    if (request.target == "/start") {
      // The chain mixes a relative Location here with an absolute one in the next hop, so both
      // forms have to be resolved.
      reply.status = 301;
      reply.header("Location", "/middle");
    } else if (request.target == "/middle") {
      reply.status = 302;
      reply.header("Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/final.txt");
    } else {
      reply = okReply("arrived");
    }
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = fetch(server.url("/start"));
  EXPECT_EQ(heard->joined(), "header 200;success;") << "nothing is reported for the 301 and 302";
  EXPECT_EQ(test::readFile(heard->path), "arrived");
  ResolvedResource finalEntry;
  // The reply is stored under the last URL of the chain, so the path the listener got equals the
  // entry of /final.txt and not that of /start.
  ASSERT_TRUE(cache().lookup(server.url("/final.txt"), &finalEntry));
  EXPECT_EQ(heard->path, finalEntry.localPath);
  // A redirect is not kept: a stored one answered with the first URL's
  // earlier body.
  ResolvedResource first;
  ASSERT_TRUE(cache().lookup(server.url("/start"), &first));
  EXPECT_FALSE(gameFiles_->exists(DiskCache::headerPathFor(first.localPath)));
  EXPECT_EQ(server.requestCount(), 3u);
}

// A redirect status that names no place, and a 304 the request did not
// ask for (no validators), are the server's answers, status and body.
TEST_F(NetworkTest, ARedirectWithoutLocationAndAnUnasked304AreAnswers) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    // The path is the status to send: a request for /303 is answered with status 303. A 304 goes
    // out without a body, as HTTP allows none there.
    reply.status = std::stoi(request.target.substr(1));
    if (reply.status != 304) reply.body = "answer " + request.target.substr(1);
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  for (int code : {301, 302, 303, 307, 308, 304}) {
    SCOPED_TRACE(code);
    // The server counts across the whole loop, so each code is measured against the count before
    // it: one more request means the answer was neither followed nor asked for again.
    const size_t before = server.requestCount();
    auto heard = fetch(server.url("/" + std::to_string(code)));
    EXPECT_EQ(heard->joined(), "header " + std::to_string(code) + ";success;");
    EXPECT_EQ(test::readFile(heard->path), code == 304 ? "" : "answer " + std::to_string(code));
    EXPECT_EQ(server.requestCount(), before + 1) << "asked once, not again";
  }
}

TEST_F(NetworkTest, RedirectToALocalFileServesIt) {
  test::TempDir preload;
  test::writeFile(preload.file("local.txt"), "at hand");
  options_.set("preloadPath", preload.path());
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 302;
    // The target lies in the page's folder /game/, so it maps to local.txt in the preload folder.
    // A redirect target is therefore looked up locally before any transfer, which is why the
    // server sees just the first request.
    reply.header("Location", "/game/local.txt");
    return reply;
  });
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  auto heard = fetch(server.url("/elsewhere/moved.txt"));
  EXPECT_EQ(heard->joined(), "header 200;success;");
  EXPECT_EQ(heard->path, preload.file("local.txt"));
  EXPECT_EQ(test::readFile(preload.file("local.txt")), "at hand") << "never downloaded over";
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NetworkTest, RedirectLoopIsBounded) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 302;
    reply.header("Location", "/loop");
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = fetch(server.url("/loop"), RequestInfo::kGetToMemory);
  EXPECT_EQ(heard->joined(), "error;");
  // The first request plus one for each redirect followed. The redirect that goes beyond the limit
  // ends in an error, without a header event for the last 302.
  EXPECT_EQ(server.requestCount(), static_cast<size_t>(Network::kMaxRedirects + 1));
}

TEST_F(NetworkTest, NotFoundIsAFinishedRequestWithAnErrorLine) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.status = 404;
    reply.body = "nope";
    return reply;
  });
  std::mutex errorsMutex;
  std::vector<std::string> errors;
  // The observer takes a lock because log lines may come from another thread. It also refers to
  // two locals of this test, so it has to be removed before they go.
  int token = addLogObserver([&](int32_t level, std::string_view line) {
    std::lock_guard<std::mutex> lock(errorsMutex);
    if (level == LOG_ERROR) errors.emplace_back(line);
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = fetch("missing.png");
  removeLogObserver(token);
  // An HTTP error status is still a completed exchange: the listener hears the status and then
  // success, and onError is left for requests that got no usable response.
  EXPECT_EQ(heard->joined(), "header 404;success;");
  bool logged = false;
  for (const auto& line : errors) logged |= line.find("Network Error: ") != std::string::npos && line.find("404") != std::string::npos;
  EXPECT_TRUE(logged);
  // An error reply is not taken as a cache entry for later requests.
  auto again = fetch("missing.png");
  EXPECT_EQ(again->joined(), "header 404;success;");
  // Had the 404 been stored as an entry, the second fetch could have been answered without the
  // server and the count would have stayed at 1.
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(NetworkTest, ErrorLinesReachTheHostLogPanelOfTheContext) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.status = request.target == "/fine.txt" ? 200 : 500;
    reply.body = "x";
    return reply;
  });
  NativeContext context(RuntimeParts{});
  test::RecordingHostViews views;
  context.hostViews = &views;
  networkContext_ = &context;
  cache().setBaseUrl(server.url("/index.html").c_str());
  EXPECT_EQ(fetch("fine.txt")->joined(), "header 200;success;");
  // A 200 writes nothing to the panel, so the single line checked below can only come from the
  // 500.
  EXPECT_TRUE(views.lines.empty());
  EXPECT_EQ(fetch("broken.txt")->joined(), "header 500;success;");
  ASSERT_EQ(views.lines.size(), 1u);
  EXPECT_EQ(views.lines[0].first, "Network Error: " + server.url("/broken.txt") + " Response Code: 500");
  EXPECT_EQ(views.lines[0].second, 2);
  // Waiting for TearDown would be too late, as the context and the views are locals of this body
  // and are destroyed when it returns.
  network_.reset();  // before the context
}

TEST_F(NetworkTest, TimeoutReportsResultJson) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 5000;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  // The server stalls for 5000 ms and the request allows 200 ms, so the limit is reached long
  // before any byte of the reply.
  auto heard = fetch("slow.js", RequestInfo::kGetToCache, 200);
  EXPECT_EQ(heard->joined(), "timeout;");
  ResolvedResource entry;
  ASSERT_TRUE(cache().lookup(server.url("/slow.js"), &entry));
  // The result names the absolute URL and the cache path the reply would have gone to. The code is
  // 0 because no status line was received.
  EXPECT_EQ(heard->json, "{\"url\":\"" + server.url("/slow.js") + "\",\"path\":\"" + entry.localPath +
                             "\",\"code\":0,\"reason\":\"timed out\"}");
}

// A refused connection and a URL that cannot be made absolute say so in
// their result.
TEST_F(NetworkTest, FailuresReportTheirReason) {
  struct Case {
    const char* url;
    const char* reason;
  };
  // The first case fails on connecting, the second before any connection: this test sets no base
  // URL, so a relative one has nothing to resolve against.
  const Case cases[] = {
      {"http://127.0.0.1:1/refused.js", "connection refused"},
      {"no/base/url.js", "bad URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto heard = fetch(c.url, RequestInfo::kGetToMemory, 2000);
    EXPECT_EQ(heard->joined(), "error;");
    EXPECT_NE(heard->json.find(std::string("\"reason\":\"") + c.reason + "\""), std::string::npos) << heard->json;
  }
}

TEST_F(NetworkTest, DefaultTimeoutOptionApplies) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 5000;
    return reply;
  });
  // The request passes no timeout of its own (0), so the 150 ms of the option decide, against a
  // stall of 5000 ms.
  options_.set("defaultTimeout", "150");
  cache().setBaseUrl(server.url("/index.html").c_str());
  EXPECT_EQ(network().defaultTimeout(), 150u);
  auto heard = fetch("slow.js");
  EXPECT_EQ(heard->joined(), "timeout;");
}

TEST_F(NetworkTest, AbortReportsOnlyTheAbort) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 5000;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  int32_t id = 0;
  auto heard = get("held.bin", RequestInfo::kGetToMemory, &id);
  ASSERT_GT(id, 0);
  // Waits until the server holds the request, so the abort hits a transfer that is under way and
  // not one still about to start.
  ASSERT_TRUE(server.waitForRequests(1));
  network().abortTask(id);
  network().abortTask(id + 1000);  // unknown ids are ignored
  ASSERT_TRUE(drainUntil([&] { return heard->finished(); }));
  // One abort event and then the end of the listener: neither an error nor a timeout follows from
  // the broken transfer.
  EXPECT_EQ(heard->joined(), "abort;");
  network().abortTask(id);  // a finished id is ignored
}

TEST_F(NetworkTest, MemoryMethodsDeliverData) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.body = request.method == "POST" ? "posted:" + request.body : "body of " + request.target;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = fetch("api/info", RequestInfo::kGetToMemory);
  EXPECT_EQ(heard->joined(), "header 200;data;");
  EXPECT_EQ(heard->data, "body of /api/info");

  auto head = fetch("api/info", RequestInfo::kHead);
  // A HEAD reply still ends in a data event, with zero bytes, so a listener can count on one
  // closing event for it too.
  EXPECT_EQ(head->joined(), "header 200;data;");
  EXPECT_EQ(head->data, "");

  auto posted = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = "api/post";
  request->method = RequestInfo::kPost;
  request->binaryResponse = true;
  request->body.assign("k=v", 3);
  // Header values may be JSON numbers; the 5 is sent as the text "5", as the check on the server's
  // side shows.
  request->setHeadersFromJson("{\"Content-Type\":\"application/x-www-form-urlencoded\",\"X-N\":5}");
  network().request(request, new Listener(posted));
  ASSERT_TRUE(drainUntil([&] { return posted->finished(); }));
  // binaryResponse does not change the bytes delivered, only the flag passed along with them,
  // which the listener records as "data-binary".
  EXPECT_EQ(posted->joined(), "header 200;data-binary;");
  EXPECT_EQ(posted->data, "posted:k=v");
  EXPECT_EQ(server.requests().back().header("X-N"), "5");
}

TEST_F(NetworkTest, ProgressReachesTheListenerBeforeSuccess) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply = okReply(std::string(3000, 'p'));
    // 3000 bytes in pieces of 1000, 20 ms apart, stretch the transfer so that at least one
    // progress event falls before its end. The exact number depends on timing and is left open.
    reply.dripBytes = 1000;
    reply.dripIntervalMs = 20;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = fetch("big.bin");
  EXPECT_EQ(heard->joined(), "header 200;success;");
  EXPECT_GE(heard->progress, 1);
  EXPECT_FALSE(heard->progressAfterEnd);
}

TEST_F(NetworkTest, SynchronousRequestBlocksUntilDone) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply = okReply("sync body");
    if (request.target == "/gone.txt") reply.status = 404;
    reply.dripBytes = 3;
    reply.dripIntervalMs = 10;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = "sync.txt";
  request->method = RequestInfo::kGetToMemory;
  // Returns -1 like a local answer, since there is no id to abort by: the request is over when the
  // call comes back. The listener is called and destroyed without any drain.
  EXPECT_EQ(network().requestSync(request, new Listener(heard)), -1);
  EXPECT_TRUE(heard->finished()) << "done when requestSync returns";
  // The status arrives with the result, before requestSync returns.
  EXPECT_EQ(heard->joined(), "header 200;data;");
  EXPECT_NE(heard->json.find("\"Cache-Control\":\"max-age=600\""), std::string::npos) << heard->json;
  EXPECT_EQ(heard->data, "sync body");
  // The reply drips in pieces of 3 bytes, which would give progress in an asynchronous request; a
  // synchronous one reports none.
  EXPECT_EQ(heard->progress, 0);
  EXPECT_EQ(pendingSteps(), 0u) << "nothing waits for the frame";

  // Into the cache, then the same URL answered from the fresh entry.
  for (const char* expected : {"header 200;success;", "header 200;success;"}) {
    auto fileHeard = std::make_shared<Heard>();
    request = new RequestInfo();
    request->url = "sync-file.txt";
    network().requestSync(request, new Listener(fileHeard));
    EXPECT_EQ(fileHeard->joined(), expected);
    EXPECT_EQ(test::readFile(fileHeard->path), "sync body");
  }
  EXPECT_EQ(server.requestCount(), 2u);

  auto missing = std::make_shared<Heard>();
  request = new RequestInfo();
  request->url = "gone.txt";
  request->method = RequestInfo::kGetToMemory;
  network().requestSync(request, new Listener(missing));
  EXPECT_EQ(missing->joined(), "header 404;data;");
}

TEST_F(NetworkTest, SynchronousRequestFollowsRedirectsAndTimesOut) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    if (request.target == "/hop") {
      reply.status = 303;
      reply.header("Location", "/stall");
    } else {
      reply.stallMs = 120000;  // ended by the server's stop
    }
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto heard = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = "hop";
  request->method = RequestInfo::kGetToMemory;
  // Time enough for the hop on a busy machine; far less than the stall.
  request->timeout = 3000;
  auto started = std::chrono::steady_clock::now();
  network().requestSync(request, new Listener(heard));
  // A loose bound for busy machines, yet half of the 120 s stall, so passing it means the timeout
  // ended the call and not the server.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(heard->joined(), "timeout;");
  // The stalled request may be read after the client gave it up.
  EXPECT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(NetworkTest, RequestsOutsideTheRunningNetwork) {
  // Before start: an asynchronous request is dropped, a synchronous one fails at once.
  Network idle(nullptr, gameFiles_);
  idle.setMainThreadPoster([](std::function<void()>) { ADD_FAILURE() << "nothing is posted"; });
  idle.getDiskCache()->setBaseUrl("http://127.0.0.1:1/index.html");
  auto asyncHeard = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = "x.bin";
  EXPECT_EQ(idle.request(request, new Listener(asyncHeard)), -1);
  // Dropped means no event at all, yet the listener is still destroyed, so nothing leaks and
  // whoever waits for its end is released.
  EXPECT_TRUE(asyncHeard->deleted);
  EXPECT_TRUE(asyncHeard->events.empty());

  auto syncHeard = std::make_shared<Heard>();
  request = new RequestInfo();
  request->url = "y.bin";
  idle.requestSync(request, new Listener(syncHeard));
  EXPECT_EQ(syncHeard->joined(), "error;");

  // A relative URL without a base URL cannot be requested.
  auto relative = fetch("no-base.js");
  EXPECT_EQ(relative->joined(), "error;");
}

TEST_F(NetworkTest, StopDropsEverythingInFlight) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.stallMs = 5000;
    return reply;
  });
  test::TempDir preload;
  test::writeFile(preload.file("local.txt"), "l");
  options_.set("preloadPath", preload.path());
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto remote = get("remote.bin");
  auto local = get("local.txt");  // answered locally, step still queued
  ASSERT_TRUE(server.waitForRequests(1));
  // Catches one request in each state: the remote one is held by the server, the local one is
  // answered but its step still waits in the queue. stop() destroys both listeners before it
  // returns.
  network().stop();
  EXPECT_TRUE(remote->deleted);
  EXPECT_TRUE(local->deleted);
  // The condition is never true, so this keeps draining for 100 ms and runs the step left over
  // from the local answer. It must find its listener gone and do nothing; the false result is
  // expected and ignored.
  drainUntil([] { return false; }, 100ms);
  EXPECT_TRUE(remote->events.empty());
  EXPECT_TRUE(local->events.empty());
  EXPECT_EQ(cache().baseUrl(), "");
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// A GET with the page's own headers, into the cache.
std::shared_ptr<Heard> getWithHeaders(Network& network, const std::string& url, const std::string& headersJson) {
  auto heard = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = url;
  request->setHeadersFromJson(headersJson);
  network.request(request, new Listener(heard));
  return heard;
}

// Each request of an address reaches the server unless HTTP caching lets
// the stored answer stand: fresh by max-age, or confirmed by a 304.
TEST_F(NetworkTest, RepeatedGetsAreAnsweredAsHttpCachingAllows) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    // Three means every GET was sent; the one fresh case needs a single download for all three.
    size_t requests;  // that the server sees for three GETs
  };
  const Case cases[] = {
      {"no-store", {{"Cache-Control", "no-store"}}, 3},
      {"none", {}, 3},
      {"no-cache", {{"Cache-Control", "no-cache"}}, 3},
      {"max-age-0", {{"Cache-Control", "max-age=0"}}, 3},
      {"must-revalidate", {{"Cache-Control", "must-revalidate"}}, 3},
      {"expires-past", {{"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 3},
      {"etag-only", {{"ETag", "\"e\""}, {"Cache-Control", "public"}}, 3},
      {"fresh", {{"Cache-Control", "max-age=600"}}, 1},
  };
  // The mutex, the counts and the cases are declared before the server, so they are destroyed
  // after it and the handler never refers to dead objects.
  std::mutex mutex;
  std::map<std::string, int> counts;
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    std::string name = request.target.substr(1);
    for (const Case& c : cases) {
      if (name == c.name) reply.headers = c.headers;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The counter makes each body tell which download it came from: after three GETs "no-store 3"
    // was sent last, while "fresh 1" is still the first reply.
    reply.body = name + " " + std::to_string(++counts[name]);
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.requestCount();
    std::string last;
    for (int i = 0; i < 3; ++i) {
      auto heard = fetch(c.name);
      ASSERT_EQ(heard->joined(), "header 200;success;");
      last = test::readFile(heard->path);
    }
    EXPECT_EQ(server.requestCount() - before, c.requests);
    // Checks the content as well as the count, so an answer that asked the server but handed out
    // the old file would fail.
    EXPECT_EQ(last, std::string(c.name) + " " + std::to_string(c.requests));
  }
}

// What the page's own Cache-Control asks: no-cache goes to the server
// without validators, max-age=0 has the stored answer checked.
TEST_F(NetworkTest, PageCacheControlBypassesOrRevalidatesTheStoredAnswer) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply = okReply("body");
    reply.header("ETag", "\"v\"");
    // The tag in a request is what tells a check from a plain download: with it the server
    // confirms, without it the body is sent again.
    if (request.header("If-None-Match") == "\"v\"") reply.status = 304;
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  fetch("data.json");
  fetch("data.json");
  EXPECT_EQ(server.requestCount(), 1u) << "fresh for ten minutes";

  auto bypass = getWithHeaders(network(), "data.json", R"({"Cache-Control":"no-cache"})");
  ASSERT_TRUE(drainUntil([&] { return bypass->finished(); }));
  ASSERT_EQ(server.requestCount(), 2u);
  // Sending the tag would let the server reply 304 and so bring back the very answer the page
  // wanted to go around.
  EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match"));
  auto pragma = getWithHeaders(network(), "data.json", R"({"Pragma":"no-cache"})");
  ASSERT_TRUE(drainUntil([&] { return pragma->finished(); }));
  EXPECT_EQ(server.requestCount(), 3u);

  // The stored answer is still fresh by its own max-age=600; the page's max-age=0 overrules that
  // and has it confirmed. The 304 is again reported as 200, with the stored body.
  auto check = getWithHeaders(network(), "data.json", R"({"Cache-Control":"max-age=0"})");
  ASSERT_TRUE(drainUntil([&] { return check->finished(); }));
  ASSERT_EQ(server.requestCount(), 4u);
  EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"v\"");
  EXPECT_EQ(check->joined(), "header 200;success;");
  EXPECT_EQ(test::readFile(check->path), "body");
}

// Two downloads of one entry at once (two players' headers): each
// listener reads its own reply, whichever finished last; the copies go
// when the network stops.
TEST_F(NetworkTest, OverlappingDownloadsOfOneEntryEachDeliverTheirOwnReply) {
  std::mutex mutex;
  int asked = 0;
  std::unique_ptr<HttpTestServer> server;
  server = std::make_unique<HttpTestServer>([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.body = "for " + request.header("X-Player");
    reply.header("Content-Type", "text/plain; charset=utf-8");
    // Each reply is held after its first byte. Only the arrival of the second request releases
    // them, so the two transfers are sure to overlap whatever the timing.
    reply.holdAfterBytes = 1;
    std::lock_guard<std::mutex> lock(mutex);
    if (++asked == 2) server->releaseHeld();
    return reply;
  });
  cache().setBaseUrl(server->url("/index.html").c_str());
  auto alice = getWithHeaders(network(), "who", R"({"X-Player":"alice"})");
  auto bob = getWithHeaders(network(), "who", R"({"X-Player":"bob"})");
  ASSERT_TRUE(drainUntil([&] { return alice->finished() && bob->finished(); }));
  EXPECT_EQ(test::readFile(alice->path), "for alice");
  EXPECT_EQ(test::readFile(bob->path), "for bob");
  // Read back by its path, each reply keeps its charset.
  EXPECT_EQ(cache().getCharset(alice->path), "utf-8");
  EXPECT_EQ(cache().getCharset(bob->path), "utf-8");
  const std::string both[] = {alice->path, bob->path};
  network().stop();
  // Two replies with a data file and a side file each could leave four files. Two may stay, the
  // data and side file of the entry both requests share.
  int left = 0;
  for (const std::string& path : both) {
    left += gameFiles_->exists(path) ? 1 : 0;
    left += gameFiles_->exists(DiskCache::headerPathFor(path)) ? 1 : 0;
  }
  EXPECT_LE(left, 2) << "at most the entry itself stays";
}

// Cookies a reply sets go back to that server with the network's later
// requests, and only with that network's: another game has its own.
TEST_F(NetworkTest, CookiesStayWithTheNetworkThatReceivedThem) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.header("Cache-Control", "no-store");
    if (request.target == "/login") reply.header("Set-Cookie", "session=abc; Path=/; HttpOnly");
    // The reply echoes the Cookie header, so the body shows what the network sent. With no-store
    // every fetch has to ask anew and cannot show an older echo.
    reply.body = request.header("Cookie");
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  fetch("login", RequestInfo::kPost);
  EXPECT_EQ(fetch("me", RequestInfo::kGetToMemory)->data, "session=abc");
  EXPECT_EQ(test::readFile(fetch("me")->path), "session=abc");

  // A second network over the same files and the same step queue: the cookie jar is the one thing
  // the two must not share.
  Network other(nullptr, gameFiles_);
  other.setMainThreadPoster([this](std::function<void()> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
  });
  other.start();
  other.getDiskCache()->setBaseUrl(server.url("/index.html").c_str());
  auto heard = std::make_shared<Heard>();
  auto* request = new RequestInfo();
  request->url = "me";
  request->method = RequestInfo::kGetToMemory;
  other.request(request, new Listener(heard));
  ASSERT_TRUE(drainUntil([&] { return heard->finished(); }));
  EXPECT_EQ(heard->data, "");
}

// document.cookie reads the network's cookies a page may see and keeps
// those it sets, which the requests then send; hostile texts keep nothing.
TEST_F(NetworkTest, PageCookiesAreTheRequestsOwn) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.header("Cache-Control", "no-store");
    if (request.target == "/login") {
      reply.header("Set-Cookie", "session=s1; Path=/");
      reply.header("Set-Cookie", "secret=h1; Path=/; HttpOnly");
      reply.header("Set-Cookie", "scoped=p1; Path=/area");
    }
    reply.body = request.header("Cookie");
    return reply;
  });
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  const std::string page = server.url("/game/index.html");
  EXPECT_EQ(network().pageCookies(page), "");
  fetch("/login", RequestInfo::kPost);
  EXPECT_EQ(network().pageCookies(page), "session=s1") << "HttpOnly and other paths stay hidden";
  // The cookie for /area is visible to a page below that path and comes before session, whose path
  // / is shorter.
  EXPECT_EQ(network().pageCookies(server.url("/area/x")), "scoped=p1; session=s1") << "longer paths first";

  network().setPageCookie(page, "lang=en; path=/");
  network().setPageCookie(page, "local=1");  // the page's folder, /game
  // The server is an address (127.0.0.1): a part of it is no domain of it.
  for (const char* refused : {"other=1; domain=elsewhere.example", "bad=1\nSet-Cookie: evil=1", "tight=1; secure",
                              "=nameless", "novalue", "tail=1; domain=0.0.1", "dot=1; domain=.0.0.1", "one=1; domain=1"}) {
    network().setPageCookie(page, refused);
  }
  // local has the path /game and goes first. The other two share the path /, where the older
  // session stands before lang.
  EXPECT_EQ(network().pageCookies(page), "local=1; session=s1; lang=en");
  // The order of a Cookie header is the transport's own.
  auto sent = [&](const std::string& url) {
    std::string header = fetch(url, RequestInfo::kGetToMemory)->data;
    std::vector<std::string> parts;
    for (size_t at = 0; at < header.size();) {
      size_t end = header.find("; ", at);
      parts.push_back(header.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? header.size() : end + 2;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  };
  // secret is HttpOnly: hidden from pageCookies() but sent with requests. local is missing here
  // because /me lies outside /game, and it appears for /game/me in the next check.
  EXPECT_EQ(sent("/me"), (std::vector<std::string>{"lang=en", "secret=h1", "session=s1"}));
  EXPECT_EQ(sent("/game/me"), (std::vector<std::string>{"lang=en", "local=1", "secret=h1", "session=s1"}));

  // A cookie is known by its name, domain and path, so the removal has to repeat path=/. Without
  // it the path would default to /game and lang would stay.
  network().setPageCookie(page, "lang=; max-age=0; path=/");
  EXPECT_EQ(network().pageCookies(page), "local=1; session=s1");
  // No path is given, so it defaults to /game, the same as when local was set. The date in the
  // past then removes the cookie instead of changing it to 2.
  network().setPageCookie(page, "local=2; expires=Thu, 01 Jan 1970 00:00:01 GMT");
  EXPECT_EQ(network().pageCookies(page), "session=s1");
}

// A compressed reply is stored decoded; an entry an earlier version kept
// still encoded is fetched again, whole.
TEST_F(NetworkTest, CompressedRepliesAreStoredDecoded) {
  const std::string text = "level data level data level data";
  const std::string packed = test::gzipBytes(text);
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply = okReply(packed);
    reply.header("Content-Encoding", "gzip");
    reply.header("ETag", "\"g\"");
    // A trap for the old entry: if its tag were sent, this 304 would confirm a body that is still
    // packed.
    if (request.header("If-None-Match") == "\"g\"") reply.status = 304;
    return reply;
  });
  cache().setBaseUrl(server.url("/game/index.html").c_str());
  ResolvedResource resource;
  ASSERT_TRUE(cache().lookup(server.url("/game/old.json"), &resource));
  test::writeFile(resource.localPath, packed);
  // Written as an older entry would be: fresh for ten minutes and with its own tag, but marked as
  // gzip. Freshness alone must not be enough to serve it.
  test::writeFile(DiskCache::headerPathFor(resource.localPath),
                  "Cache-Control: max-age=600\r\nContent-Encoding: gzip\r\nETag: \"g\"\r\nVorel-Save-Time: " +
                      std::to_string(time(nullptr)) + "\r\n");

  auto old = fetch("old.json");
  EXPECT_EQ(old->joined(), "header 200;success;");
  EXPECT_EQ(test::readFile(old->path), text);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_FALSE(server.requests()[0].hasHeader("If-None-Match")) << "a 304 would confirm the encoded body";
  const std::string accepted = server.requests()[0].header("Accept-Encoding");
  EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("deflate"), std::string::npos) << accepted;
  const std::string side = test::readFile(DiskCache::headerPathFor(old->path));
  // The body on disk is plain now, so the header must go with the encoding; if it stayed, the
  // entry would look packed again and be fetched once more.
  EXPECT_EQ(side.find("Content-Encoding"), std::string::npos) << side;

  // Stored decoded, it now answers from the cache.
  auto again = fetch("old.json");
  EXPECT_EQ(test::readFile(again->path), text);
  EXPECT_EQ(server.requestCount(), 1u);
}

// The files the cache holds (data and side files) under the work folder.
size_t cacheFileCount(const std::string& work) {
  size_t count = 0;
  std::error_code error;
  for (const char* scheme : {"/http", "/https"}) {
    std::filesystem::recursive_directory_iterator it(work + scheme, error), end;
    for (; !error && it != end; it.increment(error)) count += it->is_regular_file() ? 1 : 0;
  }
  return count;
}

// Each URL has an entry of its own, whatever bytes tell two URLs apart; an
// entry an earlier version stored under a name two URLs shared never
// answers.
TEST_F(NetworkTest, CacheEntriesAnswerOnlyTheirOwnUrl) {
  HttpTestServer server([](const HttpTestRequest& request) { return okReply("body of " + request.target); });
  cache().setBaseUrl(server.url("/c/index.html").c_str());
  // The two URLs of each pair differ in a single character that is awkward in a file name, so a
  // scheme replacing such characters with one substitute would give both the same file.
  const char* const pairs[][2] = {{"/c/path/a:b", "/c/path/a*b"}, {"/c/x?k=a:1", "/c/x?k=a*1"},
                                  {"/c/y?a/b", "/c/y?a?b"}};
  for (const auto& pair : pairs) {
    for (const char* target : pair) {
      SCOPED_TRACE(target);
      auto first = fetch(server.url(target));
      EXPECT_EQ(test::readFile(first->path), std::string("body of ") + target);
      auto again = fetch(server.url(target));
      EXPECT_EQ(test::readFile(again->path), std::string("body of ") + target);
    }
  }
  // Three pairs of two URLs, each fetched twice: six downloads, and the other six answers come
  // from the entries.
  EXPECT_EQ(server.requestCount(), 6u) << "each URL once, then from its own entry";

  // An earlier version's entry of a:b under the shared name, with its
  // plain side file: the new name never meets it, and its record is none.
  network_.reset();
  // In this old naming #0A takes the place of the colon, before the port as well as in a:b. The
  // star of a*b ended up as the same text, which made the two URLs share one file.
  const std::string oldName = work_.path() + "/http/127.0.0.1#0A" + std::to_string(server.port()) + "/c/old/a#0Ab";
  test::writeFile(oldName, "a:b's body of old");
  // Still fresh by its max-age, so if the entry were found, the old body would be served without
  // asking the server.
  test::writeFile(DiskCache::headerPathFor(oldName),
                  "Cache-Control: max-age=600\r\nVorel-Save-Time: " + std::to_string(time(nullptr)) + "\r\n");
  cache().setBaseUrl(server.url("/c/index.html").c_str());
  auto star = fetch(server.url("/c/old/a*b"));
  EXPECT_EQ(test::readFile(star->path), "body of /c/old/a*b");
  EXPECT_EQ(server.requestCount(), 7u);
}

// Vary names the request headers an answer was chosen by: a request that
// sends others is not answered from the entry; "Vary: *" never is.
TEST_F(NetworkTest, VaryIsHonoured) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply = okReply("language " + request.header("Accept-Language"));
    reply.header("Vary", request.target == "/any" ? "*" : "Accept-Language");
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  struct Step {
    const char* target;
    const char* language;
    const char* body;
    size_t requests;  // the server has seen after the step
  };
  // One entry holds one variant. The first fr is downloaded and the second is answered from it; de
  // replaces it at request 2, so the last fr needs request 3. For /any the star forbids reuse, and
  // both fetches go out as 4 and 5.
  const Step steps[] = {
      {"text", "fr", "language fr", 1}, {"text", "fr", "language fr", 1}, {"text", "de", "language de", 2},
      {"text", "de", "language de", 2}, {"text", "fr", "language fr", 3}, {"any", "fr", "language fr", 4},
      {"any", "fr", "language fr", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.target) + " " + step.language);
    auto heard = getWithHeaders(network(), step.target, std::string(R"({"Accept-Language":")") + step.language + "\"}");
    ASSERT_TRUE(drainUntil([&] { return heard->finished(); }));
    EXPECT_EQ(test::readFile(heard->path), step.body);
    EXPECT_EQ(server.requestCount(), step.requests);
  }
}

// A server's header named like one of the cache's own fields is only a
// header: a no-store answer is never served from the cache.
TEST_F(NetworkTest, AServerCannotForgeTheCachesOwnFields) {
  HttpTestServer server([&](const HttpTestRequest&) {
    HttpTestReply reply;
    // The count already includes the request being answered, so the first body is "answer 1".
    reply.body = "answer " + std::to_string(server.requestCount());
    reply.header("Cache-Control", "no-store");
    // If this were taken for the stored status, the entry would act as a redirect to the Location
    // below; the test expects a plain 200 each time.
    reply.header("Vorel-Response-Code", "301");
    reply.header("Location", "/elsewhere");
    // A save time far in the future would make the entry look newly stored for ever, if it were
    // read as the cache's own field.
    reply.header("Vorel-Save-Time", "99999999999");
    reply.header("URL", "x");
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  for (int i = 1; i <= 3; ++i) {
    auto heard = fetch("forged");
    EXPECT_EQ(heard->joined(), "header 200;success;");
    EXPECT_EQ(test::readFile(heard->path), "answer " + std::to_string(i));
  }
  EXPECT_EQ(server.requestCount(), 3u);
}

// An entry whose data file was cut (a power cut before the bytes reached
// the disk) is fetched again, whole, without its validators.
TEST_F(NetworkTest, ACutEntryIsFetchedAgain) {
  const std::string body(5000, 'b');
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.header("ETag", "\"e\"");
    reply.header("Cache-Control", "no-cache");
    if (request.header("If-None-Match") == "\"e\"") {
      reply.status = 304;
    } else {
      reply.body = body;
    }
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto first = fetch("level.bin");
  ASSERT_EQ(test::readFile(first->path), body);
  // First shows the normal course: with the file whole, no-cache leads to a check with the tag,
  // and the 304 keeps the stored 5000 bytes.
  auto checked = fetch("level.bin");
  EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"e\"");
  EXPECT_EQ(test::readFile(checked->path), body);
  // Between runs the file loses its end.
  network_.reset();
  ASSERT_EQ(truncate(first->path.c_str(), 12), 0);
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto again = fetch("level.bin");
  EXPECT_EQ(again->joined(), "header 200;success;");
  // With the tag the server would answer 304 and confirm a file of 12 bytes as complete. Leaving
  // it out forces the full 5000.
  EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match"));
  EXPECT_EQ(test::readFile(again->path), body);
}

// An error answer on a URL kept earlier: the page reads the error page;
// the good entry stays for the next 304.
TEST_F(NetworkTest, AnErrorAnswerGivesItsOwnBody) {
  // Written by the test and read by the handler, which may run on another thread, hence atomic.
  std::atomic<int> status{200};
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.header("ETag", "\"good\"");
    reply.header("Cache-Control", "no-cache");
    reply.status = status.load();
    if (reply.status != 200) {
      reply.body = "error page " + std::to_string(reply.status);
    } else if (request.header("If-None-Match") == "\"good\"") {
      reply.status = 304;
    } else {
      reply.body = "good body";
    }
    return reply;
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  ASSERT_EQ(test::readFile(fetch("state.json")->path), "good body");
  // Each error page is delivered under a path of its own. If it were written over the entry, the
  // good body would be lost while its tag went on being sent.
  for (int code : {500, 404}) {
    SCOPED_TRACE(code);
    status = code;
    auto heard = fetch("state.json");
    EXPECT_EQ(heard->joined(), "header " + std::to_string(code) + ";success;");
    EXPECT_EQ(test::readFile(heard->path), "error page " + std::to_string(code));
  }
  status = 200;
  auto back = fetch("state.json");
  // After two errors the tag of the first download is still sent, and the 304 leads back to "good
  // body", so both data and headers of the entry survived.
  EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"good\"");
  EXPECT_EQ(test::readFile(back->path), "good body");
}

// A reply the disk cannot take (a full disk, here a file-size limit that
// cuts a write short) still answers the request, from memory.
TEST_F(NetworkTest, AReplyTheDiskCannotTakeStillAnswers) {
  std::string body;
  // 300000 bytes of a running alphabet: a lost or shifted piece changes the content, which a
  // single repeated letter would hide.
  for (int i = 0; i < 300000; ++i) body += static_cast<char>('a' + i % 26);
  HttpTestServer server([&](const HttpTestRequest&) { return okReply(body); });
  cache().setBaseUrl(server.url("/index.html").c_str());
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {}, previous {};
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
  // with an error, much as it does on a full disk.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  // Only the soft limit is lowered; the hard one stays, so an ordinary process may raise the limit
  // again afterwards.
  struct rlimit small = old;
  small.rlim_cur = 100000 + 7;  // past a write's start: the write is cut short
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto heard = get("big.bin");
  // The outcome is kept and checked only after the limit and the signal handler are restored. An
  // ASSERT at this point would return early and leave both in force for the tests that follow.
  const bool finished = drainUntil([&] { return heard->finished(); });
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(finished);
  EXPECT_EQ(heard->joined(), "header 200;success;");
  // Read through GameFiles and not from the disk, because the path may stand for a reply that is
  // held in memory alone.
  ByteBuffer read = gameFiles_->readFile(heard->path, true, nullptr);
  // Compared as a bool so that a failure prints the two sizes and not 300000 characters twice.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()) == body, true)
      << "read " << read.size() << " of " << body.size() << " bytes";

  // A cache folder that cannot be made (a file stands in its way).
  network_.reset();
  // Drops what GameFiles held for the first half of the test; the work folder has to be set again
  // after it.
  gameFiles_->reset();
  gameFiles_->setWorkDirectory(work_.path());
  std::filesystem::remove_all(work_.path() + "/http");
  // A plain file takes the name of the folder for http entries, so no folder can be made below it
  // and each attempt to store must fail.
  test::writeFile(work_.path() + "/http", "in the way");
  cache().setBaseUrl(server.url("/index.html").c_str());
  auto blocked = fetch("blocked.bin");
  EXPECT_EQ(blocked->joined(), "header 200;success;");
  read = gameFiles_->readFile(blocked->path, true, nullptr);
  EXPECT_EQ(read.size(), body.size());
}

// no-store answers are handed over and not kept; what is kept stays within
// its budget of entries and bytes, the least recently used going first.
TEST_F(NetworkTest, TheCacheKeepsNoStoreAnswersOutAndToItsBudget) {
  HttpTestServer server([](const HttpTestRequest& request) {
    return okReply(std::string(1000, 'x') + request.target, request.target.starts_with("/private") ? "no-store" : "max-age=600");
  });
  cache().setBaseUrl(server.url("/index.html").c_str());
  for (int i = 0; i < 5; ++i) {
    auto heard = fetch("private" + std::to_string(i));
    EXPECT_EQ(test::readFile(heard->path), std::string(1000, 'x') + "/private" + std::to_string(i));
  }
  // The replies were readable as long as the network ran. Stopping it is what removes them, so the
  // count is taken only after that.
  network().stop();
  EXPECT_EQ(cacheFileCount(work_.path()), 0u) << "nothing of a no-store answer stays";
  network_.reset();

  // Options are changed while no network exists; the cache() call below makes the next one with
  // the new limits.
  options_.set(kMaxCacheEntriesOption, "4");
  options_.set(kMaxCacheSizeOption, "100000");
  cache().setBaseUrl(server.url("/index.html").c_str());
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(fetch("kept" + std::to_string(i))->path);
  // Answered from the cache and not pushed to paths, so paths[i] still belongs to kept i. The use
  // moves kept0 behind kept1 and kept2, and those two are the first to go when kept4 and kept5
  // arrive.
  fetch("kept0");  // used again: now the most recent
  for (int i = 3; i < 6; ++i) paths.push_back(fetch("kept" + std::to_string(i))->path);
  EXPECT_LE(cacheFileCount(work_.path()), 8u) << "four entries with their side files at most";
  EXPECT_TRUE(gameFiles_->exists(paths[0])) << "used most recently but for the newest";
  EXPECT_FALSE(gameFiles_->exists(paths[1])) << "the least recently used went";
  EXPECT_TRUE(gameFiles_->exists(paths[5]));
  // Five private fetches and six kept ones; the repeated kept0 caused no request.
  EXPECT_EQ(server.requestCount(), 11u);

  network_.reset();
  options_.set(kMaxCacheEntriesOption, "100");
  // Each body is 1007 bytes, 1000 of filling and the path "/bytes0", with a side file on top. Two
  // entries fit into 2500 bytes and a third does not, so the byte limit works here well before the
  // 100 entries.
  options_.set(kMaxCacheSizeOption, "2500");
  cache().setBaseUrl(server.url("/index.html").c_str());
  for (int i = 0; i < 6; ++i) fetch("bytes" + std::to_string(i));
  uintmax_t bytes = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(work_.path() + "/http", error), end; !error && it != end;
       it.increment(error)) {
    // Adds up everything below the folder, side files and leftovers of the earlier kept entries
    // included, as all of it counts against the budget.
    if (it->is_regular_file()) bytes += it->file_size();
  }
  EXPECT_LE(bytes, 2500u);
  options_.remove(kMaxCacheEntriesOption);
  options_.remove(kMaxCacheSizeOption);
}

}  // namespace
}  // namespace vorel
