// The page loader's walk: scripts in document order, external scripts held
// until the runtime is ready, failed fetches skipped, text written by
// document.write parsed right after its script (and at once when the
// script queries the document), and what scripts can see while the page is
// still loading. Scripts here are native actions keyed by their text or
// URL, so each test says exactly what a script does.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/html_tree.h"
#include "runtime/dom/parse_state.h"

namespace vorel {
namespace {

// Whitespace-only text has no first kept character, so it gives "". For "\nfirst" b is 1 and e is
// 5, so five characters are kept from index 1: "first".
std::string trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

// Records every call, runs the action registered for a script, and keeps
// external fetches until the test completes them (or answers at once).
class RecordingDelegate : public DomParserDelegate {
 public:
  // The delegate owns the callbacks still waiting. complete() erases an entry before deleting its
  // callback, so none is deleted twice.
  ~RecordingDelegate() override {
    for (auto& fetch : fetches) delete fetch.second;
  }
  void loadScript(const std::string& url, ScriptLoadCallback* callback) override {
    events.push_back("fetch " + url);
    // Here the loader is called back before its own loadScript call has returned. The event is
    // pushed first so that "fetch" still comes before "file" in the log. The callback is deleted
    // on the spot and not stored, so complete() has nothing to do in this mode.
    if (answerAtOnce) {
      callback->onSuccess(url);
      delete callback;
      return;
    }
    fetches.emplace_back(url, callback);
  }
  void prefetchScript(const std::string& url) override { prefetched.push_back(url); }
  void runScriptFile(const std::string& url) override {
    events.push_back("file " + url);
    run(url);
  }
  // The trimmed text is the key for both the action and the line, so tests can name a script by
  // its bare word. Two inline scripts with the same text share one action, and lines keeps the
  // line of the later one.
  void evaluateScript(const std::string& text, const std::string& pageUrl, int32_t line) override {
    std::string body = trim(text);
    events.push_back("inline " + body);
    lastPageUrl = pageUrl;
    lines[body] = line;
    run(body);
  }
  void onDocumentLoaded() override {
    events.push_back("loaded");
    if (onLoaded) onLoaded();
  }
  void logError(const char*, const char*) override {}

  // Completes the oldest waiting fetch.
  void complete(bool ok) {
    // A failed ASSERT leaves only this helper; the calling test goes on to its next statement.
    ASSERT_FALSE(fetches.empty());
    auto [url, callback] = fetches.front();
    // The entry goes before the callback runs, because onSuccess can lead straight into another
    // loadScript that appends to fetches. In the first test, completing a.js also runs B and
    // queues c.js. The binding above is a copy, so url and callback outlive the erase.
    fetches.erase(fetches.begin());
    if (ok) {
      callback->onSuccess(url);
    } else {
      callback->onError("{\"url\":\"" + url + "\",\"path\":\"\",\"code\":404}");
    }
    delete callback;
  }

  std::string joined() const {
    std::string all;
    // The separator goes in front of each entry but the first: "fetch a.js" and "loaded" give
    // "fetch a.js | loaded". No events give "".
    for (const auto& e : events) all += (all.empty() ? "" : " | ") + e;
    return all;
  }

  std::vector<std::string> events;
  std::map<std::string, std::function<void()>> actions;
  std::vector<std::pair<std::string, ScriptLoadCallback*>> fetches;
  std::vector<std::string> prefetched;
  std::map<std::string, int32_t> lines;
  std::string lastPageUrl;
  bool answerAtOnce = false;
  std::function<void()> onLoaded;

 private:
  void run(const std::string& key) {
    auto it = actions.find(key);
    // A script without an action leaves just its log entry, so tests register only the scripts
    // that must do something.
    if (it != actions.end()) {
      auto action = it->second;  // an action may add actions
      action();
    }
  }
};

class DocumentLoaderTest : public ::testing::Test {
 protected:
  void load(const std::string& html, bool ready = true) {
    // With ready false the test calls start() itself, at the moment it wants held external scripts
    // to be let go.
    if (ready) state->start();
    state->begin("http://127.0.0.1/game/index.html", html);
  }
  // The id attribute of an element found by id, or "" when none.
  bool found(const std::string& id) { return state->getElementById(id) != nullptr; }

