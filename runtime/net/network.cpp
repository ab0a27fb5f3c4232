/*
 * Carries a request from submission to its listener's final event. submit wraps the request in a
 * task, enters it in live_ with a serial number, and then answers it from a data: URL or a local
 * file or hands it to the transfer queue. Transfer events return through NetworkTaskListener,
 * which posts them to the main thread for asynchronous requests and wakes the blocked caller for
 * synchronous ones. complete delivers the result and gives up the task, unless a redirect sends
 * the same task out again. Posted steps consult alive_ and live_ first, so a step that outlived
 * its task does nothing.
 */
#include "runtime/net/network.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <optional>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/net/url_session.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/host_view_sinks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/string_buffer.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/data_url.h"
#include "runtime/files/game_files.h"
#include "runtime/net/http_request_queue.h"
#include "runtime/net/http_task.h"

namespace vorel {

namespace {

// An error line for the log and the host's log panel (when the context has
// host views).
void reportNetworkProblem(NativeContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void reportNetworkProblem(NativeContext* context, const char* format, ...) {
  StringBuffer line;
  va_list args;
  va_start(args, format);
  line.appendFormatV(format, args);
  va_end(args);
  // The finished line goes through "%s", so a percent sign in a URL is not read as a format a
  // second time.
  logMessage(LOG_ERROR, "%s", line.data());
  const int32_t kErrorLine = 2;
  if (context && context->hostViews) context->hostViews->logPanelLine(line.data(), kErrorLine);
}

// Adds the surrounding quotes as well as the escapes. The length is passed along, so a zero byte
// inside the text does not cut it short.
void appendJsonString(StringBuffer& out, const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  out.append(buffer.GetString(), buffer.GetSize());
}

// What the page's own Cache-Control or Pragma asks of the cache, as a
// browser reads them: "no-cache" or "no-store" go to the server without
// the stored answer's validators, "max-age=0" has a stored answer checked
// with the server.
enum class RequestCaching { kAllowed, kRevalidate, kBypass };

RequestCaching requestCaching(const std::vector<std::string>& headers) {
  RequestCaching result = RequestCaching::kAllowed;
  for (const std::string& line : headers) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(" \t"));
    // For a name of blanks only, the line above has already emptied the string; here npos + 1
    // wraps to 0, and erasing from 0 is valid on an empty string.
    name.erase(name.find_last_not_of(" \t") + 1);
    std::string value = line.substr(colon + 1);
    for (char& c : value) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const bool control = strcasecmp(name.c_str(), "Cache-Control") == 0;
    if ((control || strcasecmp(name.c_str(), "Pragma") == 0) && value.find("no-cache") != std::string::npos) {
      return RequestCaching::kBypass;
    }
    if (!control) continue;
    if (value.find("no-store") != std::string::npos) return RequestCaching::kBypass;
    size_t maxAge = value.find("max-age");
    if (maxAge != std::string::npos) {
      // Adding 7 steps over "max-age" itself. "max-age=0, private" then stops at the 0 and
      // matches; "max-age=60" fails because its first digit is 6, and "max-age=05" fails on the
      // digit after the 0.
      size_t digits = value.find_first_not_of(" =", maxAge + 7);
      if (digits != std::string::npos && value.compare(digits, 1, "0") == 0 &&
          (digits + 1 == value.size() || !isdigit(static_cast<unsigned char>(value[digits + 1])))) {
        result = RequestCaching::kRevalidate;
      }
    }
  }
  return result;
}

}  // namespace

std::string makeRequestResultJson(const RequestInfo& request, const std::string& path, long code,
                                  const std::string& reason) {
  // The texts are escaped, so a quote in a URL still gives valid JSON.
  StringBuffer out;
  out.append("{\"url\":");
  appendJsonString(out, request.url);
  out.append(",\"path\":");
  appendJsonString(out, path);
  out.appendFormat(",\"code\":%ld", code);
  // The member is absent, not empty, when there is no reason, so readers of this JSON must treat
  // it as optional.
  if (!reason.empty()) {
    out.append(",\"reason\":");
    appendJsonString(out, reason);
  }
  out.append("}");
  return out.str();
}

