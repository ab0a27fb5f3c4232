// The request functions of vorel_native (loadResource, loadResourceSync,
// httpRequest, abortNetworkTask) and the asynchronous readResource, from
// scripts in the runtime's engine, through the real network system against
// a server on 127.0.0.1 and through the async task workers. Callback
// events reach the script in a later drain of the main-thread queue.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/files/game_files.h"
#include "runtime/net/network.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// A callback object that records each event into events[key] as text.
std::string recorder(const std::string& key) {
  // The returned text is an object literal spliced unquoted into the script source, so the key
  // must hold no single quote. Each handler calls record with a fixed first word ("success",
  // "error", "timeout", "header", "abort"), which finished() later matches at the start of an
  // entry. onAbort records its argument count instead of any value, so a call without arguments
  // becomes "abort|0".
  return "{"
         "onSuccess: function (url, data) { record('" + key + "', 'success', url, data); },"
         "onError: function (json) { record('" + key + "', 'error', json); },"
         "onTimeout: function (json) { record('" + key + "', 'timeout', json); },"
         "onHeader: function (headers, status) { record('" + key + "', 'header ' + status, headers); },"
         "onAbort: function () { record('" + key + "', 'abort', arguments.length); }"
         "}";
}

// An undefined argument adds no field, while an empty string still adds its bar: an error reported
// with "" becomes "error|". An ArrayBuffer is written as decimal byte values, so "a" as bytes
// reads "bytes:97" and cannot be mistaken for the string "a".
const char* kRecordFunction =
    "var events = {};"
    "function describe(v) {"
    "  if (v instanceof ArrayBuffer) return 'bytes:' + Array.prototype.join.call(new Uint8Array(v), ' ');"
    "  return typeof v === 'string' ? v : String(v);"
    "}"
    "function record(key, what, a, b) {"
    "  (events[key] = events[key] || []).push(what + (a === undefined ? '' : '|' + describe(a)) +"
    "    (b === undefined ? '' : '|' + describe(b)));"
    "}";

// Gives each test its own context with workers, network and script engine. The test body runs on
// the thread that drains the queue, so asynchronous callbacks can run only inside drainUntil and
// the assertions between drains see a stable event list.
class NativeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(work_.file("work"));
    context_ = std::make_unique<NativeContext>(
        test::withFolders(test::assembledRuntimeWith(gameFiles_, runOptions_), work_.path()));
    // The task system comes up before the network because the network delivers its events through
    // the main-thread queue, which drainUntil empties through asyncTasks.
    context_->asyncTasks.reset(new AsyncTaskSystem(context_.get()));
    ASSERT_TRUE(context_->asyncTasks->start());
    context_->network = ownLayer(new Network(context_.get()));  // events through the main-thread queue
    context_->network->start();
    context_->scriptEngine.reset(new ScriptEngine(context_.get()));
    context_->scriptEngine->init();
    // Defines the global events and record, which the handlers from recorder() call. It needs the
    // initialised engine and has to come before any test script.
    eval(kRecordFunction);
  }

  void TearDown() override {
    // The parts go down in the reverse of their dependence: the network stops while the engine
    // still exists, the engine goes next, and the task system outlives the network that posts
    // through it. A test may already have reset asyncTasks itself; resetting the empty pointer
    // again does nothing.
    context_->network->stop();
    context_->scriptEngine->destroy();
    context_->scriptEngine.reset();
    context_->network.reset();
    context_->asyncTasks.reset();  // joins the workers
    context_.reset();
    // Runs the main loop until a pass reports no work, so that what this test left there does not
    // run during the next one.
    while (RunLoop::main().runOnce() > 0) {
    }
  }

  // Results come back as text, so a script number 7 is "7" and a boolean is "true". A result that
  // is not a raw script value gives "<error>", which fails the string comparisons and makes
  // std::stoi throw where an id is expected.
  std::string eval(const std::string& source) {
    ScriptValue v = context_->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context_->scriptEngine->globalContext(), v.rawValue())
                                  : "<error>";
  }

  // The frame's drains until the script condition holds.
  bool drainUntil(const std::string& condition, std::chrono::milliseconds limit = 10s) {
    // The condition is tested before the first drain, so one that already holds returns without
    // draining. It must evaluate to exactly true: a merely truthy value, such as an array, would
    // be turned into other text and wait out the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (eval(condition) != "true") {
      context_->asyncTasks->drainMainThreadQueue();
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // The recorded events of a key, joined by " ; ".
  std::string heard(const std::string& key) { return eval("(events['" + key + "'] || []).join(' ; ')"); }
  // Looks for an entry that begins with the given word, at any position in the list, because a
  // header event may come before the final one. Passing "error" matches "error|{...}" but not a
  // success whose data contains the word.
  bool finished(const std::string& key, const char* last = "success") {
    return drainUntil("(events['" + key + "'] || []).some(function (e) { return e.indexOf('" + last + "') === 0; })");
  }

  test::TempDir work_;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  std::unique_ptr<NativeContext> context_;
};

