// The native context with real worker threads and a real network: worker
// completions land in a later frame's drain, and the entry page arrives
// through the network system (from the preload folder or a local server)
// before its scripts run in order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/net/network.h"
#include "tests/support/gate.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::Gate;

// Records what the document loader hands on; fetches are answered as the
// network answers them (through a script fetch of its own).
class PageDelegate : public DomParserDelegate {
 public:
  // The delegate keeps a bare pointer, so the vector must outlive the document loader that uses
  // it.
  explicit PageDelegate(std::vector<std::string>* log) : log_(log) {}
  void loadScript(const std::string& url, ScriptLoadCallback* callback) override {
    // The callback belongs to this method, and the unique_ptr deletes it on return.
    std::unique_ptr<ScriptLoadCallback> owned(callback);
    log_->push_back("load " + url);
    // Answers at once, inside the call, and gives the URL itself as the result, so the later "run"
    // entry shows the same text as the "load" entry.
    owned->onSuccess(url);
  }
  void runScriptFile(const std::string& url) override { log_->push_back("run " + url); }
  void evaluateScript(const std::string& text, const std::string&, int32_t) override {
    log_->push_back("eval " + text);
  }
  void onDocumentLoaded() override { log_->push_back("loaded"); }
  void logError(const char*, const char*) override {}

 private:
  std::vector<std::string>* log_;
};

class ContextFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(dir.file("work"));
  }
  // pageLog is declared after the context and would be destroyed before it. Dropping the context
  // here keeps the delegate's pointer into pageLog valid for as long as the loader lives.
  void TearDown() override { context.reset(); }
  void start() {
    context = std::make_unique<NativeContext>(test::withFolders(test::assembledRuntimeWith(gameFiles_, runOptions_), dir.path()));
    context->start();
    // The page's scripts are recorded instead of run.
    context->documentLoader->clear();
    // Replaces the loader only after the context has started; a test that loads a page starts the
    // new loader itself. adopt takes over the reference the object was created with, so no release
    // is needed here.
    context->documentLoader = ObjectRef<DomParser>::adopt(new DomParser(new PageDelegate(&pageLog), context.get()));
  }
  // Steps frames (a frame every 2 ms) until the predicate holds.
  template <typename Pred>
  bool stepUntil(Pred pred) {
    // Ten seconds bound the wait. On a timeout the result is false and no failure is recorded, so
    // callers must assert on it.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      context->step(0.016f);
      if (pred()) return true;
      // Gives the worker threads and the network time to deliver before the next frame.
      std::this_thread::sleep_for(2ms);
    }
    return pred();
  }

  test::TempDir dir;
  // Shared with the context that start() builds, so a test can set options on its own objects
  // before starting.
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  std::unique_ptr<NativeContext> context;
  std::vector<std::string> pageLog;
};

TEST_F(ContextFramesTest, WorkerCompletionLandsInALaterFramesDrain) {
  start();
  Gate gate;
  std::atomic<bool> workDone{false};
  // Zero means not completed, since the first step is frame 1. The completion runs during a step,
  // on the test's thread, so this needs no atomic, unlike workDone, which the worker sets.
  uint32_t completedInFrame = 0;
  context->asyncTasks->post([&](void*) { completedInFrame = context->frameCount; }, nullptr, [&] {
    gate.wait();
    workDone = true;
  });
  context->step(0.016f);  // frame 1: the work is still held
  EXPECT_EQ(completedInFrame, 0u);
  gate.open();
  // The flag alone is not enough: it is set inside the work, before the completion has been
  // queued.
  auto completionWaits = [&] { return workDone && context->asyncTasks->mainThreadQueueSize() > 0; };
  // This wait must not step the context, because a step would drain the queue and spoil the check
  // that nothing runs between frames.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!completionWaits() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(completionWaits()) << "the completion never came";
  EXPECT_EQ(completedInFrame, 0u);  // nothing runs between frames
  context->step(0.016f);
  EXPECT_EQ(completedInFrame, 2u);
}