// The results are string literals, so callers may keep the pointer and must not free it.
const char* transferFailureText(int urlErrorCode) {
  switch (urlErrorCode) {
    case kUrlErrorCannotConnectToHost:
      return "connection refused";
    case kUrlErrorCannotFindHost:
      return "no such host";
    case kUrlErrorTimedOut:
      return "timed out";
    case kUrlErrorBadURL:
    case kUrlErrorUnsupportedURL:
      return "bad URL";
    case kUrlErrorNetworkConnectionLost:
      return "connection lost";
    case kUrlErrorSecureConnectionFailed:
      return "secure connection failed";
    case kUrlErrorBadServerResponse:
      return "bad server response";
    case kUrlErrorCannotWriteToFile:
      return "cannot write the file";
    default:
      return "network error";
  }
}

const char* RequestInfo::httpMethod(int32_t method) {
  switch (method) {
    case kGetToCache:
    case kGetToFile:
    case kGetToMemory:
      return "GET";
    case kHead:
      return "HEAD";
    case kPost:
    case kUpload:
      return "POST";
    case kPut:
      return "PUT";
    case kDelete:
      return "DELETE";
    case kOptions:
      return "OPTIONS";
    case kTrace:
      return "TRACE";
    case kConnect:
      return "CONNECT";
    // kOther has no case of its own and lands here with the unknown codes, so a caller has to test
    // for null before using the name as text.
    default:
      return nullptr;
  }
}

// Lines are appended after those already present, and names are not compared, so a second call or
// a repeated name adds a line instead of replacing one.
void RequestInfo::setHeadersFromJson(std::string_view json) {
  if (json.empty()) return;
  rapidjson::Document document;
  if (!parseJson(json, &document) || !document.IsObject()) return;
  for (auto& member : document.GetObject()) {
    std::string name(member.name.GetString(), member.name.GetStringLength());
    const rapidjson::Value& value = member.value;
    if (value.IsString()) {
      headers.push_back(name + ": " + std::string(value.GetString(), value.GetStringLength()));
    } else if (value.IsNumber() || value.IsBool()) {
      // What a browser would send for a number or a boolean.
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      value.Accept(writer);
      headers.push_back(name + ": " + std::string(buffer.GetString(), buffer.GetSize()));
    } else {
      logMessage(LOG_DEBUG, "request header %s skipped: its value is no text", name.c_str());
    }
  }
}

// The network's side of a task: moves every transfer event to the main
// thread (asynchronous requests) or wakes the waiting caller (synchronous).
class NetworkTaskListener : public IUrlTaskCallback {
 public:
  NetworkTaskListener(Network* network, bool async, IRequestListener* listener)
      : network_(network), async_(async), listener_(listener) {}
  ~NetworkTaskListener() override { delete listener_; }

  IRequestListener* listener() const { return listener_; }
  // The final event was delivered: the listener goes.
  void dropListener() {
    delete listener_;
    // Cleared so that the destructor does not delete the listener again, and so that a later look
    // at listener() finds null.
    listener_ = nullptr;
  }
  bool async() const { return async_; }
  // The task's constructor needs the callback, so the link back is made afterwards. It has to be
  // set before the task can raise an event, since postForTask matches both the pointer and the
  // serial.
  void setTask(HttpTask* task, uint64_t serial) {
    task_ = task;
    serial_ = serial;
  }

  void onHeader(const std::string& headersJson, int status) override {
    if (!async_) {
      holdHeader(headersJson, status);
      return;
    }
    // The texts are copied into the step because it runs after this call has returned. The step
    // touches this object only once postForTask has found the task still live.
    network_->postForTask(task_, serial_, [this, headersJson, status] {
      if (listener_) listener_->onHeader(headersJson, status);
    });
  }

  // This goes straight to the disk cache on the calling thread, for both kinds of request, without
  // a turn in the main-thread queue.
  void onSaveHeaders(const std::string& path, const CacheEntryRecord& record, int status) override {
    network_->getDiskCache()->saveHeaders(path, record, status);
  }

  void onRemoveStored(const std::string& path) override { network_->getDiskCache()->removeEntry(path); }

  std::string storedHeadersJson(const std::string& path) override {
    return network_->getDiskCache()->storedHeadersJson(path);
  }

  void onProgress(uint64_t loaded, uint64_t total) override {
    if (!async_) return;
    loaded_ = loaded;
    total_ = total;
    // One step at a time in the queue; it reports the latest numbers.
    if (progressPosted_.exchange(true)) return;
    network_->postForTask(task_, serial_, [this] {
      // Cleared before the numbers are read: an update that arrives during the report then posts a
      // step of its own and is not lost.
      progressPosted_ = false;
      if (listener_) listener_->onProgress(loaded_, total_);
    });
  }