  // Declared before state, which holds a pointer to it: members are destroyed in reverse order, so
  // the parse state goes first.
  RecordingDelegate delegate;
  std::unique_ptr<ParseState> state = std::make_unique<ParseState>(&delegate);
};

TEST_F(DocumentLoaderTest, ScriptsRunInDocumentOrderWhateverOrderFetchesWouldEndIn) {
  load("<html><head><script src='a.js'></script><script>B</script>"
       "<script src='c.js'></script></head><body></body></html>");
  // The walk stands at a.js. B does not overtake it although its text is already there, and c.js
  // is not even requested.
  EXPECT_EQ(delegate.joined(), "fetch a.js");
  EXPECT_FALSE(state->finished());
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(), "fetch a.js | file a.js | inline B | fetch c.js");
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(), "fetch a.js | file a.js | inline B | fetch c.js | file c.js | loaded");
  EXPECT_TRUE(state->finished());
}

TEST_F(DocumentLoaderTest, ThePagesExternalScriptsAreAnnouncedUpFrontInDocumentOrder) {
  // This script is born during the walk, so it is fetched in its place but stays out of the
  // announced list.
  delegate.actions["B"] = [this] { state->write("<script src='written.js'></script>"); };
  load("<html><head><script src='a.js'></script><script>B</script><script type='text/template' src='t.js'>"
       "</script><script src=''></script></head><body><div><script src='c.js'></script></div></body></html>");
  // All of them before the first fetch; written and other-typed ones not.
  EXPECT_EQ(delegate.prefetched, (std::vector<std::string>{"a.js", "c.js"}));
  EXPECT_EQ(delegate.joined(), "fetch a.js");
  // Each completion lets the walk reach the next external script, which then becomes the oldest
  // waiting fetch: a.js, written.js, c.js.
  delegate.complete(true);
  delegate.complete(true);
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(),
            "fetch a.js | file a.js | inline B | fetch written.js | file written.js | fetch c.js | file c.js | loaded");
  EXPECT_EQ(delegate.prefetched.size(), 2u);
}

TEST_F(DocumentLoaderTest, FailedFetchIsSkippedAndTheNextScriptRuns) {
  load("<script src='missing.js'></script><script>after</script>");
  // The error stands in for the run: no "file" entry appears, and the walk moves on to the inline
  // script and the end of the page.
  delegate.complete(false);
  EXPECT_EQ(delegate.joined(), "fetch missing.js | inline after | loaded");
}

TEST_F(DocumentLoaderTest, FetchAnsweredInsideLoadScriptGoesOnInOrder) {
  // Every answer now arrives while the loader is still inside loadScript. The walk must neither
  // stall there nor run a later script twice.
  delegate.answerAtOnce = true;
  load("<script src='a.js'></script><script>B</script><script src='c.js'></script>");
  EXPECT_EQ(delegate.joined(), "fetch a.js | file a.js | inline B | fetch c.js | file c.js | loaded");
}

TEST_F(DocumentLoaderTest, ExternalScriptWaitsForStartInlineScriptsDoNot) {
  load("<script>first</script><script src='a.js'></script><script>last</script>", false);
  EXPECT_EQ(delegate.joined(), "inline first | fetch a.js");
  delegate.complete(true);
  // Fetched, but the runtime is not ready: held.
  EXPECT_EQ(delegate.joined(), "inline first | fetch a.js");
  // Waiting covers both conditions, the fetch and the start: the fetch has ended, yet the state
  // still counts as waiting.
  EXPECT_TRUE(state->waitingForScript());
  // The held script runs inside this call, and the walk then carries on to the end of the page.
  state->start();
  EXPECT_EQ(delegate.joined(), "inline first | fetch a.js | file a.js | inline last | loaded");
}

TEST_F(DocumentLoaderTest, StartBeforeTheFetchEndsRunsTheScriptOnArrival) {
  load("<script src='a.js'></script><script>B</script>", false);
  // With the fetch still open, start() alone must not run the script; the log below stays at the
  // request.
  state->start();
  EXPECT_EQ(delegate.joined(), "fetch a.js");
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(), "fetch a.js | file a.js | inline B | loaded");
}

TEST_F(DocumentLoaderTest, ScriptElementsThatRunNothing) {
  struct Case {
    const char* name;
    const char* html;
    const char* expected;
  };
  // Most rows add a script x behind the element under test, so the expected log shows that the
  // element was passed over and that the walk went on. The type row shows that outer spaces and
  // letter case do not matter: ' Text/JavaScript ' still runs.
  const Case cases[] = {
      {"src wins over inline text", "<script src='a.js'>inline text</script>",
       "fetch a.js | file a.js | loaded"},
      {"whitespace only", "<script>  \n\t </script><script>x</script>", "inline x | loaded"},
      {"data type", "<script type='x-shader/x-vertex'>void main(){}</script><script>x</script>",
       "inline x | loaded"},
      {"javascript type any case", "<script type=' Text/JavaScript '>x</script>",
       "inline x | loaded"},
      {"empty src", "<script src=''></script><script>x</script>", "inline x | loaded"},
      {"svg script", "<svg><script>in svg</script></svg><script>x</script>", "inline x | loaded"},
      {"template content", "<template><script>t</script></template><script>x</script>",
       "inline x | loaded"},
  };
  for (const Case& c : cases) {
    // Each row needs its own delegate and parse state, since a state that has a page refuses
    // another.
    RecordingDelegate d;
    d.answerAtOnce = true;
    {
      // The inner scope ends the parse state before the log is read, so the comparison also covers
      // anything its destruction might add.
      ParseState s(&d);
      s.start();
      s.begin("http://127.0.0.1/index.html", c.html);
    }
    EXPECT_EQ(d.joined(), c.expected) << c.name;
  }
}