// Answers with a text description of the request, so a test can check what was sent by looking at
// what came back. Only the size of the body is echoed, not its content: a POST of 'abc' to /sync
// gives "POST /sync body=3 x-test=".
HttpTestReply echoReply(const HttpTestRequest& request) {
  HttpTestReply reply;
  if (request.target == "/missing") {
    reply.status = 404;
    reply.body = "no such page";
  } else {
    reply.body = request.method + " " + request.target + " body=" + std::to_string(request.body.size()) +
                 " x-test=" + request.header("X-Test");
  }
  reply.header("Content-Type", "text/plain");
  return reply;
}

TEST_F(NativeRequests, TwoArgumentLoadResourceDownloadsIntoTheDiskCache) {
  HttpTestServer server(echoReply);
  const std::string url = server.url("/data/a.txt");
  EXPECT_EQ(eval("typeof vorel_native.loadResource('" + url + "', " + recorder("a") + ")"), "undefined");
  // Holds even if the server has already replied, since nothing has drained the queue since the
  // call.
  EXPECT_EQ(heard("a"), "") << "events wait for a later drain";
  ASSERT_TRUE(finished("a")) << heard("a");
  const std::string events = heard("a");
  EXPECT_NE(events.find("header 200|"), std::string::npos) << events;
  const std::string success = eval("events.a.filter(function (e) { return e.indexOf('success') === 0; })[0]");
  const std::string prefix = "success|" + url + "|";
  // rfind with position 0 can match only at the start, so this is a prefix test. It must stop the
  // test on failure, because the substr below relies on the prefix being there.
  ASSERT_EQ(success.rfind(prefix, 0), 0u) << success;
  const std::string path = success.substr(prefix.size());
  // This form hands onSuccess a path inside the work directory rather than the data; the file
  // itself holds the response body.
  EXPECT_EQ(path.rfind(gameFiles_->workDirectory(), 0), 0u) << path;
  EXPECT_EQ(test::readFile(path), "GET /data/a.txt body=0 x-test=");
}

// One call of the seven-argument form and what should come of it. The headers text is placed
// between single quotes in the script, while body is inserted as it stands, so a string body has
// to bring its own quotes.
struct RequestCase {
  const char* name;
  const char* function;  // loadResource or httpRequest
  const char* method;
  const char* headers;
  const char* body;  // script expression
  bool bytes;
  const char* serverSaw;  // what the echo says
  bool inMemory;          // the data, not a file path, reaches onSuccess
};