  void onComplete(int kind, HttpTask* task) override {
    if (async_) {
      // The step holds the network and the task, not this object, because complete may end the
      // task and its callback.
      network_->postForTask(task, serial_, [network = network_, task, kind] { network->complete(task, kind); });
      return;
    }
    // The flag changes under the mutex that runSync waits with, so the wake-up cannot fall between
    // its test of the flag and its going to sleep. The kind is not passed on here; runSync reads
    // task->completion.
    std::lock_guard<std::mutex> lock(network_->mutex_);
    task->waiting = false;
    network_->condition_.notify_all();
  }

  int64_t currentTime() override { return network_->getDiskCache()->now(); }

  bool keepInMemory(const std::string& path, std::vector<uint8_t> bytes) override {
    return network_->files_->keepInMemory(path, std::move(bytes));
  }
  void dropFromMemory(const std::string& path) override { network_->files_->dropFromMemory(path); }

  // A synchronous caller hears the response's header (status included)
  // just before the final event, on its own thread.
  void holdHeader(std::string headersJson, int status) {
    // A later header replaces a held one, so after a chain of redirects the caller hears only the
    // last.
    heldJson_ = std::move(headersJson);
    heldStatus_ = status;
    headerHeld_ = true;
  }
  void deliverHeldHeader() {
    if (!headerHeld_ || !listener_) return;
    headerHeld_ = false;
    listener_->onHeader(heldJson_, heldStatus_);
  }

 private:
  Network* network_;
  bool async_;
  IRequestListener* listener_;
  HttpTask* task_ = nullptr;
  uint64_t serial_ = 0;
  std::atomic<uint64_t> loaded_{0};
  std::atomic<uint64_t> total_{0};
  std::atomic<bool> progressPosted_{false};
  bool headerHeld_ = false;
  std::string heldJson_;
  int heldStatus_ = 0;
};

// Members are initialised in the order the class declares them, whatever the order written here.
// options_ and files_ must stay declared before cache_, and mainQueue_ before poster_, because the
// later ones are built from the earlier.
Network::Network(NativeContext* context, std::shared_ptr<GameFiles> files, const RuntimeOptions* options)
    : context_(context),
      options_(options ? options : context ? context->options.get() : &noOptions()),
      files_(files                       ? std::move(files)
             : context && context->files ? context->files
                                         : std::make_shared<GameFiles>()),
      cache_(std::make_unique<DiskCache>(
          *files_, context ? context->mode : options_->getInt(kRuntimeModeOption, 0), *options_)),
      mainQueue_(mainQueueOf(context)),
      queue_(std::make_unique<HttpRequestQueue>(*options_)),
      defaultTimeout_(static_cast<uint32_t>(options_->getInt(kDefaultTimeoutOption, 0))),
      poster_([queue = mainQueue_](std::function<void()> step) {
        // Without a main-thread queue the step is dropped, so asynchronous events go nowhere until
        // setMainThreadPoster supplies another route.
        if (queue) queue->post(std::move(step));
      }),
      taskIds_(std::make_shared<HttpTaskIds>()),
      alive_(std::make_shared<bool>(true)) {
  logMessage(LOG_DEBUG, "Network defaultTimeout: %u", defaultTimeout_);
}

Network::~Network() {
  dropTasks();
  removeReplyFiles();
  // Posted steps can outlive the network. Their weak pointer fails from here on, and they test it
  // before reading any member.
  alive_.reset();
}

void Network::setMainThreadPoster(MainThreadPoster poster) { poster_ = std::move(poster); }

void Network::start() {
  std::string preload = options_->getString(kPreloadPathOption, "");
  cache_->setPreloadDirectory(preload.empty() ? nullptr : preload.c_str());
  cache_->removeEndedRunsFiles();
  queue_->start();
}

std::string Network::pageCookies(const std::string& url) const {
  UrlSession* session = queue_->session();
  return session ? session->pageCookies(url) : std::string();
}

void Network::setPageCookie(const std::string& url, const std::string& text) {
  if (UrlSession* session = queue_->session()) session->setPageCookie(url, text);
}

void Network::pause() { queue_->pause(); }

void Network::resume() { queue_->resume(); }

void Network::stop() {
  // alive_ stays set, unlike in the destructor, so steps of tasks submitted after a stop can still
  // run; those of the dropped tasks fail the live_ test instead.
  dropTasks();
  removeReplyFiles();
  cache_->clear();
}

