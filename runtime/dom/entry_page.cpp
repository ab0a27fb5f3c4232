/*
 * Takes a game from its entry URL to running content. For a page, loadEntryPage queues a request
 * whose listener, on status 200, announces the URL, sets the cache base and storage, and passes
 * the cached file to the document loader; failures end in the context's error state. For a
 * package, loadEntryPackage opens it among the game files and then lets GameConfig read game.json
 * from those files to set the orientation and fill in the host template. loadPlugin runs a
 * plug-in's script, and makeTempFilePath builds names for temporary files.
 */
#include "runtime/dom/entry_page.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/byte_buffer.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/net/disk_cache.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/files/game_files.h"
#include "runtime/storage/local_storage.h"
#include "runtime/net/network.h"
#include "runtime/files/package_list.h"

namespace vorel {

namespace {

// The listener of the entry page's request. The network deletes it after
// its final event.
class EntryPageListener : public IRequestListener {
 public:
  EntryPageListener(NativeContext* context, std::string fragment)
      : context_(context), fragment_(std::move(fragment)) {}

  // The status is kept for onSuccess, which gets none of its own. Until a header arrives it is 0,
  // which onSuccess treats as a failure.
  void onHeader(const std::string& /*headers*/, int status) override { status_ = status; }

  void onSuccess(const RequestInfo& request, const std::string& path) override {
    // A completed transfer is not yet a page: a 404 reply, for example, is turned into the result
    // JSON and takes the same path as a network error.
    if (status_ != 200) {
      onError(makeRequestResultJson(request, path, status_));
      return;
    }
    NativeContext* ctx = liveContext();
    if (!ctx) return;
    const std::string& url = request.url;
    if (ctx->nativeObject) {
      // The page's location keeps the fragment it was asked with, which
      // the request leaves out.
      const std::string located = url.find('#') == std::string::npos ? url + fragment_ : url;
      ScriptValue arg = ScriptValue::fromString(located);
      CoreObject::callMethod(ctx->nativeObject.get(), kScriptNone, "launch", 1, &arg);
    }
    if (ctx->debugMode) logMessage(LOG_INFO, "game url: %s", url.c_str());
    // The cache base and the storage are set before loadFile, because parsing can run the page's
    // scripts at once and they may already depend on both.
    if (DiskCache* cache = ctx->getDiskCache()) cache->setBaseUrl(url.c_str());
    LocalStorage::of(*ctx).open(url);
    if (ctx->documentLoader && ctx->files) ctx->documentLoader->loadFile(*ctx->files, url, path);
  }

  void onError(const std::string& json) override {
    // The JSON is parsed only for the log line, with an empty URL and code 0 standing in for
    // absent or mistyped members; the context receives the original text unchanged. url points
    // into doc, so doc has to live until the message is written.
    rapidjson::Document doc;
    const char* url = "";
    int code = 0;
    if (parseJson(json, &doc) && doc.IsObject()) {
      if (doc.HasMember("url") && doc["url"].IsString()) url = doc["url"].GetString();
      if (doc.HasMember("code") && doc["code"].IsInt()) code = doc["code"].GetInt();
    }
    logMessage(LOG_ERROR, "Downloading %s FAILED. errorCode: %d", url, code);
    if (NativeContext* ctx = liveContext()) ctx->setState(kRuntimeError, json.c_str());
  }

  void onTimeout(const std::string& json) override {
    if (NativeContext* ctx = liveContext()) ctx->setState(kRuntimeError, json.c_str());
  }

 private:
  // The context that asked. Its network holds this listener and drops it
  // unheard when the context stops, so a reply never outlives the context.
  NativeContext* liveContext() const { return context_; }