TEST_F(DocumentLoaderTest, InlineScriptGetsThePageUrlAndItsLine) {
  load("<html>\n<head>\n<script>\nfirst</script>\n</head>\n<body>\n\n<script>second</script>\n</body></html>");
  EXPECT_EQ(delegate.lastPageUrl, "http://127.0.0.1/game/index.html");
  EXPECT_EQ(delegate.lines["first"], 3);
  EXPECT_EQ(delegate.lines["second"], 8);
}

TEST_F(DocumentLoaderTest, WrittenExternalScriptRunsBeforeTheNextScriptOfThePage) {
  delegate.actions["A"] = [&] { state->write("<script src='w.js'></script>"); };
  load("<script>A</script><script>B</script>");
  // The fetch of the written script holds up B just as one from the page's own markup would.
  EXPECT_EQ(delegate.joined(), "inline A | fetch w.js");
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(), "inline A | fetch w.js | file w.js | inline B | loaded");
}

TEST_F(DocumentLoaderTest, TwoWritesOfOneScriptAreParsedAsOneText) {
  delegate.actions["A"] = [&] {
    // Neither piece is whole markup. Parsed one by one they could not give a single div with the
    // text "hello", so the text is gathered until the script ends.
    state->write("<div id='w'>hel");
    state->write("lo</div>");
  };
  load("<body><script>A</script><p id='after'></p></body>");
  Node* div = state->getElementById("w");
  ASSERT_NE(div, nullptr);
  EXPECT_EQ(div->innerText().value_or("<none>"), "hello");
  // The written element stands right after its script, before the page's next element.
  GumboNode* node = div->parserNode();
  // The index is unsigned, so taking 1 from 0 below would wrap round and read far outside the
  // children.
  ASSERT_GE(node->index_within_parent, 1u);
  auto* previous = static_cast<GumboNode*>(node->parent->v.element.children.data[node->index_within_parent - 1]);
  EXPECT_TRUE(html::isHtmlElement(previous, GUMBO_TAG_SCRIPT));
  // Body children end up as script 0, div 1, p 2, so the elements behind an insertion must have
  // their indexes moved up.
  EXPECT_EQ(state->getElementById("after")->parserNode()->index_within_parent,
            node->index_within_parent + 1);
}

TEST_F(DocumentLoaderTest, ScriptFindsWhatItWroteAndRunsScriptsItWroteDuringTheQuery) {
  bool foundWritten = false;
  bool foundDeep = false;
  delegate.actions["A"] = [&] {
    state->write("<p id='x'></p><script>W</script>");
    // The query has to parse the waiting text first. That runs W in the middle of A, which is why
    // "inline W" is logged before "A continues".
    foundWritten = found("x");
    foundDeep = found("deep");
    delegate.events.push_back("A continues");
  };
  delegate.actions["W"] = [&] { state->write("<span id='deep'></span>"); };
  load("<script>A</script><script>B</script>");
  EXPECT_TRUE(foundWritten);
  EXPECT_TRUE(foundDeep);
  EXPECT_EQ(delegate.joined(), "inline A | inline W | A continues | inline B | loaded");
}

TEST_F(DocumentLoaderTest, NestedWritesKeepDocumentOrder) {
  delegate.actions["A"] = [&] { state->write("<script>N</script><i id='a-after'></i>"); };
  delegate.actions["N"] = [&] { state->write("<script>M</script>"); };
  load("<script>A</script><script>B</script>");
  // N's own text is placed right after N, ahead of the rest of what A wrote, so M runs before the
  // walk gets back to the i element and to B.
  EXPECT_EQ(delegate.joined(), "inline A | inline N | inline M | inline B | loaded");
  EXPECT_TRUE(found("a-after"));
}