void Network::removeReplyFiles() {
  // complete handed these paths to listeners, so a receiver can count on such a file only until
  // the network stops or is destroyed.
  for (const std::string& path : replyFiles_) cache_->removeEntry(path);
  replyFiles_.clear();
}

void Network::dropTasks() {
  // Tasks answered locally never reached the queue; the queue deletes the rest.
  for (auto& [task, serial] : live_) {
    // A transferId of 0 marks a task the queue was never given. This loop must come before
    // cancelAll: once the queue has deleted its own tasks, their transferId can no longer be read.
    if (task->transferId == 0) delete task;
  }
  queue_->cancelAll();
  live_.clear();
}

void Network::post(std::function<void()> step) {
  if (poster_) poster_(std::move(step));
}

void Network::postForTask(HttpTask* task, uint64_t serial, std::function<void()> step) {
  std::weak_ptr<bool> alive = alive_;
  post([this, alive, task, serial, step = std::move(step)] {
    // The network may have stopped, or the task finished, since the post.
    if (!alive.lock()) return;
    // The serial guards against a reused address. If a task with serial 7 is freed and a new one
    // with serial 8 gets the same address, a step posted for 7 finds 8 here and is dropped.
    auto it = live_.find(task);
    if (it == live_.end() || it->second != serial) return;
    step();
  });
}

int32_t Network::request(RequestInfo* request, IRequestListener* listener) {
  return submit(request, listener, true);
}

int32_t Network::requestSync(RequestInfo* request, IRequestListener* listener) {
  submit(request, listener, false);
  return -1;
}

void Network::abortTask(int32_t id) {
  if (id <= 0) return;
  HttpTask* task = taskIds_->find(static_cast<uint32_t>(id));
  // A task waiting for a local answer has no transfer to call off, so it is left to end with its
  // own event.
  if (!task || !live_.count(task) || task->transferId == 0) return;
  queue_->abort(task);
}

int32_t Network::submit(RequestInfo* request, IRequestListener* listener, bool async) {
  if (!request || !listener) {
    // Ownership passed with the call, so whichever of the two was given is freed here, and its
    // listener hears nothing. Deleting the null one has no effect.
    delete request;
    delete listener;
    return -1;
  }
  // The default can itself be 0; runSync then takes the queue's default for its waiting limit.
  if (request->timeout == 0) request->timeout = defaultTimeout_;
  auto* callback = new NetworkTaskListener(this, async, listener);
  auto* task = new HttpTask(request, callback, taskIds_);
  uint64_t serial = nextSerial_++;
  callback->setTask(task, serial);
  // This entry has to exist before anything is posted for the task, since postForTask discards
  // steps of tasks it does not find here.
  live_[task] = serial;

  if (isDataUrl(request->url)) {
    answerDataUrl(task, async);
    return -1;
  }

  std::string absolute = cache_->makeAbsolute(request->url);
  if (absolute.empty()) {
    logMessage(LOG_ERROR, "cannot request %s: not an absolute URL and no base URL", request->url.c_str());
    task->failure = "bad URL";
    failAtOnce(task, async);
    return -1;
  }
  request->url = absolute;

  if (request->savePath.empty() &&
      (request->method == RequestInfo::kGetToCache || request->method == RequestInfo::kGetToFile)) {
    ResolvedResource resource;
    // Just the GETs that let the cache choose the file get this far. A GET into memory, or one
    // with a savePath of its own, goes to the queue without a lookup.
    cache_->lookup(absolute, &resource, request->headers);
    const RequestCaching caching = requestCaching(request->headers);
    if (resource.kind == ResourceKind::Cache && caching != RequestCaching::kAllowed) {
      // Only a hit in the cache is set aside; a resource found locally in another way is served
      // even under "no-cache". Both stricter settings lead to a download, but with kRevalidate the
      // stored validators may go along, so the server can answer 304.
      resource.kind = ResourceKind::Download;
    }
    task->addConditionalHeaders(*cache_, resource.localPath, caching != RequestCaching::kBypass);
    if (resource.kind != ResourceKind::Download) {
      if (async) {
        // Header and result share one step, so the listener gets both in the same turn and in this
        // order. The header text is read from the cache when the step runs, not at submission.
        postForTask(task, serial, [this, task, callback, absolute] {
          if (callback->listener()) callback->listener()->onHeader(cache_->getHeadersJson(absolute), 200);
          complete(task, kTaskFinished);
        });
      } else {
        callback->holdHeader(cache_->getHeadersJson(absolute), 200);
        complete(task, kTaskFinished);
      }
      return -1;
    }
  }

  if (!queue_->isRunning()) {
    logMessage(LOG_ERROR, "network is not running: %s not requested", request->url.c_str());
    if (async) {
      // Nothing will ever be reported for it.
      live_.erase(task);
      delete task;
    } else {
      // The blocked caller does get onError here, before requestSync returns.
      failAtOnce(task, async);
    }
    return -1;
  }
  if (async) {
    // The id is read before the task is handed over, because from add onwards the transfer side
    // works on the task too.
    int32_t id = static_cast<int32_t>(task->id);
    queue_->add(task);
    return id;
  }
  runSync(task);
  return -1;
}

