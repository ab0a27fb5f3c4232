// The entry page's scripts end to end: the document loader hands them to the
// context's script delegate, which fetches external ones through the network
// system from a server on 127.0.0.1 and runs them through the script engine.
// A failed fetch reaches the host as a load error and the page goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/dom/runtime_dom_delegate.h"
#include "runtime/core/script_engine.h"
#include "runtime/dom/dom_parser.h"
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

// Drives the parser, network layer and script engine as one assembled context and checks the order
// in which a page's scripts take effect. Work posted by the network is queued in steps_ under
// mutex_; drainUntil runs it on the test's thread and then empties the main run loop. Results come
// back two ways: eval reads script globals, and the bridge callbacks fill loadErrors_ and states_.
// SetUp starts the network and engine before it makes the parser, and TearDown clears the parser
// while both still exist.
class EntryPageScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(work_.path());
    bridge_.setRuntimeInterface("@onError", [this](const std::string& v) { loadErrors_.push_back(v); });
    bridge_.setRuntimeInterface("@onState", [this](const std::string& v) { states_.push_back(v); });

    context_ = std::make_unique<NativeContext>(test::assembledRuntimeWith(gameFiles_, runOptions_));
    context_->bridge = &bridge_;
    context_->network = ownLayer(new Network(context_.get()));
    // The poster is installed before start(), so a step posted once the network runs finds the
    // queue ready. It only stores the step and never runs it on the posting thread.
    context_->network->setMainThreadPoster([this](std::function<void()> step) {
      std::lock_guard<std::mutex> lock(mutex_);
      steps_.push_back(std::move(step));
    });
    context_->network->start();
    context_->scriptEngine.reset(new ScriptEngine(context_.get()));
    context_->scriptEngine->init();
    parser_ = ObjectRef<DomParser>::adopt(new DomParser(new RuntimeDomDelegate(context_.get()), context_.get()));
  }

  void TearDown() override {
    // The parser and its delegate were given the raw context pointer, so they go first; the engine
    // and network are then shut down before the context itself is deleted.
    parser_->clear();
    parser_.reset();
    context_->scriptEngine->destroy();
    context_->scriptEngine.reset();
    context_->network->stop();
    context_->network.reset();
    context_.reset();
    // The main run loop is shared by the process. Blocks left in it would run in a later test,
    // after the bridge callbacks' captured fixture is gone.
    while (RunLoop::main().runOnce() > 0) {
    }
  }

  // The frame's drains: network events, then host blocks.
  bool drainUntil(const std::function<bool()>& done) {
    // A condition that already holds returns true without draining. The time limit turns a page
    // that never finishes into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole queue keeps the lock short: a step that posts another step would
        // otherwise block on the mutex this thread holds. New steps wait for the next pass.
        batch.swap(steps_);
      }
      for (auto& step : batch) step();
      while (RunLoop::main().runOnce() > 0) {
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Running the steps does not empty batch, so it is empty only when the pass found none; just
      // then does the loop sleep.
      if (batch.empty()) std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context_->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context_->scriptEngine->globalContext(), v.rawValue())
                                  : "<none>";
  }

  test::TempDir work_;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  ExternalInterface bridge_;  // the host blocks outlive the context
  std::unique_ptr<NativeContext> context_;
  ObjectRef<DomParser> parser_;
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
  std::vector<std::string> loadErrors_;
  std::vector<std::string> states_;
};

TEST_F(EntryPageScripts, MissingScriptIsReportedAndThePageGoesOn) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    if (request.target == "/game/ok.js") {
      reply.body = "var okRan = 1;";
      reply.header("Content-Type", "application/javascript");
    } else {
      reply.status = 404;
      reply.body = "not here";
    }
    return reply;
  });
  const std::string page = server.url("/game/index.html");
  context_->getDiskCache()->setBaseUrl(page.c_str());
  // The hook goes in before parsing so the call cannot be missed. It counts, so a second call
  // would show as 2.
  eval("var htmlLoaded = 0; vorel_native.onHtmlLoaded = function () { htmlLoaded++; };");

  parser_->start();
  // The first inline script sets afterMissing to 1 only if ok.js has not run yet, so done is 1 + 1
  // = 2. Had ok.js run early, done would be 1 + 0 = 1.
  parser_->parse(
      "<html><head>"
      "<script src=\"missing.js\"></script>"
      "<script>var afterMissing = typeof okRan === 'undefined' ? 1 : 0;</script>"
      "<script src=\"ok.js\"></script>"
      "<script>var done = okRan + afterMissing;</script>"
      "</head><body></body></html>",
      page);
  // Both conditions are needed because the state message reaches the host separately from the
  // parser's own flag.
  ASSERT_TRUE(drainUntil([&] { return parser_->documentLoaded() && !states_.empty(); }));

  EXPECT_EQ(eval("done"), "2") << "the scripts after the missing one ran, in order";
  EXPECT_EQ(eval("htmlLoaded"), "1");
  EXPECT_EQ(context_->state, kRuntimeStarting);
  EXPECT_EQ(states_, (std::vector<std::string>{"{\"state\":\"starting\"}"}));
  ASSERT_EQ(loadErrors_.size(), 1u);
  // The reported URL is the src resolved against the page's folder, and the status is a quoted
  // string, not a number.
  EXPECT_EQ(loadErrors_[0],
            "{\"error\":\"load\",\"url\":\"" + server.url("/game/missing.js") + "\",\"code\":\"404\"}");
}

}  // namespace
}  // namespace vorel
