#pragma once
// The entry-page document loader and the interfaces it calls.
//
// The loader does not fetch or run scripts itself: it hands every script
// of the page, in document order, to its DomParserDelegate (the context's
// RuntimeDomDelegate fetches external scripts through the network and runs
// script text through the script engine), and tells it when the page is
// done.
//
// STAND-IN: this loader lacks the DOM. It builds no node objects and no
// script classes (Node, HTMLElement ... and vorel_native.DomParser), and it
// does not parse text that document.write adds. It parses the whole page
// with gumbo and runs its scripts one after another, each external script
// only after the previous one has run or failed.

#include <cstdint>
#include <string>
#include <vector>

#include "rt2/core/core_object.h"

namespace vorel {

// The loader's callback for one external-script fetch. The delegate's fetch
// owns it from loadScript on and calls exactly one of the three operations,
// at most once, then deletes it.
class ScriptLoadCallback {
 public:
  virtual ~ScriptLoadCallback() = default;
  // text: the script's URL, which the engine resolves to the fetched file.
  virtual void onSuccess(const std::string& text) = 0;
  virtual void onError(const std::string& json) = 0;
  virtual void onTimeout(const std::string& json) = 0;
};

class DomParserDelegate {
 public:
  virtual ~DomParserDelegate() = default;
  virtual void loadScript(const std::string& url, ScriptLoadCallback* callback) = 0;
  virtual void runScriptFile(const std::string& url) = 0;
  virtual void evaluateScript(const std::string& text, const std::string& pageUrl,
                              int32_t line) = 0;
  virtual void onDocumentLoaded() = 0;
  // Never called by the loader.
  virtual void reserved() {}
  virtual void logError(const char* format, const char* argument) = 0;
};

class DomParser : public CoreObject {
 public:
  // Takes ownership of the delegate. Reference count 1.
  explicit DomParser(DomParserDelegate* delegate);
  ~DomParser() override;

  // Scripts may run from now on; a script file that arrived before runs
  // now; then the parse goes on.
  void start();
  // Parses the arrived entry page and goes on with its scripts. A second
  // page is refused with a log line.
  void parse(const std::string& html, const std::string& pageUrl);
  // Frees the parse state and deletes the delegate; fetches still under
  // way are forgotten when they call back.
  void clear();

  bool started() const { return started_; }
  bool documentLoaded() const { return documentLoaded_; }
  DomParserDelegate* delegate() const { return delegate_; }

  // One script of the page: src for an external one, text for an inline
  // one, with the line where it starts.
  struct ScriptItem {
    bool external = false;
    std::string src;
    std::string text;
    int32_t line = 1;
  };
  // The scripts of a page in document order (scripts with a type other than
  // JavaScript are skipped).
  static std::vector<ScriptItem> collectScripts(const std::string& html);

 private:
  class FetchCallback;
  void resume();
  void fetchFinished(uint64_t generation, bool ok, const std::string& url);

  DomParserDelegate* delegate_;
  std::vector<ScriptItem> items_;
  std::string pageUrl_;
  size_t next_ = 0;
  bool parsed_ = false;
  bool started_ = false;
  bool waitingForFetch_ = false;
  bool fetchArrived_ = false;  // a fetched file waits for start()
  bool fetchOk_ = false;
  std::string fetchedUrl_;
  bool documentLoaded_ = false;
  bool resuming_ = false;
  uint64_t generation_ = 1;  // bumped by clear(): stale callbacks are ignored
};

}  // namespace vorel
