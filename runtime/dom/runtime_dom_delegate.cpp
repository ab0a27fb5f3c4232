// The entry-page script delegate and its fetch listener.

#include "runtime/dom/runtime_dom_delegate.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <functional>
#include <utility>

#include "platform/foundation/log.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/net/disk_cache.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/script_at_url.h"

namespace vorel {

// One prefetched script: the fetch's outcome, kept until the walk asks for
// the script, and the walk's listener, kept until the outcome arrives.
// Whichever comes second hands the outcome to the listener, so a script's
// load error is reported as its turn comes, as without the prefetch.
struct RuntimeDomDelegate::Prefetch {
  std::unique_ptr<ScriptFetchListener> listener;
  std::function<void(ScriptFetchListener&)> outcome;

  void deliver() {
    if (!listener || !outcome) return;
    std::unique_ptr<ScriptFetchListener> taken = std::move(listener);
    auto replay = std::move(outcome);
    outcome = nullptr;
    replay(*taken);
  }
};

namespace {

// The network's listener of a prefetch: records what it hears.
class PrefetchListener : public IRequestListener {
 public:
  using Arrived = std::function<void(std::function<void(ScriptFetchListener&)>)>;
  explicit PrefetchListener(Arrived arrived) : arrived_(std::move(arrived)) {}

  void onHeader(const std::string& headersJson, int status) override {
    headersJson_ = headersJson;
    status_ = status;
    hadHeader_ = true;
  }
  void onSuccess(const RequestInfo& request, const std::string& path) override {
    finish([url = request.url, path](ScriptFetchListener& listener) {
      RequestInfo request;
      request.url = url;
      listener.onSuccess(request, path);
    });
  }
  void onError(const std::string& json) override {
    finish([json](ScriptFetchListener& listener) { listener.onError(json); });
  }
  void onTimeout(const std::string& json) override {
    finish([json](ScriptFetchListener& listener) { listener.onTimeout(json); });
  }

 private:
  void finish(std::function<void(ScriptFetchListener&)> end) {
    if (!arrived_) return;
    auto arrived = std::move(arrived_);
    arrived_ = nullptr;
    arrived([hadHeader = hadHeader_, headers = headersJson_, status = status_,
             end = std::move(end)](ScriptFetchListener& listener) {
      if (hadHeader) listener.onHeader(headers, status);
      end(listener);
    });
  }

