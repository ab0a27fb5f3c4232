// The entry-page script delegate and its fetch listener, and the engine
// made for a native context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/dom/runtime_dom_delegate.h"
#include "runtime/core/script_engine.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

using namespace vorel;
using vorel::test::LogRecorder;

namespace {

// Follows a script from its fetch or its place in the page to what the loader's callback, the
// engine and the host see of it. The callback hears during the call itself, while reports to the
// host cross the bridge and arrive only when the main queue runs, so the tests drain the queue
// before they look at loadErrors or states. Draining repeats until a pass returns zero, which also
// covers tasks queued by other tasks. The first fixture has just a bridge; the second adds a
// context with a running script engine and the delegate under test.
void runMainQueue() {
  while (RunLoop::main().runOnce() > 0) {
  }
}

// Records which operation the loader's callback heard, and its death.
struct RecordingCallback : ScriptLoadCallback {
  // The list belongs to the test and must outlive the callback, whose destructor still writes to
  // it.
  std::vector<std::string>* events;
  explicit RecordingCallback(std::vector<std::string>* e) : events(e) {}
  ~RecordingCallback() override { events->push_back("deleted"); }
  void onSuccess(const std::string& text) override { events->push_back("success " + text); }
  void onError(const std::string& json) override { events->push_back("error " + json); }
  void onTimeout(const std::string& json) override { events->push_back("timeout " + json); }
};

class Delegate : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.setRuntimeInterface("@onError", [this](const std::string& v) { loadErrors.push_back(v); });
    bridge.setRuntimeInterface("@onState", [this](const std::string& v) { states.push_back(v); });
  }
  void TearDown() override {
    // Runs what a test left queued while the lists that the handlers write to still exist.
    runMainQueue();
  }

  ExternalInterface bridge;
  std::vector<std::string> loadErrors;
  std::vector<std::string> states;
};

// A finished transfer counts as a success only with a good header status: 404 turns onSuccess into
// an error that keeps the path, and a missing header gives code 0. The callback gets the code as a
// number, the host as a string.
TEST_F(Delegate, FetchOutcomes) {
  struct Case {
    const char* name;
    int status;       // header status, -1 for no header
    const char* call; // which listener event arrives
    const char* callbackEvent;
    const char* hostReport;  // "" for none
  } cases[] = {
      {"ok", 200, "success", "success http://h/a.js", ""},
      {"not found", 404, "success",
       "error {\"url\":\"http://h/a.js\",\"path\":\"/c/a\",\"code\":404}",
       "{\"error\":\"load\",\"url\":\"http://h/a.js\",\"code\":\"404\"}"},
      {"no header", -1, "success",
       "error {\"url\":\"http://h/a.js\",\"path\":\"/c/a\",\"code\":0}",
       "{\"error\":\"load\",\"url\":\"http://h/a.js\",\"code\":\"0\"}"},
      {"transport", -1, "error", "error {\"url\":\"http://h/a.js\",\"path\":\"\",\"code\":-1}",
       "{\"error\":\"load\",\"url\":\"http://h/a.js\",\"code\":\"-1\"}"},
      {"time-out", 200, "timeout", "timeout {\"url\":\"http://h/a.js\",\"path\":\"\",\"code\":-1}",
       "{\"error\":\"load\",\"url\":\"http://h/a.js\",\"code\":\"-1\"}"},
  };
  for (const auto& c : cases) {
    loadErrors.clear();
    std::vector<std::string> events;
    auto* listener = new ScriptFetchListener(new RecordingCallback(&events), &bridge);
    RequestInfo request;
    request.url = "http://h/a.js";
    // The -1 of a row only means that no header arrives; the -1 in the expected texts comes from
    // the failure text below, so the time-out row reports it despite its status 200.
    if (c.status >= 0) listener->onHeader("{}", c.status);
    const std::string failure = "{\"url\":\"http://h/a.js\",\"path\":\"\",\"code\":-1}";
    if (std::string(c.call) == "success") listener->onSuccess(request, "/c/a");
    if (std::string(c.call) == "error") listener->onError(failure);
    if (std::string(c.call) == "timeout") listener->onTimeout(failure);
    delete listener;
    // Two entries are the outcome and the deletion; a second outcome or a second deletion would
    // make three.
    ASSERT_EQ(events.size(), 2u) << c.name;
    EXPECT_EQ(events[0], c.callbackEvent) << c.name;
    EXPECT_EQ(events[1], "deleted") << c.name << ": the callback goes exactly once";
    runMainQueue();
    if (*c.hostReport) {
      EXPECT_EQ(loadErrors, (std::vector<std::string>{c.hostReport})) << c.name;
    } else {
      EXPECT_TRUE(loadErrors.empty()) << c.name;
    }
  }
}

TEST_F(Delegate, CallbackHearsAtMostOneEvent) {
  std::vector<std::string> events;
  ScriptFetchListener listener(new RecordingCallback(&events), &bridge);
  listener.onError("{\"url\":\"u\",\"code\":1}");
  listener.onTimeout("{\"url\":\"u\",\"code\":2}");
  RequestInfo request;
  listener.onSuccess(request, "");
  // Counted while the listener is still alive, so the deletion must have come with an event and
  // not from the listener's destructor.
  EXPECT_EQ(events.size(), 2u);  // one event and its deletion
}