TEST_F(ContextFramesTest, StopDropsCompletionsOfWorkStillRunning) {
  start();
  Gate gate;
  std::atomic<bool> started{false};
  bool completed = false;
  // Holding the queue by shared pointer lets the test look at it after the context has stopped.
  std::shared_ptr<MainThreadQueue> queue = context->asyncTasks->mainQueue();
  context->asyncTasks->post([&](void*) { completed = true; }, nullptr, [&] {
    started = true;
    gate.wait();
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // The work must be running before the stop, or the test would cover work that never began.
  ASSERT_TRUE(started) << "the work never started";
  // stop() blocks this thread until the work returns, and the work waits for the gate, so another
  // thread has to open it. The short sleep gives stop() time to begin while the work is still
  // held.
  std::thread opener([&] {
    std::this_thread::sleep_for(5ms);
    gate.open();
  });
  context->stop(false);  // joins the worker once its work returns
  opener.join();
  EXPECT_FALSE(completed);
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_TRUE(queue->closed());
}

TEST_F(ContextFramesTest, PreloadedEntryPageIsParsedWithoutATransfer) {
  test::writeFile(dir.file("game/index.html"),
                  "<script>first()</script><script src=\"js/two.js\"></script><script>third()</script>");
  test::writeFile(dir.file("game/js/two.js"), "two()");
  // Has to be set before start(), which passes the options to the new context.
  runOptions_->set("preloadPath", dir.file("game"));
  start();
  context->documentLoader->start();
  // Names under .invalid never resolve, so the page can only come from the preload folder.
  loadEntryPage(context.get(), "http://local.invalid/index.html");
  ASSERT_TRUE(stepUntil([&] { return !pageLog.empty() && pageLog.back() == "loaded"; }));
  // The external script is loaded and run before the inline script that follows it, so document
  // order is kept.
  EXPECT_EQ(pageLog, (std::vector<std::string>{"eval first()", "load js/two.js", "run js/two.js",
                                               "eval third()", "loaded"}));
  EXPECT_EQ(context->state, kRuntimeInitial);  // the recording delegate reports nothing
}

TEST_F(ContextFramesTest, EntryPageWithAnErrorStatusPutsTheContextIntoItsErrorState) {
  test::HttpTestServer server([](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.status = 404;
    reply.body = "not here";
    return reply;
  });
  std::vector<std::string> errors;
  // The observer writes into a local vector by reference and must not stay registered beyond this
  // test.
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  std::string url = server.url("/game/index.html");
  start();
  context->documentLoader->start();
  loadEntryPage(context.get(), url);
  bool failed = stepUntil([&] { return context->state == kRuntimeError; });
  // Removed before the assertion, because a fatal failure leaves the test at once and would leave
  // the observer pointing at a destroyed vector.
  removeLogObserver(token);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(pageLog.empty());  // the page is not parsed
  bool logged = false;
  // Looks for one exact line, status included, and tolerates other errors logged along the way.
  for (const auto& e : errors) logged |= e == "Downloading " + url + " FAILED. errorCode: 404";
  EXPECT_TRUE(logged);
}

TEST_F(ContextFramesTest, EntryPageServedWithStatus200IsParsed) {
  test::HttpTestServer server([](const test::HttpTestRequest& request) {
    test::HttpTestReply reply;
    // Only the exact path gets the page; a request for anything else is answered with 404, so a
    // wrongly built URL cannot pass.
    if (request.target == "/game/index.html") {
      reply.body = "<script>served()</script>";
      reply.header("Content-Type", "text/html");
    } else {
      reply.status = 404;
    }
    return reply;
  });
  start();
  context->documentLoader->start();
  loadEntryPage(context.get(), server.url("/game/index.html"));
  ASSERT_TRUE(stepUntil([&] { return !pageLog.empty() && pageLog.back() == "loaded"; }));
  EXPECT_EQ(pageLog, (std::vector<std::string>{"eval served()", "loaded"}));
}

}  // namespace
}  // namespace vorel
