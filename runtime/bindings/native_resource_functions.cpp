// The resource functions of vorel_native: loadArchive, require,
// requireSource and loadResource ... readResource
// (runtime/bindings/native_functions.txt).

#include "runtime/bindings/native_resource_functions.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/log.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/bindings/resource_request_listener.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_owned_bytes.h"
#include "runtime/dom/script_at_url.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"
#include "runtime/files/game_file_system.h"
#include "runtime/net/network.h"

namespace vorel {

namespace {

bool equalsIgnoringCase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

Network* networkOf(JSContextRef ctx) {
  NativeContext* context = nativeContextOf(ctx);
  return context ? context->network.get() : nullptr;
}

enum class Submit { kAsync, kSync, kInMemory };

// The seven-argument forms: (url, method, headers JSON, body, bytes flag,
// callback, time-out ms). The task id, or -1 when nothing was sent or the
// disk cache answered at once.
int32_t submitRequest(JSContextRef ctx, const ScriptArgs& args, Submit how) {
  if (!args.isObject(5)) return -1;
  Network* network = networkOf(ctx);
  if (!network) {
    logMessage(LOG_ERROR, "VorelNative: no network system for %s", args.toString(0).c_str());
    return -1;
  }
  CoreObject* callback = args.toCoreObject(5);
  if (!callback) return -1;

  auto* request = new RequestInfo();
  request->url = args.toString(0);
  request->method = requestMethodCode(args.toString(1));
  if (request->method == RequestInfo::kOther) request->methodName = args.toString(1);
  if (how == Submit::kInMemory && request->method == RequestInfo::kGetToCache) {
    request->method = RequestInfo::kGetToMemory;
  }
  if (!args.isNullOrUndefined(2)) request->setHeadersFromJson(args.toString(2));
  request->body = requestBodyFromValue(ctx, args[3]);
  request->binaryResponse = args.toBool(4);
  request->timeout = args.toUInt(6);

  auto* listener = new ResourceRequestListener(request->url, callback);
  callback->release();  // the listener holds its own
  if (how == Submit::kSync) return network->requestSync(request, listener);
  return network->request(request, listener);
}

}  // namespace

// A page may open its own packages, never any zip file on the machine.
bool loadGamePackage(NativeContext* context, const std::string& path) {
  if (!context || !context->files) return false;
  if (!isGamePackagePath(*context->files, path)) {
    logMessage(LOG_ERROR, "loadArchive: %s is outside the game's folders and packages", path.c_str());
    return false;
  }
  return context->files->loadPackage(path);
}

bool requireScriptFile(JSContextRef ctx, const std::string& path) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  return engine && runScriptAtUrl(*engine, path);
}

JSValueRef evaluateScriptSource(JSContextRef ctx, const std::string& source, const std::string& url) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (!engine) return JSValueMakeUndefined(ctx);
  ScriptValue result = engine->evaluateScript(source, url);
  return result.kind() == kScriptRaw && result.rawValue() ? result.rawValue() : JSValueMakeUndefined(ctx);
}

// loadResource(url, callback), or the seven-argument form: its task id.
JSValueRef loadResourceFromScript(JSContextRef ctx, const ScriptArgs& args) {
  if (args.count() == 7) return makeJSNumber(submitRequest(ctx, args, Submit::kAsync));
  if (args.count() != 2 || !args.isObject(1)) return JSValueMakeUndefined(ctx);
  Network* network = networkOf(ctx);
  if (!network) {
    logMessage(LOG_ERROR, "VorelNative: no network system for %s", args.toString(0).c_str());
    return JSValueMakeUndefined(ctx);
  }
  CoreObject* callback = args.toCoreObject(1);
  if (!callback) return JSValueMakeUndefined(ctx);
  auto* request = new RequestInfo();
  request->url = args.toString(0);
  auto* listener = new ResourceRequestListener(request->url, callback);
  callback->release();
  network->request(request, listener);
  return JSValueMakeUndefined(ctx);
}

void loadResourceSyncFromScript(JSContextRef ctx, const ScriptArgs& args) {
  if (args.count() == 7) submitRequest(ctx, args, Submit::kSync);
}

JSValueRef httpRequestFromScript(JSContextRef ctx, const ScriptArgs& args) {
  if (args.count() != 7) return JSValueMakeUndefined(ctx);
  return makeJSNumber(submitRequest(ctx, args, Submit::kInMemory));
}

std::string pageCookies(NativeContext* context, const std::string& url) {
  Network* network = context ? context->network.get() : nullptr;
  return network ? network->pageCookies(url) : std::string();
}

void setPageCookie(NativeContext* context, const std::string& url, const std::string& text) {
  if (Network* network = context ? context->network.get() : nullptr) network->setPageCookie(url, text);
}

void abortNetworkTask(NativeContext* context, int32_t id) {
  if (id < 0 || !context) return;
  if (Network* network = context->network.get()) network->abortTask(id);
}

