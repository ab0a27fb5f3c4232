#pragma once
// The document loader: the entry page parsed into the document tree that
// scripts see (vorel_native.DomParser), its scripts run in document order.
//
// The loader does not fetch or run scripts itself: it hands every script
// of the page, in document order, to its DomParserDelegate (the context's
// RuntimeDomDelegate fetches external scripts through the network and runs
// script files and inline script text through the script engine), and
// tells it when the page is done. How the page is walked and how written
// text joins it is described in parse_state.h.
//
// One DomParser per native context, made at context start with reference
// count 1 (the context's), cleared at the runtime's stop. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/core_object.h"

namespace vorel {

class GameFiles;
class NativeContext;
class Node;
class ParseState;

// The loader's callback for one external-script fetch. The delegate's fetch
// owns it from loadScript on and calls exactly one of the three operations,
// at most once, then deletes it.
class ScriptLoadCallback {
 public:
  virtual ~ScriptLoadCallback() = default;
  // text: what runScriptFile is to be given for the fetched script (its
  // URL or local path); empty means the URL the fetch was asked for.
  virtual void onSuccess(const std::string& text) = 0;
  virtual void onError(const std::string& json) = 0;
  virtual void onTimeout(const std::string& json) = 0;
};

class DomParserDelegate {
 public:
  virtual ~DomParserDelegate() = default;
  // Fetches the script at the source URL as written in the page; the
  // callback may be called later or before loadScript returns.
  virtual void loadScript(const std::string& url, ScriptLoadCallback* callback) = 0;
  // The page names this external script: its fetch may start now, before
  // the walk reaches it (loadScript for the same URL then takes that
  // fetch). Scripts still run one after the other, in document order.
  virtual void prefetchScript(const std::string& /*url*/) {}
  // Runs a fetched script, synchronously.
  virtual void runScriptFile(const std::string& url) = 0;
  // Runs script text synchronously, naming the page URL and the line where
  // the text starts in errors.
  virtual void evaluateScript(const std::string& text, const std::string& pageUrl,
                              int32_t line) = 0;
  // The whole page has been parsed and its scripts have run.
  virtual void onDocumentLoaded() = 0;
  // The markup has all been read; the deferred scripts run next (the
  // document is "interactive" while they run).
  virtual void onParseEnded() {}
  // The walk reached a canvas element of the page's markup.
  virtual void onCanvasReached() {}
  // An external script of the markup ran (loaded: also when it threw) or
  // could not be fetched. The element hears it (its load or error event)
  // when it has a script object; the runtime's delegate makes one first.
  virtual void onScriptLoadEnd(Node* element, bool loaded);
  // Never called by the loader.
  virtual void reserved() {}
  virtual void logError(const char* format, const char* argument) = 0;
  // The charset the page's reply named ("" when none or unknown).
  virtual std::string pageCharset(const std::string& /*url*/) { return ""; }
};

class DomParser : public CoreObject {
 public:
  // Takes ownership of the delegate; the document belongs to the run of
  // `context` (null in tests without one). Reference count 1.
  explicit DomParser(DomParserDelegate* delegate, NativeContext* context = nullptr);
  // Clears what clear() has not.
  ~DomParser() override;
  void createJSObject(JSContextRef ctx) override;

  // The fetched entry page: read from the local path among the files as
  // text (in the charset the disk cache recorded for the URL) and parsed;
  // the walk runs up to the first external script or to the end.
  void loadFile(GameFiles& files, const std::string& url, const std::string& path);
  // The same with the page's text at hand.
  void parse(const std::string& html, const std::string& pageUrl);
  // The runtime is ready for external scripts.
  void start();
  // Deletes the parse state (the tree, the node objects' links, pending
  // fetches) and then the delegate. The object lives on while referenced.
  void clear();

  // The document's queries and changes (see ParseState); before any page
  // lists are empty and single results none.
  std::vector<Node*> getElementsByTagName(std::string_view name);
  std::vector<Node*> getElementsByName(std::string_view value);
  std::vector<Node*> getElementsByClassName(std::string_view value);
  std::vector<Node*> querySelectorAll(std::string_view selector);
  Node* querySelector(std::string_view text);
  Node* getElementById(std::string_view id);
  ObjectRef<Node> createElement(std::string_view tagName);
  void write(std::string_view text);

  bool started() const;
  bool documentLoaded() const;
  DomParserDelegate* delegate() const { return delegate_; }
  // Null after clear().
  ParseState* state() const { return state_.get(); }

 private:
  std::unique_ptr<ParseState> state_;
  DomParserDelegate* delegate_;
};

}  // namespace vorel
