// Fuzz target of the document loader. Each input is a page: its text goes
// through the nesting bound (at the browser depth and at a small one, so
// short inputs reach it), is parsed whole and as written text, and is loaded
// by a DomParser whose delegate answers script fetches at once and writes
// the text of any inline script that starts with "w:" into the page, as
// document.write would; the document's queries then run over the result.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/html_nesting.h"
#include "runtime/dom/html_tree.h"

namespace {

using namespace vorel;

class WritingDelegate : public DomParserDelegate {
 public:
  void loadScript(const std::string& url, ScriptLoadCallback* callback) override {
    std::unique_ptr<ScriptLoadCallback> owned(callback);
    owned->onSuccess(url);
  }
  void runScriptFile(const std::string&) override {}
  void evaluateScript(const std::string& text, const std::string&, int32_t) override {
    if (parser && text.rfind("w:", 0) == 0 && ++writes < 16) parser->write(text.substr(2));
  }
  void onDocumentLoaded() override {}
  void logError(const char*, const char*) override {}

  DomParser* parser = nullptr;
  int writes = 0;
};

void parseBounded(std::string text, size_t depth) {
  html::limitNesting(&text, depth);
  GumboOutput* output = html::parseDocument(text.data(), text.size());
  html::destroyOutput(output);
  output = html::parseFragment(text.data(), text.size(), GUMBO_TAG_DIV);
  html::destroyOutput(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (setSystemLogEnabled(false), true);
  (void)quiet;
  const std::string page(reinterpret_cast<const char*>(data), size);
  parseBounded(page, html::kMaxNestingDepth);
  parseBounded(page, 4);

  auto* delegate = new WritingDelegate();
  auto parser = ObjectRef<DomParser>::adopt(new DomParser(delegate));
  delegate->parser = parser.get();
  parser->start();
  parser->parse(page, "http://game.example/index.html");
  parser->getElementsByTagName("div");
  parser->getElementsByClassName("a");
  parser->querySelectorAll("div > p.a, #b");
  parser->getElementById("b");
  parser->write("<p id=b>");
  delegate->parser = nullptr;
  parser->clear();
  return 0;
}
