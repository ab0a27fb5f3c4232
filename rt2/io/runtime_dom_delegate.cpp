// The entry-page script delegate and its fetch listener.

#include "rt2/io/runtime_dom_delegate.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "rt2/core/host_bridge.h"
#include "rt2/core/util/log.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_engine.h"

namespace vorel {

RuntimeDomDelegate::RuntimeDomDelegate(NativeContext* context) : context_(context) {}

// The listener owns the callback from here on. With a network, the request and the listener are
// handed over and not touched again here. Without one, the error is reported before loadScript
// returns, so the callback must cope with being called synchronously.
void RuntimeDomDelegate::loadScript(const std::string& url, ScriptLoadCallback* callback) {
  auto* listener = new ScriptFetchListener(callback);
  if (!context_ || !context_->network) {
    // Without a network the fetch fails like a transport error, so the page
    // goes on with its next script.
    logMessage(LOG_ERROR, "cannot fetch %s: no network", url.c_str());
    // onError takes the callback out of the listener and deletes it, so the delete below finds a
    // null pointer and does not free it twice.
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
  if (context_ && context_->scriptEngine) context_->scriptEngine->loadScriptFile(url);
}

void RuntimeDomDelegate::evaluateScript(const std::string& text, const std::string& pageUrl,
                                        int32_t line) {
  if (context_ && context_->scriptEngine) context_->scriptEngine->runScript(text, pageUrl, line);
}

// The script hears onHtmlLoaded before the state changes to kRuntimeStarting. A missing
// nativeObject skips only that call; a missing context skips both steps.
void RuntimeDomDelegate::onDocumentLoaded() {
  if (!context_) return;
  if (context_->nativeObject) {
    CoreObject::callMethod(context_->nativeObject.get(), kScriptNone, "onHtmlLoaded");
  }
  context_->setState(kRuntimeStarting);
}

void RuntimeDomDelegate::logError(const char* format, const char* argument) {
  if (!format) return;
  // The format comes from the loader; only a single %s is taken as one, so
  // a stray conversion can never read beyond the one argument.
  const char* conversion = std::strchr(format, '%');
  // For "load %s failed" with a.js this is true and the log reads "load a.js failed". In "100% of
  // %s" the first percent sign is followed by a space, so the format is logged as plain text with
  // the argument after it. Searching from conversion + 2 stays inside the text because
  // conversion[1] is already known to be 's'.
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

ScriptFetchListener::ScriptFetchListener(ScriptLoadCallback* callback) : callback_(callback) {}

ScriptFetchListener::~ScriptFetchListener() { delete callback_; }

// Clears callback_ before the callback runs, so only the first result reaches it, and the
// destructor frees it only if no result took it.
ScriptLoadCallback* ScriptFetchListener::take() {
  ScriptLoadCallback* callback = callback_;
  callback_ = nullptr;
  return callback;
}

// The writer escapes quotes and control characters in the URL and path, which plain concatenation
// would let break the JSON.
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

// Kept for onSuccess, which has no status of its own; the header must therefore arrive first.
void ScriptFetchListener::onHeader(const std::string&, int status) { status_ = status; }

// A finished transfer is not yet a loaded script: a 404 answer stored on disk goes to onError with
// its path and code 404.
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

// The host is told first, and also when the callback has already been taken.
void ScriptFetchListener::onError(const std::string& json) {
  ExternalInterface::sendLoadError(json);
  ScriptLoadCallback* callback = take();
  if (callback) {
    callback->onError(json);
    delete callback;
  }
}

void ScriptFetchListener::onTimeout(const std::string& json) {
  ExternalInterface::sendLoadError(json);
  ScriptLoadCallback* callback = take();
  if (callback) {
    callback->onTimeout(json);
    delete callback;
  }
}

}  // namespace vorel
