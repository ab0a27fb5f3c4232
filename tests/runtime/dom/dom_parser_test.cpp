// The entry-page document loader: scripts found in document order and run
// one after another through the delegate, external ones only after their
// fetch and only once the runtime is ready.

#include "runtime/dom/dom_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorel {
namespace {

// Records every call; external fetches wait until the test answers them,
// unless answerAtOnce is set.
class RecordingDelegate : public DomParserDelegate {
 public:
  // The log and the flag belong to the test, because the loader deletes the delegate and both are
  // read after that.
  explicit RecordingDelegate(std::vector<std::string>* log, bool* deleted)
      : log_(log), deleted_(deleted) {}
  ~RecordingDelegate() override { *deleted_ = true; }

  void loadScript(const std::string& url, ScriptLoadCallback* callback) override {
    log_->push_back("load " + url);
    if (answerAtOnce) {
      // Ownership of the callback comes with the call. It is freed on return, after onSuccess has
      // carried the walk on from inside loadScript.
      std::unique_ptr<ScriptLoadCallback> owned(callback);
      owned->onSuccess(url);
      return;
    }
    pending.emplace_back(callback);
  }
  void runScriptFile(const std::string& url) override { log_->push_back("run " + url); }
  // The text is logged untrimmed, so newlines inside a script show up in the expected entries.
  void evaluateScript(const std::string& text, const std::string& pageUrl, int32_t line) override {
    log_->push_back("eval " + text + " @" + pageUrl + ":" + std::to_string(line));
  }
  void onDocumentLoaded() override { log_->push_back("loaded"); }
  void logError(const char* format, const char* argument) override {
    log_->push_back(std::string("error ") + format + " " + argument);
  }

  // Answers the oldest fetch; the callback is deleted after it, as a
  // fetch's listener would.
  void answer(int kind) {
    // A fetch must be waiting, since front() needs an element. The callback is taken out of the
    // list before it is called, because its answer can lead to another loadScript that appends to
    // pending.
    std::unique_ptr<ScriptLoadCallback> cb = std::move(pending.front());
    pending.erase(pending.begin());
    // The success value is empty, yet tests expect "run js/b.js": the loader takes the name from
    // the script element, not from the answer.
    if (kind == 0) cb->onSuccess("");
    if (kind == 1) cb->onError("{\"url\":\"x\",\"path\":\"\",\"code\":404}");
    if (kind == 2) cb->onTimeout("{\"url\":\"x\",\"path\":\"\",\"code\":0}");
  }

  bool answerAtOnce = false;
  std::vector<std::unique_ptr<ScriptLoadCallback>> pending;

 private:
  std::vector<std::string>* log_;
  bool* deleted_;
};

class DomParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A plain pointer, because the loader owns the delegate. It must not be used once deleted is
    // true.
    delegate = new RecordingDelegate(&log, &deleted);
    parser = ObjectRef<DomParser>::adopt(new DomParser(delegate));
  }
  void TearDown() override {
    // A waiting callback refers to the loader, which owns the delegate that holds the callback.
    // Clearing the list breaks that ring, so that the reset below can free them all. If the
    // delegate is already gone, its list must not be touched.
    if (!deleted) delegate->pending.clear();
    parser.reset();
    EXPECT_TRUE(deleted);
  }

  const std::string kPage =
      "<html><head>\n"
      "<script>a()</script>\n"
      "<script src=\"js/b.js\"></script>\n"
      "</head><body>\n"
      "<script>c()</script>\n"
      "</body></html>";
  const std::string kUrl = "http://game.example/index.html";

  std::vector<std::string> log;
  bool deleted = false;
  RecordingDelegate* delegate = nullptr;
  ObjectRef<DomParser> parser;
};

TEST_F(DomParserTest, ScriptsRunInDocumentOrderWaitingForEachFetch) {
  parser->start();
  parser->parse(kPage, kUrl);
  // c() is missing here: the walk stops at the external script until its answer comes.
  EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js"}));
  delegate->answer(0);
  EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js",
                                           "run js/b.js", "eval c() @" + kUrl + ":5", "loaded"}));
  EXPECT_TRUE(parser->documentLoaded());
}

TEST_F(DomParserTest, FailedFetchSkipsOnlyThatScript) {
  // Kind 1 is an error and kind 2 a timeout; both must give the same log.
  for (int kind : {1, 2}) {
    // Both rounds and the fixture's delegate write to one log, so each round starts from an empty
    // one.
    log.clear();
    auto* d = new RecordingDelegate(&log, &deleted);
    auto p = ObjectRef<DomParser>::adopt(new DomParser(d));
    p->start();
    p->parse(kPage, kUrl);
    d->answer(kind);
    EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js",
                                             "eval c() @" + kUrl + ":5", "loaded"}))
        << kind;
  }
  // The loaders made in the loop have set the shared flag. Left true, it would let the tear-down
  // check pass without the fixture's loader being freed.
  deleted = false;  // the fixture's own delegate is checked at tear-down
}

TEST_F(DomParserTest, InlineScriptsRunBeforeStartExternalOnesWaitForIt) {
  parser->parse(kPage, kUrl);
  EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js"}));
  delegate->answer(0);  // fetched, but not run before start
  // Still the two entries from parse(): the answer is remembered, but adds nothing until start().
  EXPECT_EQ(log.size(), 2u);
  parser->start();
  EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js",
                                           "run js/b.js", "eval c() @" + kUrl + ":5", "loaded"}));
  parser->start();  // a second start changes nothing
  EXPECT_EQ(log.size(), 5u);
}