  NativeContext* context_;
  std::string fragment_;
  int status_ = 0;
};

}  // namespace

namespace {

// The entry URL resolves to a file of the loaded packages.
bool entryPageIsInPackage(NativeContext* context, const std::string& entry) {
  DiskCache* cache = context->getDiskCache();
  ResolvedResource resource;
  return cache && cache->resolve(entry, &resource) && resource.kind == ResourceKind::Package;
}

// The result JSON of a failed load, {"url","path","code"}.
std::string errorJson(const std::string& url) {
  // The writer escapes quotes and backslashes in the URL, so the result stays valid JSON whatever
  // the entry contains.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("url");
  writer.String(url.c_str(), static_cast<rapidjson::SizeType>(url.size()));
  writer.Key("path");
  writer.String("");
  writer.Key("code");
  writer.Int(0);
  writer.EndObject();
  return buffer.GetString();
}

}  // namespace

void loadEntryPage(NativeContext* context, const std::string& entry) {
  if (!context || !context->network) {
    logMessage(LOG_ERROR, "entry page: no network to load it with");
    return;
  }
  if (entry.empty()) {
    logMessage(LOG_ERROR, "entry page: no entry URL; nothing to load");
    // The same shape that errorJson gives for an empty URL, so the receiver of the state reads one
    // format.
    context->setState(kRuntimeError, "{\"url\":\"\",\"path\":\"\",\"code\":0}");
    return;
  }
  const RuntimeOptions& options = *context->options;
  if (options.getInt(kRuntimeModeOption, 0) == 2 && !entryPageIsInPackage(context, entry)) {
    // The page of a local package must come from the package: fetched from
    // the network under the package's name it would run with the package's
    // rights whatever answered.
    logMessage(LOG_ERROR, "entry page: the game package holds no page for %s", entry.c_str());
    context->setState(kRuntimeError, errorJson(entry).c_str());
    return;
  }
  auto* request = new RequestInfo();
  request->url = entry;
  request->method = RequestInfo::kGetToCache;
  request->binaryResponse = false;
  int timeout = options.getInt(kLoadingTimeoutOption, 0);
  // Negative values become 0 before the unsigned cast; otherwise -1 would turn into 4294967295.
  request->timeout = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
  // The fragment keeps its '#', so "page.html#a" gives "#a" and the listener can append it to the
  // URL as it stands. Without a '#' it is empty and appending changes nothing.
  const size_t hash = entry.find('#');
  context->network->request(request,
                            new EntryPageListener(context, hash == std::string::npos ? "" : entry.substr(hash)));
}

// Makes one pass from left to right, with i moving past a whole placeholder after each
// replacement. With the id "ab", "{{GAME_ID}}.x" matches at 0, appends "ab", moves i to 11 and
// copies ".x". A null pointer leaves its placeholder in the text, while a pointer to an empty
// string removes it. A placeholder cut off by the end of the text does not match and is copied as
// ordinary characters.
std::string fillPackHostTemplate(const std::string& text, const std::string* subpackUrl,
                                 const std::string* gameId) {
  static const std::string kSubpack = "{{JSON_SUBPACK_URL}}";
  static const std::string kGameId = "{{GAME_ID}}";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (subpackUrl && text.compare(i, kSubpack.size(), kSubpack) == 0) {
      out += *subpackUrl;
      i += kSubpack.size();
    } else if (gameId && text.compare(i, kGameId.size(), kGameId) == 0) {
      out += *gameId;
      i += kGameId.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Only a reference is kept, so the files must outlive this object.
GameConfig::GameConfig(GameFiles& files) : files_(files) {}
GameConfig::~GameConfig() = default;

void GameConfig::load() {
  if (loaded_) return;
  // Set before the read, so a missing or broken file is tried and logged once, not on every
  // question.
  loaded_ = true;
  ByteBuffer bytes = files_.readFile("game.json", false, nullptr);
  text_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  document_ = std::make_unique<rapidjson::Document>();
  if (!text_.empty()) document_->Parse(text_.c_str(), text_.size());
  // The order matters: with empty text nothing was parsed, and the first test settles the answer.
  // getString relies on this flag, since FindMember may only be called on an object.
  unavailable_ = text_.empty() || document_->HasParseError() || !document_->IsObject();
  if (unavailable_ && !text_.empty()) logMessage(LOG_ERROR, "game.json is not a JSON object");
}

std::optional<std::string> GameConfig::getString(const char* name) {
  load();
  if (unavailable_) return std::nullopt;
  auto member = document_->FindMember(name);
  if (member == document_->MemberEnd() || !member->value.IsString()) return std::nullopt;
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

int orientationFromName(const std::string& name) {
  if (name == "portrait") return 1;
  if (name == "landscape" || name == "landscapeRight") return 3;
  if (name == "landscapeLeft") return 4;
  return 0;
}

bool loadEntryPackage(GameFiles& files, const std::string& entry, RuntimeOptions& options, device::Device& device) {
  if (entry.empty() || !files.loadPackage(entry)) {
    logMessage(LOG_ERROR, "load package(%s) failed", entry.c_str());
    return false;
  }
  // Built after loadPackage has succeeded, so that game.json can be found in the package just
  // opened.
  GameConfig config(files);
  if (options.getInt(kDefaultOrientationOption, 0) != 1) {
    if (auto name = config.getString("deviceOrientation")) {
      // orientationFromName gives 0 for an unknown name, which leaves the device's orientation as
      // it is.
      if (int orientation = orientationFromName(*name)) {
        device.setOrientation(static_cast<device::InterfaceOrientation>(orientation));
      }
    }
  }
  if (options.has(kMiniGamePackHostOption)) {
    std::optional<std::string> subpack = config.getString("subpackagesurl");
    std::string gameId = options.getString(kMiniGameIdOption);
    // Presence is asked separately from the value: an id that is set but empty erases its
    // placeholder, while an absent one leaves it in the template.
    bool hasGameId = options.has(kMiniGameIdOption);
    options.set(kMiniGamePackHostOption, fillPackHostTemplate(options.getString(kMiniGamePackHostOption),
                                                              subpack ? &*subpack : nullptr,
                                                              hasGameId ? &gameId : nullptr));
  }
  return true;
}

void loadPlugin(NativeContext* context) {
  auto start = std::chrono::steady_clock::now();
  const std::string path = context ? context->options->getString(kMiniGamePluginPathOption) : "";
  if (path.empty()) return;
  PackageList plugin;
  // A relative path is read from the game's packages and the bundle.
  GameFiles none;
  if (!plugin.openPlain(path, context && context->files ? *context->files : none)) {
    logMessage(LOG_ERROR, "load plugin package(%s) failed", path.c_str());
    return;
  }
  ByteBuffer script = plugin.readFile("plugin.js");
  if (script.empty()) {
    logMessage(LOG_ERROR, "load plugin(%s) failed", path.c_str());
    plugin.closeAll();
    return;
  }
  if (context && context->scriptEngine) {
    // The view borrows the bytes of script, which therefore has to stay alive until runScript
    // returns.
    std::string_view text(reinterpret_cast<const char*>(script.data()), script.size());
    context->scriptEngine->runScript(text, "vorel://native/plugin.js", 0);
  }
  plugin.closeAll();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start)
                .count();
  logMessage(LOG_WARNING, "load plugin cost %ums", static_cast<unsigned>(ms));
}

void makeTempFilePath(const GameFiles& files, std::string* nativePath, std::string* scriptPath,
                      const std::string& extension) {
  timeval now{};
  gettimeofday(&now, nullptr);
  // The count keeps names apart when two calls fall within the same microsecond. The parts are
  // joined without separators or padding: n 1, 5 seconds, 42 microseconds and ".png" give
  // "tmp_1542.png". Either output pointer may be null, and a number is used up even then.
  uint32_t n = files.nextTempFileNumber();
  std::string name = "tmp_" + std::to_string(n) + std::to_string(static_cast<long>(now.tv_sec)) +
                     std::to_string(static_cast<long>(now.tv_usec)) + extension;
  if (nativePath) *nativePath = files.fileSystemRoot("tmp/") + name;
  if (scriptPath) *scriptPath = "user://tmp/" + name;
}

}  // namespace vorel