  Arrived arrived_;
  std::string headersJson_;
  int status_ = 0;
  bool hadHeader_ = false;
};

}  // namespace

RuntimeDomDelegate::RuntimeDomDelegate(NativeContext* context) : context_(context) {}

ExternalInterface* RuntimeDomDelegate::hostBridge() const { return context_ ? context_->bridge : nullptr; }

void RuntimeDomDelegate::prefetchScript(const std::string& url) {
  if (!context_ || !context_->network || prefetches_.count(url) || isDataUrl(url)) return;
  auto prefetch = std::make_shared<Prefetch>();
  prefetches_[url] = prefetch;
  // The network owns the listener until the fetch ends; it keeps the
  // prefetch for the walk's listener that may wait on it.
  auto* listener = new PrefetchListener([prefetch](std::function<void(ScriptFetchListener&)> outcome) {
    prefetch->outcome = std::move(outcome);
    prefetch->deliver();
  });
  auto* request = new RequestInfo();
  request->url = url;
  request->method = RequestInfo::kGetToCache;
  context_->network->request(request, listener);
}

void RuntimeDomDelegate::loadScript(const std::string& url, ScriptLoadCallback* callback) {
  if (auto found = prefetches_.find(url); found != prefetches_.end()) {
    std::shared_ptr<Prefetch> prefetch = std::move(found->second);
    prefetches_.erase(found);
    prefetch->listener = std::make_unique<ScriptFetchListener>(callback, hostBridge());
    // At once when the fetch has ended; else when it ends.
    prefetch->deliver();
    return;
  }
  if (isDataUrl(url)) {
    // The script is in its address: nothing to fetch. runScriptFile reads
    // it again from there.
    if (readDataUrlScript(url)) {
      callback->onSuccess("");
    } else {
      callback->onError(ScriptFetchListener::resultJson(url, "", 0));
    }
    delete callback;
    return;
  }
  auto* listener = new ScriptFetchListener(callback, hostBridge());
  if (!context_ || !context_->network) {
    // Without a network the fetch fails like a transport error, so the page
    // goes on with its next script.
    logMessage(LOG_ERROR, "cannot fetch %s: no network", url.c_str());
    listener->onError(ScriptFetchListener::resultJson(url, "", 0));
    delete listener;
    return;
  }
  auto* request = new RequestInfo();
  request->url = url;
  request->method = RequestInfo::kGetToCache;
  context_->network->request(request, listener);
}

void RuntimeDomDelegate::runScriptFile(const std::string& url) {
  if (context_ && context_->scriptEngine) runScriptAtUrl(*context_->scriptEngine, url);
}

void RuntimeDomDelegate::evaluateScript(const std::string& text, const std::string& pageUrl,
                                        int32_t line) {
  if (context_ && context_->scriptEngine) context_->scriptEngine->runScript(text, pageUrl, line);
}

void RuntimeDomDelegate::onDocumentLoaded() {
  if (!context_) return;
  if (context_->nativeObject) {
    CoreObject::callMethod(context_->nativeObject.get(), kScriptNone, "onHtmlLoaded");
  }
  context_->setState(kRuntimeStarting);
}

void RuntimeDomDelegate::onParseEnded() {
  if (context_ && context_->nativeObject) {
    CoreObject::callMethod(context_->nativeObject.get(), kScriptNone, "onHtmlParsed");
  }
}

void RuntimeDomDelegate::onCanvasReached() {
  if (context_) context_->screenCanvasInMarkup = true;
}

void RuntimeDomDelegate::onScriptLoadEnd(Node* element, bool loaded) {
  if (!element || !context_ || !context_->scriptEngine) return;
  JSGlobalContextRef ctx = context_->scriptEngine->globalContext();
  if (!ctx || !coreObjectToJSValue(ctx, element)) return;
  DomParserDelegate::onScriptLoadEnd(element, loaded);
}

std::string RuntimeDomDelegate::pageCharset(const std::string& url) {
  DiskCache* cache = context_ ? context_->getDiskCache() : nullptr;
  return cache ? cache->getCharset(url) : "";
}

void RuntimeDomDelegate::logError(const char* format, const char* argument) {
  if (!format) return;
  // The format comes from the loader; only a single %s is taken as one, so
  // a stray conversion can never read beyond the one argument.
  const char* conversion = std::strchr(format, '%');
  const bool oneString = conversion && conversion[1] == 's' && !std::strchr(conversion + 2, '%');
  if (oneString) {
    std::string text(format);
    text.replace(static_cast<size_t>(conversion - format), 2, argument ? argument : "");
    logMessage(LOG_ERROR, "%s", text.c_str());
  } else if (argument) {
    logMessage(LOG_ERROR, "%s %s", format, argument);
  } else {
    logMessage(LOG_ERROR, "%s", format);
  }
}

// ---- ScriptFetchListener ----------------------------------------------------

ScriptFetchListener::ScriptFetchListener(ScriptLoadCallback* callback, ExternalInterface* bridge)
    : callback_(callback), bridge_(bridge) {}

ScriptFetchListener::~ScriptFetchListener() { delete callback_; }

ScriptLoadCallback* ScriptFetchListener::take() {
  ScriptLoadCallback* callback = callback_;
  callback_ = nullptr;
  return callback;
}

std::string ScriptFetchListener::resultJson(const std::string& url, const std::string& path,
                                            int64_t code) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.StartObject();
  writer.Key("url");
  writer.String(url.data(), static_cast<rapidjson::SizeType>(url.size()));
  writer.Key("path");
  writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
  writer.Key("code");
  writer.Int64(code);
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

void ScriptFetchListener::onHeader(const std::string&, int status) { status_ = status; }

void ScriptFetchListener::onSuccess(const RequestInfo& request, const std::string& path) {
  if (status_ == 200) {
    ScriptLoadCallback* callback = take();
    if (callback) {
      callback->onSuccess(request.url);
      delete callback;
    }
    return;
  }
  // Any other status (also none, when no header arrived) is a load error.
  onError(resultJson(request.url, path, status_));
}

void ScriptFetchListener::onError(const std::string& json) {
  if (bridge_) bridge_->sendLoadError(json);
  ScriptLoadCallback* callback = take();
  if (callback) {
    callback->onError(json);
    delete callback;
  }
}

void ScriptFetchListener::onTimeout(const std::string& json) {
  if (bridge_) bridge_->sendLoadError(json);
  ScriptLoadCallback* callback = take();
  if (callback) {
    callback->onTimeout(json);
    delete callback;
  }
}

}  // namespace vorel
