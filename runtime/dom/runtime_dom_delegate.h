#pragma once
// The context's delegate of the entry-page document loader: it fetches the
// page's external scripts through the network system, runs script files and
// inline script text through the script engine, tells the script and the
// host when the document is loaded, and logs the loader's errors.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "runtime/dom/dom_parser.h"
#include "runtime/net/network.h"

namespace vorel {

class ExternalInterface;
class NativeContext;

class RuntimeDomDelegate : public DomParserDelegate {
 public:
  explicit RuntimeDomDelegate(NativeContext* context);
  ~RuntimeDomDelegate() override = default;

  // Fetches the script into the disk cache; the callback (owned from here
  // on) hears success with the URL, or the load error. A script prefetched
  // before takes that fetch's outcome, at once when it has arrived.
  void loadScript(const std::string& url, ScriptLoadCallback* callback) override;
  // Starts the script's fetch into the disk cache; its outcome waits for
  // loadScript of the same URL (once: a second loadScript fetches anew).
  void prefetchScript(const std::string& url) override;
  void runScriptFile(const std::string& url) override;
  // Inline text, named by the page URL and counted from its line there.
  void evaluateScript(const std::string& text, const std::string& pageUrl, int32_t line) override;
  // vorel_native.onHtmlLoaded(), then the state "starting".
  void onDocumentLoaded() override;
  void onParseEnded() override;
  // The first canvas of the document is the screen's: canvases the page
  // draws on before it do not take the screen.
  void onCanvasReached() override;
  // Makes the element's script object when it has none, so that its load
  // or error event reaches the attribute handlers and listeners.
  void onScriptLoadEnd(Node* element, bool loaded) override;
  void logError(const char* format, const char* argument) override;
  // The charset the context's disk cache recorded for the page.
  std::string pageCharset(const std::string& url) override;

  NativeContext* context() const { return context_; }

 private:
  struct Prefetch;
  // The context's bridge, told of script load errors (null: none).
  ExternalInterface* hostBridge() const;

  NativeContext* context_;
  std::unordered_map<std::string, std::shared_ptr<Prefetch>> prefetches_;
};

// The listener of one external-script fetch: status 200 is success, every
// other status, error and time-out is a load error reported to the host
// through the bridge given (none when null).
class ScriptFetchListener : public IRequestListener {
 public:
  ScriptFetchListener(ScriptLoadCallback* callback, ExternalInterface* bridge);
  // Deletes the callback.
  ~ScriptFetchListener() override;

  void onSuccess(const RequestInfo& request, const std::string& path) override;
  void onError(const std::string& json) override;
  void onTimeout(const std::string& json) override;
  void onHeader(const std::string& headersJson, int status) override;

  int32_t status() const { return status_; }
  // {"url","path","code"} with its texts escaped.
  static std::string resultJson(const std::string& url, const std::string& path, int64_t code);

 private:
  // Hands the callback to the caller once; null afterwards.
  ScriptLoadCallback* take();

  ScriptLoadCallback* callback_;
  ExternalInterface* bridge_;
  int32_t status_ = 0;
};

}  // namespace vorel