void Network::answerDataUrl(HttpTask* task, bool async) {
  RequestInfo* request = task->request;
  std::optional<DataUrl> data = readDataUrl(request->url);
  // The bytes are the result: only requests whose result stays in memory
  // can take them.
  if (!data || request->method <= RequestInfo::kGetToFile) {
    // A data: URL carries its whole content, so the log shows at most its first 64 characters.
    logMessage(LOG_ERROR, "cannot request %.64s: %s", request->url.c_str(),
               data ? "a data: URL is read into memory, not into a file" : "not a data: URL");
    task->failure = "bad URL";
    failAtOnce(task, async);
    return;
  }
  task->status = 200;
  task->body.assign(data->bytes.begin(), data->bytes.end());
  StringBuffer json;
  json.append("{\"Content-Type\":");
  appendJsonString(json, data->mediaType);
  json.append("}");
  auto* callback = static_cast<NetworkTaskListener*>(task->callback.get());
  if (!async) {
    callback->holdHeader(json.str(), 200);
    complete(task, kTaskFinished);
    return;
  }
  postForTask(task, live_[task], [this, task, callback, headers = json.str()] {
    if (callback->listener()) callback->listener()->onHeader(headers, 200);
    complete(task, kTaskFinished);
  });
}

void Network::failAtOnce(HttpTask* task, bool async) {
  if (async) {
    // live_[task] reads the serial that submit stored. For a task not in the map it would insert
    // an entry with 0, so this may be called only after the task is registered.
    postForTask(task, live_[task], [this, task] { complete(task, kTaskError); });
  } else {
    // The task is given up inside this call, so the caller must not touch it or its request
    // afterwards.
    complete(task, kTaskError);
  }
}

// Each pass of the loop is one trip through the queue. A redirect that needs the network starts
// another pass with the same task and a fresh time limit.
void Network::runSync(HttpTask* task) {
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set before add, because the transfer may finish before the wait below begins. Set
      // afterwards, it could overwrite the false from onComplete, and the caller would wait for an
      // event that has already passed.
      task->waiting = true;
    }
    queue_->add(task);
    bool overdue = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The caller is blocked: past the request's own time-out (plus a
      // grace for the transfer to report) the transfer is called off.
      auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(task->request->timeout == 0
                                                                                    ? HttpRequestQueue::kDefaultTimeoutMs
                                                                                    : task->request->timeout) +
                   std::chrono::seconds(2);
      // With a time-out of 5000 ms the wait lasts up to 7 seconds. The condition is tested before
      // sleeping, so a transfer that has already ended costs no wait.
      if (!condition_.wait_until(lock, limit, [task] { return !task->waiting; })) {
        overdue = true;
        // onComplete takes this same mutex, so it is released while the abort is under way.
        lock.unlock();
        queue_->abort(task);
        lock.lock();
        // This wait has no limit: the transfer side may still be using the task, which can be
        // given up only after its final event.
        condition_.wait(lock, [task] { return !task->waiting; });
      }
    }
    // Once overdue, the listener hears a time-out, whatever kind the transfer ended with after the
    // abort.
    int kind = overdue ? kTaskTimeout : task->completion;
    if (kind == kTaskRedirect) {
      // A redirect to a URL at hand ends here; any other goes out again.
      if (!prepareRedirect(task)) continue;
      static_cast<NetworkTaskListener*>(task->callback.get())
          ->holdHeader(cache_->getHeadersJson(task->request->url), 200);
      kind = kTaskFinished;
    }
    // A redirect has been settled by now, so complete is never asked to queue the task again from
    // here.
    complete(task, kind);
    return;
  }
}

