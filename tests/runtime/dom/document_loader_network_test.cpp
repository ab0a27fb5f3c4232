// The document loader against pages and scripts served from 127.0.0.1:
// delayed external scripts mixed with inline ones and nested
// document.write run in document order through the real network, script
// engine and entry-page delegate; the entry page itself is requested
// through the launch step, and a missing page, a 404 and a time-out reach
// the host as "@onError".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/storage/local_storage.h"
#include "runtime/net/network.h"
#include "runtime/dom/runtime_dom_delegate.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// A served file: its body and how long the server waits before answering.
struct Served {
  // The tests fill this by position and leave out the tail, so {"code", 300} is a script answered
  // with status 200 after 300 ms.
  std::string body;
  int stallMs = 0;
  int status = 200;
  std::string type = "application/javascript";
};

// Joins a real server, network, script engine and document loader in one context. The server's
// threads read files_ under filesMutex_. The network hands its events over through steps_ under
// mutex_, and they wait there until drainUntil runs them on the test's thread. Scripts note their
// progress in the global array order, while what the host hears and the error lines of the log are
// gathered in the vectors at the end.
class DocumentLoaderNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(work_.path());
    bridge_.setRuntimeInterface("@onError", [this](const std::string& v) { loadErrors_.push_back(v); });
    bridge_.setRuntimeInterface("@onState", [this](const std::string& v) { states_.push_back(v); });
    // The observer captures this, so TearDown has to take it out with the token before the fixture
    // is gone.
    logToken_ = addLogObserver([this](int32_t level, std::string_view text) {
      if (level == LOG_ERROR) errorLines_.emplace_back(text);
    });

    // Answers on the server's own threads, so it touches only files_, and that under the lock.
    server_ = std::make_unique<HttpTestServer>([this](const HttpTestRequest& request) {
      Served file;
      {
        std::lock_guard<std::mutex> lock(filesMutex_);
        auto it = files_.find(request.target);
        // A path that was never served gets a 404, which the failing-page test relies on.
        if (it == files_.end()) {
          HttpTestReply missing;
          missing.status = 404;
          missing.body = "not here";
          return missing;
        }
        // Copied, so that the reply can be built after the lock is released while serve() may
        // already replace the entry.
        file = it->second;
      }
      HttpTestReply reply;
      reply.status = file.status;
      reply.stallMs = file.stallMs;
      reply.body = file.body;
      reply.header("Content-Type", file.type);
      return reply;
    });

    // The context shares runOptions_ with the fixture, so a test can still change an option after
    // the context is built.
    context_ = std::make_unique<NativeContext>(
        test::withFolders(test::assembledRuntimeWith(gameFiles_, runOptions_), home_.path()));
    context_->bridge = &bridge_;
    context_->network = ownLayer(new Network(context_.get()));
    // Set before start(), so that the first event already finds its way into the queue. Nothing
    // runs here: a step is only stored until the next drain.
    context_->network->setMainThreadPoster([this](std::function<void()> step) {
      std::lock_guard<std::mutex> lock(mutex_);
      steps_.push_back(std::move(step));
    });
    context_->network->start();
    context_->documentLoader =
        ObjectRef<DomParser>::adopt(new DomParser(new RuntimeDomDelegate(context_.get()), context_.get()));
    context_->scriptEngine.reset(new ScriptEngine(context_.get()));
    context_->scriptEngine->init();
    // Needs the engine after init(). The two vorel_native functions are replaced by ones that only
    // write to order, so the moment of the launch and of the loaded event can be compared with the
    // scripts around them.
    eval("var order = []; var htmlLoaded = 0;"
         "vorel_native.onHtmlLoaded = function () { htmlLoaded++; order.push('loaded'); };"
         "vorel_native.launch = function (url) { order.push('launch ' + url); };");
  }

  // Takes the parts down before the context they point to: the engine first, then the network,
  // which is stopped so that it posts no more steps, then the loader.
  void TearDown() override {
    context_->scriptEngine->destroy();
    context_->scriptEngine.reset();
    context_->network->stop();
    context_->network.reset();
    context_->documentLoader->clear();
    context_->documentLoader.reset();
    context_.reset();
    // Done by hand because files_ and filesMutex_ are declared after server_ and would be
    // destroyed before it, while a server thread might still use them.
    server_.reset();
    // The main run loop outlives the fixture. Blocks left in it would run during a later test, so
    // they are run now, while the bridge and the vectors they write to still exist.
    while (RunLoop::main().runOnce() > 0) {
    }
    removeLogObserver(logToken_);
  }

  // Locks because the server may be answering at the same time. Serving a path a second time
  // replaces the earlier file.
  void serve(const std::string& path, Served file) {
    std::lock_guard<std::mutex> lock(filesMutex_);
    files_[path] = std::move(file);
  }

  // The frame's drains: network events, then host blocks.
  bool drainUntil(const std::function<bool()>& done) {
    // Gives up after 10 s and returns false, so a page that never finishes fails the caller's
    // assertion instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is asked before any work, so one that already holds returns at once and drains
    // nothing.
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        // The queue is swapped out under the lock and run without it: a step may post another one,
        // which takes the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(steps_);
      }
      for (auto& step : batch) step();
      while (RunLoop::main().runOnce() > 0) {
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Pauses only when no network step came, so that waiting for a slow reply does not keep a
      // core busy.
      if (batch.empty()) std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context_->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context_->scriptEngine->globalContext(), v.rawValue())
                                  : "<none>";
  }

  DomParser& parser() { return *context_->documentLoader; }
  // Compares the whole line, so text before or after it makes the match fail.
  bool hasErrorLine(const std::string& line) const {
    for (const auto& l : errorLines_) {
      if (l == line) return true;
    }
    return false;
  }

  test::TempDir work_;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  test::TempDir home_;
  std::unique_ptr<HttpTestServer> server_;
  std::mutex filesMutex_;
  std::map<std::string, Served> files_;
  ExternalInterface bridge_;  // the host blocks outlive the context
  std::unique_ptr<NativeContext> context_;
  // Destroyed before context_, as it is declared later. That holds only because TearDown has
  // already stopped the network that locks it.
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
  std::vector<std::string> loadErrors_;
  std::vector<std::string> states_;
  std::vector<std::string> errorLines_;
  int logToken_ = 0;
};