TEST_F(DocumentLoaderTest, ScriptsSeeOnlyWhatTheParseHasReached) {
  // The starting values are the opposite of what is expected, so the checks fail if the action
  // does not run at all.
  bool earlySawLater = true;
  bool earlySawEarlier = false;
  size_t earlyDivs = 99;
  delegate.actions["early"] = [&] {
    earlySawEarlier = found("before");
    earlySawLater = found("later");
    earlyDivs = state->getElementsByTagName("div").size();
  };
  load("<div id='before'></div><script>early</script><div id='later'></div>");
  EXPECT_TRUE(earlySawEarlier);
  EXPECT_FALSE(earlySawLater);
  // Only the div in front of the script counts while it runs. After loading, the same query gives
  // 2.
  EXPECT_EQ(earlyDivs, 1u);
  EXPECT_TRUE(found("later"));
  EXPECT_EQ(state->getElementsByTagName("div").size(), 2u);
}

TEST_F(DocumentLoaderTest, WriteAfterLoadIsIgnoredAndWriteFromOnLoadedChangesNothing) {
  // This write comes from inside the loaded notification, the one below from after load() has
  // returned. Both texts are dropped.
  delegate.onLoaded = [&] { state->write("<p id='late'></p>"); };
  load("<body><script>x</script></body>");
  ASSERT_TRUE(state->finished());
  state->write("<p id='later'></p>");
  EXPECT_FALSE(found("late"));
  EXPECT_FALSE(found("later"));
  // Dropped text must not linger in the buffer either, where a later query could still parse it.
  EXPECT_EQ(state->pendingWriteSize(), 0u);
}

TEST_F(DocumentLoaderTest, ScriptThatRemovesItselfDoesNotEndTheWalk) {
  delegate.actions["A"] = [&] {
    Node* self = state->getElementById("self");
    ASSERT_NE(self, nullptr);
    // The walk's current node leaves the tree here, so the way forward must not depend on its
    // links: B and the p element still have to be reached.
    self->parentNode()->removeChild(self);
    state->write("<p id='lost'></p>");
  };
  load("<body><script id='self'>A</script><script>B</script><p id='end'></p></body>");
  EXPECT_EQ(delegate.joined(), "inline A | inline B | loaded");
  EXPECT_TRUE(found("end"));
  EXPECT_FALSE(found("self"));
}

TEST_F(DocumentLoaderTest, ScriptRunsOnceEvenWhenMovedAheadOfTheWalk) {
  delegate.actions["A"] = [&] {
    // The earlier script goes to the end of the body, where the walk has
    // not been yet.
    Node* earlier = state->getElementById("z");
    ASSERT_NE(earlier, nullptr);
    // Appending moves the node. Z has already run as the first child, and now the walk meets it
    // again behind the p; the log must still show it once.
    state->getElementsByTagName("body")[0]->appendChild(earlier);
  };
  load("<body><script id='z'>Z</script><script>A</script><p></p></body>");
  EXPECT_EQ(delegate.joined(), "inline Z | inline A | loaded");
}

TEST_F(DocumentLoaderTest, CreatedScriptElementsAreNotRunByTheWalk) {
  delegate.actions["A"] = [&] {
    ObjectRef<Node> s = state->createElement("script");
    // Appended after the walk's position: the walk reaches it later.
    state->getElementsByTagName("body")[0]->appendChild(s.get());
  };
  load("<body><script>A</script><p></p></body>");
  EXPECT_EQ(delegate.joined(), "inline A | loaded");
}

TEST_F(DocumentLoaderTest, ClearWithFetchStillUnderWayForgetsIt) {
  load("<script src='slow.js'></script><script>never</script>");
  // The parse state is destroyed while the delegate still holds its callback. Completing the fetch
  // afterwards must do nothing: no file is run, "never" does not run and "loaded" is not logged.
  state.reset();
  delegate.complete(true);
  EXPECT_EQ(delegate.joined(), "fetch slow.js");
}

TEST_F(DocumentLoaderTest, SecondPageIsRefused) {
  load("<p id='one'></p>");
  // The second begin() leaves the first document as it was; nothing is replaced or merged.
  state->begin("http://127.0.0.1/other.html", "<p id='two'></p>");
  EXPECT_TRUE(found("one"));
  EXPECT_FALSE(found("two"));
}

TEST_F(DocumentLoaderTest, StrayEndTagsAndBrokenMarkupStillLoad) {
  load("</script><script>a</script></script><div><p>unclosed<script>b</script>");
  // The stray end tags are dropped, and b is found inside the p and div that the page leaves open.
  EXPECT_EQ(delegate.joined(), "inline a | inline b | loaded");
}

}  // namespace
}  // namespace vorel