TEST_F(Delegate, ResultJsonEscapesItsTexts) {
  const std::string json = ScriptFetchListener::resultJson("http://h/a\"b\\.js", "/p\n", 404);
  EXPECT_EQ(json, "{\"url\":\"http://h/a\\\"b\\\\.js\",\"path\":\"/p\\n\",\"code\":404}");
  // The bridge builds its own report from this text: the url stays escaped, the path is left out
  // and the number 404 becomes the string "404".
  bridge.sendLoadError(json);
  runMainQueue();
  ASSERT_EQ(loadErrors.size(), 1u);
  EXPECT_EQ(loadErrors[0], "{\"error\":\"load\",\"url\":\"http://h/a\\\"b\\\\.js\",\"code\":\"404\"}");
}

class ContextDelegate : public Delegate {
 protected:
  void SetUp() override {
    Delegate::SetUp();
    context = std::make_unique<NativeContext>(test::assembledRuntime());
    // Set before the engine is made and initialised. The context gets a plain pointer to the
    // fixture's bridge, which outlives it because TearDown resets the context.
    context->bridge = &bridge;
    context->scriptEngine.reset(new ScriptEngine(context.get()));
    context->scriptEngine->init();
    delegate = std::make_unique<RuntimeDomDelegate>(context.get());
  }
  // Takes things down in the reverse order of SetUp: the delegate, the engine, the context, and
  // last the base's drain of the queue. In the test that destroys the engine itself, the pointer
  // is still set, so destroy runs a second time here.
  void TearDown() override {
    delegate.reset();
    if (context->scriptEngine) {
      context->scriptEngine->destroy();
      context->scriptEngine.reset();
    }
    context.reset();
    Delegate::TearDown();
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context->scriptEngine->evaluateScript(source, "t.js");
    return v.kind() == kScriptRaw ? jsValueToString(context->scriptEngine->globalContext(), v.rawValue())
                                  : "<none>";
  }

  std::unique_ptr<NativeContext> context;
  std::unique_ptr<RuntimeDomDelegate> delegate;
};

TEST_F(ContextDelegate, EngineOfAContextFillsItsRecord) {
  ASSERT_TRUE(context->nativeObject);
  EXPECT_EQ(context->nativeObject->jsObject(), context->scriptEngine->vorelNativeObject());
  EXPECT_EQ(context->scriptEngine->owner(), context.get());
  context->scriptEngine->destroy();
  // The context's record must not keep an object of an engine that has been destroyed.
  EXPECT_FALSE(context->nativeObject);
}

TEST_F(ContextDelegate, DocumentLoadedCallsTheScriptBeforeTheHostHearsStarting) {
  eval("var loaded = 0; vorel_native.onHtmlLoaded = function () { loaded++; };");
  delegate->onDocumentLoaded();
  EXPECT_EQ(eval("loaded"), "1");
  // The state changes within the call, before the queued report reaches the host.
  EXPECT_EQ(context->state, kRuntimeStarting);
  EXPECT_TRUE(states.empty()) << "the host hears later, on the main queue";
  runMainQueue();
  EXPECT_EQ(states, (std::vector<std::string>{"{\"state\":\"starting\"}"}));
}

TEST_F(ContextDelegate, InlineScriptsKeepTheirPlaceInThePage) {
  LogRecorder log;
  delegate->evaluateScript("var inline = 1;\nnull.f();", "http://h/index.html", 12);
  EXPECT_EQ(eval("inline"), "1");
  EXPECT_TRUE(log.has(LOG_ERROR, "http://h/index.html:13:"));
}

TEST_F(ContextDelegate, ScriptFilesRunThroughTheEngine) {
  vorel::test::TempDir dir;
  vorel::test::writeFile(dir.file("s.js"), "var fromFile = 'yes';");
  delegate->runScriptFile("file://" + dir.file("s.js"));
  EXPECT_EQ(eval("fromFile"), "yes");
  LogRecorder log;
  delegate->runScriptFile("file://" + dir.file("none.js"));
  EXPECT_TRUE(log.has(LOG_ERROR, dir.file("none.js") + " does not exist."));
}

TEST_F(ContextDelegate, FetchWithoutANetworkFailsAsALoadError) {
  std::vector<std::string> events;
  // Without a network the failure comes before loadScript returns: both the error and the deletion
  // are there before the queue is run. Its code is 0, where the listener's transport failure above
  // carries -1.
  delegate->loadScript("http://h/x.js", new RecordingCallback(&events));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "error {\"url\":\"http://h/x.js\",\"path\":\"\",\"code\":0}");
  runMainQueue();
  EXPECT_EQ(loadErrors, (std::vector<std::string>{"{\"error\":\"load\",\"url\":\"http://h/x.js\",\"code\":\"0\"}"}));
}

TEST_F(ContextDelegate, LoaderErrorsAreLogged) {
  LogRecorder log;
  delegate->logError("cannot parse %s", "index.html");
  // There are two conversions but one argument, so formatting would read an argument that was not
  // passed; the text is logged as it stands with the argument after it.
  delegate->logError("two %s %d", "x");
  delegate->logError("plain", nullptr);
  EXPECT_TRUE(log.has(LOG_ERROR, "cannot parse index.html"));
  EXPECT_TRUE(log.has(LOG_ERROR, "two %s %d x")) << "a second conversion is not formatted";
  EXPECT_TRUE(log.has(LOG_ERROR, "plain"));
}

}  // namespace