TEST_F(DocumentLoaderNetwork, DelayedScriptsInlineScriptsAndNestedWritesRunInDocumentOrder) {
  // The first script is the slowest: the later, faster ones must still wait.
  serve("/game/a.js", {"order.push('a');", 300});
  // Written while w.js runs, so this script has to come right after "w" and ahead of "w-inline",
  // which already stood behind w.js.
  serve("/game/w.js",
        {"order.push('w');"
         "vorel_native.DomParser.write('<script>order.push(\"ww\")<\\/script>');",
         120});
  serve("/game/c.js", {"order.push('c');", 10});
  const std::string page = server_->url("/game/index.html");
  // parse() is called directly here, without the entry-page step that would set the base, so it is
  // set by hand for "a.js" to be found under /game/.
  context_->getDiskCache()->setBaseUrl(page.c_str());

  parser().start();
  // The inline script spells its inner end tags with a backslash. A plain one would end the outer
  // script element in the middle of the string.
  parser().parse(
      "<html><head>"
      "<script src=\"a.js\"></script>"
      "<script>order.push('b');"
      "vorel_native.DomParser.write('<script src=\"w.js\"><\\/script>"
      "<script>order.push(\"w-inline\")<\\/script>');</script>"
      "<script src=\"c.js\"></script>"
      "</head><body><script>order.push('d')</script></body></html>",
      page);
  ASSERT_TRUE(drainUntil([&] { return parser().documentLoaded(); }));

  // "b" waits 300 ms for a.js, although its text is already there. It writes w.js and an inline
  // script, and both run before c.js, whose reply was ready long before theirs. The loaded event
  // comes last.
  EXPECT_EQ(eval("order.join()"), "a,b,w,ww,w-inline,c,d,loaded");
  EXPECT_EQ(eval("htmlLoaded"), "1");
  EXPECT_TRUE(loadErrors_.empty());
}