TEST_F(DomParserTest, FetchAnsweredInsideLoadScriptKeepsTheOrder) {
  delegate->answerAtOnce = true;
  parser->start();
  parser->parse(kPage, kUrl);
  EXPECT_EQ(log, (std::vector<std::string>{"eval a() @" + kUrl + ":2", "load js/b.js",
                                           "run js/b.js", "eval c() @" + kUrl + ":5", "loaded"}));
}

TEST_F(DomParserTest, FetchEndingAfterClearIsIgnored) {
  parser->start();
  parser->parse(kPage, kUrl);
  // Taken out of the delegate so that the callback outlives it: clear() below deletes the delegate
  // along with whatever is still in its list.
  std::unique_ptr<ScriptLoadCallback> late = std::move(delegate->pending.front());
  delegate->pending.clear();
  parser->clear();
  // The delegate goes at clear(), not when the last reference to the loader is dropped.
  EXPECT_TRUE(deleted);
  size_t before = log.size();
  late->onSuccess("js/b.js");  // the loader is cleared: nothing happens
  EXPECT_EQ(log.size(), before);
  late.reset();  // the callback's reference was the last use of the loader
}

TEST_F(DomParserTest, SecondPageAndPagesWithoutScripts) {
  parser->start();
  parser->parse("<html><body><p>no scripts</p></body></html>", kUrl);
  // With nothing to wait for, the page is finished inside parse() itself.
  EXPECT_EQ(log, std::vector<std::string>{"loaded"});
  parser->parse(kPage, kUrl);  // refused: the document is already there
  EXPECT_EQ(log, std::vector<std::string>{"loaded"});
}

TEST_F(DomParserTest, EmptySrcIsReportedAndSkipped) {
  parser->start();
  parser->parse("<script src=\"\"></script><script>ok()</script>", kUrl);
  // An ASSERT, since the lines below index three entries.
  ASSERT_EQ(log.size(), 3u);
  // A search from the back limited to position 0 is a prefix test. The wording of the message is
  // left open.
  EXPECT_EQ(log[0].rfind("error ", 0), 0u);
  EXPECT_EQ(log[1], "eval ok() @" + kUrl + ":1");
  EXPECT_EQ(log[2], "loaded");
}

struct CollectCase {
  const char* name;
  const char* html;
  std::vector<std::string> expected;  // "src" of a fetched script, "=text:line" of an inline one
};

// Each CollectCase runs as a test of its own, named after its name field.
class CollectScriptsTest : public ::testing::TestWithParam<CollectCase> {};

// The scripts of a page as the loader hands them to its delegate.
std::vector<std::string> scriptsOf(const std::string& html) {
  // The log and the flag are declared before the parser, so they outlive it: the delegate's
  // destructor writes to the flag when the loader goes.
  std::vector<std::string> log;
  bool deleted = false;
  auto* delegate = new RecordingDelegate(&log, &deleted);
  // Without this the walk would stop at the first external script and the list would end there.
  delegate->answerAtOnce = true;
  auto parser = ObjectRef<DomParser>::adopt(new DomParser(delegate));
  parser->start();
  parser->parse(html, "u");
  std::vector<std::string> got;
  for (const std::string& entry : log) {
    // Both prefixes are five characters long. The space matters: it keeps "loaded" from matching,
    // and "run " entries are skipped too.
    if (entry.rfind("load ", 0) == 0) {
      got.push_back(entry.substr(5));
    } else if (entry.rfind("eval ", 0) == 0) {
      // Searched from the back, so the same characters inside a script's text do no harm. For
      // "eval b @u:2" at is 6, the text is one character from index 5 and the line starts at index
      // 10, giving "=b:2".
      size_t at = entry.rfind(" @u:");
      got.push_back("=" + entry.substr(5, at - 5) + ":" + entry.substr(at + 4));
    }
  }
  return got;
}

TEST_P(CollectScriptsTest, FindsJavaScriptInDocumentOrder) {
  EXPECT_EQ(scriptsOf(GetParam().html), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CollectScriptsTest,
    ::testing::Values(
        CollectCase{"head_and_body", "<script src=a.js></script><p>x</p>\n<script>b</script>",
                    {"a.js", "=b:2"}},
        CollectCase{"types", "<script type='text/template'>t</script><script type='MODULE'>m</script>"
                             "<script type='text/javascript'>j</script>",
                    {"=m:1", "=j:1"}},
        CollectCase{"nested", "<div><div><script>deep</script></div></div><script>after</script>",
                    {"=deep:1", "=after:1"}},
        CollectCase{"text_line", "<html>\n<head>\n<script>\n\nx()\n</script>", {"=\n\nx()\n:3"}},
        CollectCase{"unclosed", "<script>never closed", {"=never closed:1"}},
        CollectCase{"none", "", {}},
        CollectCase{"garbage", "\xff\xfe</script><scr ipt>z", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectScripts, DeeplyNestedPageDoesNotExhaustTheStack) {
  std::string html;
  // One level per div: a walk that called itself for each level would need 20,000 frames here.
  for (int i = 0; i < 20000; ++i) html += "<div>";
  html += "<script>bottom</script>";
  EXPECT_EQ(scriptsOf(html), std::vector<std::string>{"=bottom:1"});
}

TEST(CollectScripts, PageNestedPastTheBoundStillRunsItsScripts) {
  // 200,000 nested elements: parsed into a tree cut at the nesting bound,
  // its script still found and its line kept.
  std::string html = "<p>\n";
  for (int i = 0; i < 200000; ++i) html += "<div>";
  html += "<script>bottom</script>";
  EXPECT_EQ(scriptsOf(html), std::vector<std::string>{"=bottom:2"});
}

}  // namespace
}  // namespace vorel