class NativeRequestCases : public NativeRequests, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(NativeRequestCases, SendTheRequestRecordTheScriptBuilt) {
  const RequestCase& c = GetParam();
  HttpTestServer server(echoReply);
  const std::string url = server.url("/echo");
  // Unlike the two-argument form, this one returns a task id, the number abortNetworkTask takes.
  const std::string id = eval(std::string("vorel_native.") + c.function + "('" + url + "', '" + c.method + "', '" +
                              c.headers + "', " + c.body + ", " + (c.bytes ? "true" : "false") + ", " +
                              recorder("r") + ", 5000)");
  EXPECT_GE(std::stoi(id), 0) << id;
  ASSERT_TRUE(finished("r")) << heard("r");
  const std::string success = eval("events.r.filter(function (e) { return e.indexOf('success') === 0; })[0]");
  if (c.inMemory) {
    std::string expected = c.serverSaw;
    if (c.bytes) {
      std::string numbers;
      // Builds the same text that describe() makes of an ArrayBuffer: "GET" becomes "71 69 84".
      // Reading through unsigned char keeps bytes above 127 from turning negative.
      for (unsigned char ch : expected) numbers += (numbers.empty() ? "" : " ") + std::to_string(ch);
      expected = "bytes:" + numbers;
    }
    EXPECT_EQ(success, "success|" + url + "|" + expected);
  } else {
    const std::string prefix = "success|" + url + "|";
    ASSERT_EQ(success.rfind(prefix, 0), 0u) << success;
    EXPECT_EQ(test::readFile(success.substr(prefix.size())), c.serverSaw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NativeRequestCases,
    ::testing::Values(
        RequestCase{"GetThroughTheCache", "loadResource", "get", "{}", "null", false, "GET /echo body=0 x-test=",
                    false},
        RequestCase{"GetKeptInMemory", "httpRequest", "get", "{}", "null", false, "GET /echo body=0 x-test=", true},
        RequestCase{"PostWithFloatBodyAndHeader", "loadResource", "POST", "{\"X-Test\":\"yes\"}",
                    "new Float32Array(4)", false, "POST /echo body=16 x-test=yes", true},
        RequestCase{"PostStringEndsAtNul", "httpRequest", "post", "{}", "'a\\u0000b'", false,
                    "POST /echo body=1 x-test=", true},
        RequestCase{"PutWithArrayBuffer", "httpRequest", "Put", "{}", "new ArrayBuffer(5)", false,
                    "PUT /echo body=5 x-test=", true},
        RequestCase{"BytesFlagGivesAnArrayBuffer", "httpRequest", "get", "{}", "null", true,
                    "GET /echo body=0 x-test=", true},
        RequestCase{"HeadersThatAreNoObject", "httpRequest", "get", "[1,2]", "null", false,
                    "GET /echo body=0 x-test=", true}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// A method the runtime cannot send fails through onError; the server
// never hears of it (it used to go out as a GET).
TEST_F(NativeRequests, AMethodThatCannotBeSentFailsThroughOnError) {
  HttpTestServer server(echoReply);
  for (const char* function : {"loadResource", "httpRequest"}) {
    SCOPED_TRACE(function);
    eval(std::string("vorel_native.") + function + "('" + server.url("/echo") + "', 'Patch', '{}', 'x', false, " +
         recorder("p") + ", 5000)");
    ASSERT_TRUE(finished("p", "error")) << heard("p");
    EXPECT_EQ(heard("p").rfind("error|{", 0), 0u) << heard("p");
    // The entry is "error|" plus the JSON, so the part after the first bar is the object, provided
    // the JSON itself contains no bar.
    EXPECT_EQ(eval("JSON.parse(events.p[0].split('|')[1]).code"), "0");
    EXPECT_EQ(eval("JSON.parse(events.p[0].split('|')[1]).reason"), "method not supported");
    // Both passes share the key "p"; without clearing it, the second would be satisfied at once by
    // the first one's error.
    eval("events.p = []");
  }
  eval("vorel_native.loadResourceSync('" + server.url("/echo") + "', 'PATCH', '{}', '', false, " + recorder("s") +
       ", 5000)");
  EXPECT_EQ(heard("s").rfind("error|{", 0), 0u) << heard("s");
  // Covers all three refused attempts, the two asynchronous and the synchronous one. It also sets
  // the baseline for the DELETE below, which must be the only request counted.
  EXPECT_EQ(server.requestCount(), 0u);
  // DELETE is one the transport sends.
  eval("vorel_native.loadResourceSync('" + server.url("/echo") + "', 'DELETE', '{}', '', false, " + recorder("d") +
       ", 5000)");
  EXPECT_EQ(heard("d").find("error"), std::string::npos) << heard("d");
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests().at(0).method, "DELETE");
}

TEST_F(NativeRequests, StatusErrorTimeOutAndAbortReachTheCallback) {
  HttpTestServer server([](const HttpTestRequest& request) {
    // "/slow?2" stalls too: the abort must find its request still waiting,
    // not answered at once (under load the answer came first).
    if (request.target.rfind("/slow", 0) == 0) {
      // The stall is far longer than the 150 ms time-out used below, so the time-out fires well
      // before this reply could arrive.
      HttpTestReply reply;
      reply.stallMs = 3000;
      reply.body = "late";
      return reply;
    }
    return echoReply(request);
  });

  // A 404 is an answer: its status, then its body.
  eval("vorel_native.httpRequest('" + server.url("/missing") + "', 'get', '{}', null, false, " + recorder("404") +
       ", 0)");
  // Waits for "success", since an HTTP error status still ends in onSuccess; onError is kept for
  // requests that got no answer.
  ASSERT_TRUE(finished("404")) << heard("404");
  EXPECT_NE(heard("404").find("header 404|"), std::string::npos);
  EXPECT_NE(heard("404").find("|no such page"), std::string::npos);

  // Nobody listening: onError with the network's JSON.
  eval("vorel_native.httpRequest('http://127.0.0.1:1/refused', 'get', '{}', null, false, " + recorder("refused") +
       ", 0)");
  ASSERT_TRUE(finished("refused", "error")) << heard("refused");
  EXPECT_NE(heard("refused").find("error|{\"url\":\"http://127.0.0.1:1/refused\""), std::string::npos)
      << heard("refused");

  // A time-out of the request's own.
  eval("vorel_native.httpRequest('" + server.url("/slow") + "', 'get', '{}', null, false, " + recorder("slow") +
       ", 150)");
  ASSERT_TRUE(finished("slow", "timeout")) << heard("slow");
  EXPECT_NE(heard("slow").find("\"url\":\"" + server.url("/slow") + "\""), std::string::npos);

  // An abort by task id; onAbort has no arguments. -1 aborts nothing.
  const std::string id = eval("vorel_native.abortNetworkTask(-1); vorel_native.httpRequest('" + server.url("/slow") +
                              "?2', 'get', '{}', null, false, " + recorder("abort") + ", 0)");
  ASSERT_GE(std::stoi(id), 0);
  eval("vorel_native.abortNetworkTask(" + id + ")");
  ASSERT_TRUE(finished("abort", "abort")) << heard("abort");
  // Checks the last entry rather than the whole list, so the abort has to be the final event
  // recorded.
  EXPECT_EQ(eval("events.abort[events.abort.length - 1]"), "abort|0");
  server.stop();
}

TEST_F(NativeRequests, LoadResourceSyncAnswersBeforeItReturns) {
  HttpTestServer server(echoReply);
  EXPECT_EQ(eval("typeof vorel_native.loadResourceSync('" + server.url("/sync") + "', 'post', '{}', 'abc', false, " +
                 recorder("sync") + ", 5000)"),
            "undefined");
  // Read without any drain in between: the event has to be there as soon as the call returns.
  const std::string events = heard("sync");
  EXPECT_NE(events.find("success|" + server.url("/sync") + "|POST /sync body=3 x-test="), std::string::npos)
      << events;
}

TEST_F(NativeRequests, AsynchronousReadResourceAnswersInALaterDrain) {
  test::writeFile(work_.file("level.json"), "{\"level\":3}");
  // The third argument selects the form of the data, 0 for text and 1 for an ArrayBuffer; the
  // final true makes the read asynchronous.
  eval("vorel_native.readResource('" + work_.file("level.json") + "', " + recorder("read") + ", 0, true);"
       "vorel_native.readResource('" + work_.file("level.json") + "', " + recorder("raw") + ", 1, true);"
       "vorel_native.readResource('" + work_.file("none.json") + "', " + recorder("none") + ", 0, true);");
  EXPECT_EQ(heard("read") + heard("raw") + heard("none"), "") << "answered inside the call";
  // The double negation turns the last array into a boolean, which drainUntil needs.
  ASSERT_TRUE(drainUntil("!!(events.read && events.raw && events.none)"));
  EXPECT_EQ(heard("read"), "success|{\"level\":3}");
  // The same eleven characters as above, as bytes: 123 is the opening brace, 51 the digit 3 and
  // 125 the closing brace.
  EXPECT_EQ(heard("raw"), "success|bytes:123 34 108 101 118 101 108 34 58 51 125");
  // The missing file reaches onError with an argument that renders as empty text; no argument at
  // all would have left "error" without the bar.
  EXPECT_EQ(heard("none"), "error|");
}

TEST_F(NativeRequests, ReadsStillQueuedWhenTheWorkersStopAreDroppedWithoutLeaks) {
  test::writeFile(work_.file("a.txt"), "a");
  // Some of these reads may be finished and others still waiting when the workers stop. Neither
  // kind may reach the script, as no drain has run.
  for (int i = 0; i < 20; ++i) {
    eval("vorel_native.readResource('" + work_.file("a.txt") + "', " + recorder("q") + ", 0, true)");
  }
  // The context stops before a frame has drained the answers.
  context_->asyncTasks.reset();
  // The engine is still alive here, so the event list can be read after the task system is gone.
  EXPECT_EQ(heard("q"), "");
}

}  // namespace
}  // namespace vorel