TEST_F(DocumentLoaderNetwork, ThePagesScriptsAreFetchedSideBySideAndStillRunInOrder) {
  // The first script is answered only once the last one was asked for too
  // (or after 30 s): one fetch after the other would hold it the whole time.
  // Shared with the server's threads, which may outlive an early return.
  struct Asked {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> targets;
    bool sideBySide = false;
  };
  auto asked = std::make_shared<Asked>();
  // Takes the place of the fixture's server, so files_ plays no part in this test. The page's
  // address must be asked for after this, since it belongs to the new server.
  server_ = std::make_unique<HttpTestServer>([asked](const HttpTestRequest& request) {
    std::unique_lock<std::mutex> lock(asked->mutex);
    asked->targets.push_back(request.target);
    asked->changed.notify_all();
    HttpTestReply reply;
    reply.header("Content-Type", "application/javascript");
    if (request.target == "/game/a.js") {
      // Waiting releases the lock, so the thread that answers c.js can enter its target and wake
      // this one. The result is false if c.js was not asked for within the 30 s, and drainUntil
      // gives up earlier, after 10 s.
      asked->sideBySide = asked->changed.wait_for(lock, 30s, [&] {
        return std::find(asked->targets.begin(), asked->targets.end(), "/game/c.js") != asked->targets.end();
      });
      reply.body = "order.push('a');";
    } else if (request.target == "/game/c.js") {
      reply.body = "order.push('c');";
    } else {
      reply.status = 404;
      reply.body = "not here";
    }
    return reply;
  });
  const std::string page = server_->url("/game/index.html");
  context_->getDiskCache()->setBaseUrl(page.c_str());

  parser().start();
  parser().parse(
      "<html><head><script src=\"a.js\"></script><script>order.push('b')</script>"
      "<script src=\"missing.js\"></script><script type=\"text/template\" src=\"t.js\"></script>"
      "<script src=\"c.js\"></script></head><body></body></html>",
      page);
  ASSERT_TRUE(drainUntil([&] { return parser().documentLoaded(); }));

  // The script that got a 404 adds nothing and does not hold up c.js behind it.
  EXPECT_EQ(eval("order.join()"), "a,b,c,loaded");
  // The missing script is skipped and reported once; a script of another
  // type is never fetched.
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_NE(loadErrors_[0].find("missing.js"), std::string::npos);
  server_.reset();  // joins its threads: what they wrote is read below
  EXPECT_TRUE(asked->sideBySide);
  const std::vector<std::string>& targets = asked->targets;
  // One request for each shows that a script fetched ahead is not asked for again when its turn to
  // run comes.
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/game/a.js"), 1);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/game/c.js"), 1);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/game/t.js"), 0);
}

TEST_F(DocumentLoaderNetwork, ScriptSeesTheDocumentItWroteAndTheLoadedPage) {
  // The element written by the script can be found by the script's next statement. The canvas
  // stands behind the script in the page, so it must not be found yet.
  serve("/game/query.js",
        {"vorel_native.DomParser.write('<div id=\"made\" class=\"box\">text</div>');"
         "var made = vorel_native.DomParser.getElementById('made');"
         "order.push(made ? made.innerText : 'none');"
         "order.push(vorel_native.DomParser.getElementById('later') ? 'early' : 'not yet');",
         50});
  const std::string page = server_->url("/game/index.html");
  context_->getDiskCache()->setBaseUrl(page.c_str());
  parser().start();
  parser().parse("<body><script src=\"query.js\"></script><canvas id=\"later\"></canvas></body>", page);
  ASSERT_TRUE(drainUntil([&] { return parser().documentLoaded(); }));
  EXPECT_EQ(eval("order.join()"), "text,not yet,loaded");
  // The same lookup after loading finds the canvas, and as an object of the canvas class rather
  // than a plain element.
  EXPECT_EQ(eval("vorel_native.DomParser.getElementById('later') instanceof vorel_native.HTMLCanvasElement"),
            "true");
  EXPECT_EQ(eval("vorel_native.DomParser.querySelectorAll('.box').length"), "1");
}

TEST_F(DocumentLoaderNetwork, EntryPageIsFetchedAnnouncedAndParsed) {
  serve("/game/index.html",
        {"<html><body><script src=\"main.js\"></script><script>order.push('inline')</script></body></html>", 20,
         200, "text/html; charset=utf-8"});
  serve("/game/main.js", {"order.push('main');", 20});
  const std::string page = server_->url("/game/index.html");
  parser().start();
  // Fetches the page and sets the base for its scripts, so unlike the tests that call parse() this
  // one sets no base itself.
  loadEntryPage(context_.get(), page);
  // Waits for both, because the state reaches the host as a block of its own and need not have
  // arrived when the document is done.
  ASSERT_TRUE(drainUntil([&] { return parser().documentLoaded() && !states_.empty(); }));
  // The launch step comes after the page was fetched but before its first script runs.
  EXPECT_EQ(eval("order.join()"), "launch " + page + ",main,inline,loaded");
  EXPECT_EQ(context_->state, kRuntimeStarting);
  EXPECT_EQ(states_, (std::vector<std::string>{"{\"state\":\"starting\"}"}));
  // The base is the page's directory, with the file name cut off and the slash kept.
  EXPECT_EQ(context_->getDiskCache()->baseUrl(), server_->url("/game/"));
  // Web storage opened for the page's host.
  ASSERT_NE(context_->webStorage, nullptr);
  // The host alone, without the server's port.
  EXPECT_EQ(context_->webStorage->identity(), "127.0.0.1");
  ASSERT_NE(context_->webStorage->backend(), nullptr);
  EXPECT_TRUE(loadErrors_.empty());
}