namespace {

// One readResource call. The worker touches only exists, unreadable, data,
// localPath, charset and rawBytes; the callback is acquired and released on the main
// thread.
struct ResourceRead {
  bool exists = false;
  // A package entry that holds bytes and gave none: its bounds (size,
  // inflation) refused it, or it did not read. Not an empty file.
  bool unreadable = false;
  ByteBuffer data;
  std::string localPath;
  ScriptRef<CoreObject> callback;
  bool rawBytes = false;
  std::string charset;
  // The run's files, held so a worker still reads them after a reload.
  std::shared_ptr<GameFiles> files;

  void read() {
    if (!files) return;
    exists = files->exists(localPath);
    if (!exists) logMessage(LOG_WARNING, "readResource: %s cannot be read: there is no such file", localPath.c_str());
    if (exists) data = files->readFile(localPath, rawBytes, charset.empty() ? nullptr : charset.c_str());
    unreadable = exists && data.empty() && files->isInPackage(localPath) && files->packageFileInfo(localPath).size > 0;
  }

  void complete() {
    JSContextRef ctx = callback ? callback->context() : nullptr;
    if (!ctx) {
      callback.reset();
      return;
    }
    if (!exists || unreadable) {
      ScriptValue arg = ScriptValue::fromString("", 0);
      CoreObject::callInternedMethod(callback.get(), kScriptNone, kNameOnError, 1, &arg);
    } else if (rawBytes) {
      // The read block becomes the ArrayBuffer's own: a large file is not
      // copied again on the main thread.
      const uint64_t size = data.size();
      ScriptValue arg = ScriptValue::raw(adoptTypedArray(ctx, kJSTypedArrayTypeArrayBuffer, data.release(), size));
      CoreObject::callInternedMethod(callback.get(), kScriptNone, kNameOnSuccess, 1, &arg);
    } else if (data.empty()) {
      // An empty text file reads as null.
      ScriptValue arg = ScriptValue::fromCString(nullptr);
      CoreObject::callInternedMethod(callback.get(), kScriptNone, kNameOnSuccess, 1, &arg);
    } else {
      // GameFiles::readFile leaves a NUL after the bytes, so the engine
      // reads them where they lie.
      JSStringRef text = createJSStringFromTerminatedUtf8(reinterpret_cast<const char*>(data.data()), data.size());
      ScriptValue arg = ScriptValue::raw(JSValueMakeString(ctx, text));
      JSStringRelease(text);
      data.clear();
      CoreObject::callInternedMethod(callback.get(), kScriptNone, kNameOnSuccess, 1, &arg);
    }
    callback.reset();
  }
};

}  // namespace

// readResource(path, callback, raw bytes 1, async).
void readResourceFromScript(JSContextRef ctx, const ScriptArgs& args) {
  if (!args.isObject(1)) return;
  CoreObject* callback = args.toCoreObject(1);
  if (!callback) return;

  auto read = std::make_shared<ResourceRead>();
  read->callback.reset(callback);
  callback->release();
  read->rawBytes = args.toInt(2) == 1;
  const std::string path = args.toString(0);
  NativeContext* context = nativeContextOf(ctx);
  if (context) read->files = context->files;
  DiskCache* cache = context ? context->getDiskCache() : nullptr;
  ResolvedResource resource;
  if (cache && cache->resolve(path, &resource)) {
    read->localPath = resource.localPath;
    read->charset = cache->getCharset(resource.url.empty() ? path : resource.url);
  } else {
    // Without a resource locator a path names a file as it is.
    read->localPath = path.rfind("file://", 0) == 0 ? path.substr(7) : path;
  }

  const bool async = args.toBool(3);
  AsyncTaskSystem* tasks = context ? context->asyncTasks.get() : nullptr;
  if (async && tasks && tasks->hasWorkers()) {
    // The completion owns the record; the work only borrows it, and a
    // worker is always joined before a completion it queued is dropped.
    ResourceRead* borrowed = read.get();
    tasks->post([read](void*) { read->complete(); }, nullptr, [borrowed] { borrowed->read(); });
  } else {
    // Synchronous, or no worker to read on: read and answer now.
    read->read();
    read->complete();
  }
}

int32_t requestMethodCode(std::string_view method) {
  static const std::pair<const char*, int32_t> kMethods[] = {
      {"get", RequestInfo::kGetToCache}, {"post", RequestInfo::kPost},       {"head", RequestInfo::kHead},
      {"put", RequestInfo::kPut},        {"delete", RequestInfo::kDelete},   {"options", RequestInfo::kOptions},
      {"trace", RequestInfo::kTrace},    {"connect", RequestInfo::kConnect},
  };
  for (const auto& [name, code] : kMethods) {
    if (equalsIgnoringCase(method, name)) return code;
  }
  return RequestInfo::kOther;
}

ByteBuffer requestBodyFromValue(JSContextRef ctx, JSValueRef value) {
  ByteBuffer body;
  if (!value) return body;
  if (JSValueIsString(ctx, value)) {
    const std::string text = jsValueToString(ctx, value);
    const size_t end = text.find('\0');
    const size_t size = end == std::string::npos ? text.size() : end;
    if (size > 0) body.assign(text.data(), size);
    return body;
  }
  TypedArrayArg bytes(ctx, value);
  if (!bytes.empty()) body.assign(bytes.data, bytes.byteLength);
  return body;
}

}  // namespace vorel