// request->url must already hold the redirect's target: it is read here and not changed. False
// means that the task has to go out again.
bool Network::prepareRedirect(HttpTask* task) {
  RequestInfo* request = task->request;
  // A file chosen by the caller remains the target across redirects, so the cache is not
  // consulted.
  if (!request->savePath.empty()) return false;
  ResolvedResource resource;
  cache_->lookup(request->url, &resource, request->headers);
  // Set even when no transfer follows, because complete passes savePath to onSuccess as the
  // location of the result.
  task->savePath = resource.localPath;
  if (task->writesFile() && resource.kind != ResourceKind::Download) {
    // The new URL is at hand (preload folder, package, assets, a fresh
    // entry): serve it as a first request would be, never download over it.
    task->status = 200;
    return true;
  }
  // Validators belong to the URL they came from; only file results can
  // use a 304.
  std::erase_if(request->headers, isConditionalHeaderLine);
  if (task->writesFile()) {
    // These validators come from the entry stored for the new URL. An empty one adds no header, so
    // without a stored entry the request goes out unconditionally.
    ConditionalInfo info = cache_->getConditionalInfo(resource.localPath, request->url, request->headers);
    if (!info.lastModified.empty()) request->headers.push_back("If-Modified-Since: " + info.lastModified);
    if (!info.etag.empty()) request->headers.push_back("If-None-Match: " + info.etag);
  }
  return false;
}

// Unless a redirect puts the task back in the queue, the task is given up at the end, and neither
// it nor its request may be used after the call.
void Network::complete(HttpTask* task, int kind) {
  auto* callback = static_cast<NetworkTaskListener*>(task->callback.get());
  RequestInfo* request = task->request;
  IRequestListener* listener = callback->listener();
  if (kind == kTaskRedirect) {
    if (prepareRedirect(task)) {
      // Only asynchronous listeners are told here; runSync handles redirects itself and holds the
      // header for its caller.
      if (listener && callback->async()) listener->onHeader(cache_->getHeadersJson(request->url), 200);
      kind = kTaskFinished;
    } else if (queue_->isRunning()) {
      queue_->add(task);
      // The entry in live_ and the listener stay as they are, so the same id can still be aborted
      // during the next trip.
      return;
    } else {
      kind = kTaskError;
    }
  }
  if (listener) {
    // The held header goes ahead of whichever final event follows, a time-out or an error
    // included; if no response arrived, nothing is held and nothing is sent.
    if (!callback->async()) callback->deliverHeldHeader();
    switch (kind) {
      case kTaskTimeout:
        reportNetworkProblem(context_, "Network Timeout: %s", request->url.c_str());
        listener->onTimeout(makeRequestResultJson(*request, task->savePath, task->status, "timed out"));
        break;
      case kTaskError:
        reportNetworkProblem(context_, "Network Error: %s Response Code: %ld", request->url.c_str(),
                             static_cast<long>(task->status));
        listener->onError(makeRequestResultJson(*request, task->savePath, task->status, task->failure));
        break;
      case kTaskAbort:
        listener->onAbort();
        break;
      case kTaskFinished:
        // A status such as 404 is reported as a problem yet still ends in onData or onSuccess.
        // Listeners that care have to look at the status they got in onHeader.
        if (task->status >= 400) {
          reportNetworkProblem(context_, "Network Error: %s Response Code: %ld", request->url.c_str(),
                               static_cast<long>(task->status));
        }
        // The comparison relies on the order of the enum: 0 and 1 leave their result in a file,
        // and from 2 upwards it is in task->body.
        if (request->method > RequestInfo::kGetToFile) {
          listener->onData(*request, task->body.data(), task->body.size(), request->binaryResponse);
        } else {
          if (!task->resultPath.empty()) replyFiles_.push_back(task->resultPath);
          // resultPath wins when it is set, because this task's bytes then lie in a file of its
          // own and not at savePath. The path was noted above for later removal.
          listener->onSuccess(*request, task->resultPath.empty() ? task->savePath : task->resultPath);
        }
        break;
      default:
        break;
    }
    // The listener is deleted on the thread that delivered its events, before the task goes back
    // to the queue.
    callback->dropListener();
  }
  // Erased while the pointer is still valid as a key; after the release, a new task could get the
  // same address.
  live_.erase(task);
  // The same split as in dropTasks: a task the queue has taken is returned to it, and one it never
  // saw is deleted here.
  if (task->transferId != 0) {
    queue_->finish(task);
  } else {
    delete task;
  }
}

}  // namespace vorel