TEST_F(DocumentLoaderNetwork, EntryPageInTheCharsetItsServerNamesIsReadAsText) {
  // "\u4e2d\u6587" in GBK, with a document.write of the same bytes.
  serve("/game/index.html", {"<html><body><script>var t = '\xd6\xd0\xce\xc4';"
                             "vorel_native.DomParser.write('<p id=\"w\">\xd6\xd0</p>');"
                             "order.push(t.length + ':' + t.charCodeAt(0).toString(16) + ','"
                             " + t.charCodeAt(1).toString(16));</script></body></html>",
                             0, 200, "text/html; charset=GBK"});
  const std::string page = server_->url("/game/index.html");
  parser().start();
  loadEntryPage(context_.get(), page);
  ASSERT_TRUE(drainUntil([&] { return parser().documentLoaded(); }));
  // slice(1) drops the launch entry. Four bytes have to give two characters: d6 d0 is 4e2d and ce
  // c4 is 6587. Read one byte at a time they would give a length of 4.
  EXPECT_EQ(eval("order.slice(1).join()"), "2:4e2d,6587,loaded");
  // The text that went through write() must hold the same character, so it may not be decoded a
  // second time on its way.
  EXPECT_EQ(eval("vorel_native.DomParser.getElementById('w').innerText.charCodeAt(0).toString(16)"), "4e2d");
}

TEST_F(DocumentLoaderNetwork, FailedEntryPagesReachTheHostAsLoadErrors) {
  struct Case {
    const char* name;
    std::string entry;
    // A value of -1 means that the exact number is not compared; only its decimal form is checked.
    int code;
  };
  // Held back for 3000 ms, far longer than the loadingTimeout of 300 set below, so the time-out
  // comes first.
  serve("/game/slow.html", {"<html></html>", 3000, 200, "text/html"});
  const std::string missingFile = "file://" + work_.file("no-such-folder/index.html");
  const Case cases[] = {
      {"404", server_->url("/game/missing.html"), 404},
      {"missing file", missingFile, -1},
      {"time-out", server_->url("/game/slow.html"), -1},
  };
  for (const Case& c : cases) {
    // The rows share one context. Without clearing, drainUntil would return at once on the error
    // of the row before, and without the state set back an old kRuntimeError would satisfy the
    // check.
    loadErrors_.clear();
    errorLines_.clear();
    context_->state = kRuntimeInitial;
    runOptions_->set("loadingTimeout", "300");
    loadEntryPage(context_.get(), c.entry);
    ASSERT_TRUE(drainUntil([&] { return !loadErrors_.empty(); })) << c.name;
    EXPECT_EQ(context_->state, kRuntimeError) << c.name;
    // The host hears {"error":"load","url":...,"code":"<decimal>"}: the
    // code travels as a decimal string, in that member order.
    const std::string prefix = "{\"error\":\"load\",\"url\":\"" + c.entry + "\",\"code\":\"";
    ASSERT_EQ(loadErrors_[0].compare(0, prefix.size(), prefix), 0) << c.name << ": " << loadErrors_[0];
    const std::string codeText = loadErrors_[0].substr(prefix.size());
    // At least one digit and the two closing characters. This also keeps the substr calls below
    // from starting before the text.
    ASSERT_GE(codeText.size(), 3u) << loadErrors_[0];
    EXPECT_EQ(codeText.substr(codeText.size() - 2), "\"}") << loadErrors_[0];
    const std::string digits = codeText.substr(0, codeText.size() - 2);
    EXPECT_NE(digits.find_first_of("0123456789"), std::string::npos) << loadErrors_[0];
    // Nothing but digits and a minus sign, so a code written as a word or with a fraction fails.
    EXPECT_EQ(digits.find_first_not_of("-0123456789"), std::string::npos) << loadErrors_[0];
    if (c.code > 0) {
      EXPECT_EQ(digits, std::to_string(c.code)) << c.name;
      EXPECT_TRUE(hasErrorLine("Downloading " + c.entry + " FAILED. errorCode: " + std::to_string(c.code)))
          << c.name;
      size_t downloadLines = 0;
      // Each comparison adds 1 for a line that holds the text and 0 for one that does not.
      for (const auto& line : errorLines_) downloadLines += line.find("Downloading ") != std::string::npos;
      EXPECT_EQ(downloadLines, 1u) << c.name;  // one line per failed page
    }
    if (std::string(c.name) == "time-out") {
      // A time-out reaches the host without a download line.
      for (const auto& line : errorLines_) EXPECT_EQ(line.find("Downloading "), std::string::npos) << line;
    }
    EXPECT_FALSE(parser().documentLoaded()) << c.name;
  }
  // Still empty after all three rows: a page that failed to load is not launched, runs no script
  // and sends no loaded event.
  EXPECT_EQ(eval("order.join()"), "");
}

}  // namespace
}  // namespace vorel
