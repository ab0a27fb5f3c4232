#pragma once
// The runtime's HTTP client. Callers fill a RequestInfo and hand it, with an
// IRequestListener, to Network::request (asynchronous) or
// Network::requestSync (blocking). A GET into the disk cache first passes
// the resource locator, so it may be answered from a local file without any
// transfer; a data: URL is answered from itself (results in memory only);
// otherwise an HttpTask runs it on the transfer thread. Every
// listener event of an asynchronous request reaches the main thread through
// the main-thread queue, in a later frame.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/net/disk_cache.h"
#include "runtime/websocket/websocket_budget.h"

namespace vorel {

class GameFiles;
class MainThreadQueue;
class NativeContext;
class RuntimeOptions;
class HttpTask;
class HttpTaskIds;
struct SubpackDownloads;
class HttpRequestQueue;

struct RequestInfo {
  enum Method : int32_t {
    kGetToCache = 0,   // GET into the disk cache (or savePath when given)
    kGetToFile = 1,    // GET into the file savePath
    kGetToMemory = 2,  // GET into memory
    kHead = 3,
    kPost = 4,         // POST with body
    kUpload = 5,       // POST of the multipart/form-data body the caller built; result in memory
    kPut = 6,          // PUT with body
    kOther = 7,        // any other method name: none the transport sends, the request fails
    kDelete = 8,       // these four send a body when they have one; result in memory
    kOptions = 9,
    kTrace = 10,
    kConnect = 11,
  };

  std::string url;                   // made absolute on submission
  int32_t method = kGetToCache;
  std::vector<std::string> headers;  // "name: value" lines in sending order
  ByteBuffer body;                   // sent by every method but GET and HEAD
  bool binaryResponse = false;       // handed back to onData
  uint32_t timeout = 0;              // milliseconds; 0 means the network's default
  std::string savePath;              // file of a GET to a file; empty: the cache chooses
  std::string uploadName;            // the form field of an upload's file
  std::string methodName;            // the page's name of a kOther method, for its error
  // For a GET to a file under a bound of its own (the game file system's
  // quota): asked on the transfer's thread whether the download file may
  // hold that many bytes, as it grows and once more before it takes
  // savePath's place. False ends the transfer as failed, and no file is
  // kept (savePath keeps what it held).
  std::function<bool(const std::string& downloadFile, uint64_t bytes)> admitsFile;

  // The HTTP method the request goes out with; null for a method code the
  // transport cannot send (such a request fails, it is never sent as GET).
  static const char* httpMethod(int32_t method);

  // Appends "name: value" for each string member of a JSON object text, in
  // member order; anything that is no JSON object adds nothing.
  void setHeadersFromJson(std::string_view json);
};

// Events of one request, each on the main thread for asynchronous requests.
// The network owns the listener from submission and deletes it after the
// last event.
class IRequestListener {
 public:
  virtual ~IRequestListener() = default;
  // A GET into a file finished (any HTTP status); path is the file.
  virtual void onSuccess(const RequestInfo& request, const std::string& path) = 0;
  // An in-memory result finished (any HTTP status).
  virtual void onData(const RequestInfo& request, const uint8_t* bytes, uint64_t length, bool binaryResponse) {}
  // Transport failure; json is {"url","path","code"}.
  virtual void onError(const std::string& json) = 0;
  virtual void onTimeout(const std::string& json) = 0;
  virtual void onHeader(const std::string& headersJson, int status) = 0;
  virtual void onProgress(uint64_t loaded, uint64_t total) {}
  virtual void onAbort() {}
};

// {"url":"%s","path":"%s","code":%ld}, texts inserted as they are, and
// "reason" (what went wrong) when one is given.
std::string makeRequestResultJson(const RequestInfo& request, const std::string& path, long code,
                                  const std::string& reason = std::string());

// What a failed transfer's URL error code means, in a few words.
const char* transferFailureText(int urlErrorCode);

class Network {
 public:
  // Runs a callable later on the main thread (the frame's drain).
  using MainThreadPoster = std::function<void(std::function<void()>)>;

  // The options are the given ones, else the context's, else none (every
  // option its default). The runtime mode is the context's (the option
  // "runtime.mode" without a context), the default time-out the option
  // "defaultTimeout" (milliseconds). The disk cache lives in the given game
  // files, else the context's, else in files of the network's own (no work
  // folder, no packages).
  explicit Network(NativeContext* context, std::shared_ptr<GameFiles> files = nullptr,
                   const RuntimeOptions* options = nullptr);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Preload folder from the option "preloadPath", then the transfer queue starts.
  void start();
  void pause();
  void resume();
  // Cancels every task (their listeners hear nothing), clears the cache's
  // base URL and preload folder and closes every package.
  void stop();

  // Takes ownership of both. Returns the task id, or -1 when the request was
  // answered locally (or could not start).
  int32_t request(RequestInfo* request, IRequestListener* listener);
  // The same, blocking the calling thread until the listener has received
  // its final event; always -1. The listener hears onHeader (when a
  // response arrived) just before that event, and no progress.
  int32_t requestSync(RequestInfo* request, IRequestListener* listener);
  // The listener gets onAbort; unknown or finished ids are ignored.
  void abortTask(int32_t id);

  DiskCache* getDiskCache() { return cache_.get(); }
  // The bound on the page's WebSocket connections (websocket_budget.h).
  const std::shared_ptr<WebSocketBudget>& webSocketBudget() const { return webSockets_; }
  // document.cookie of a page at url: the cookies of the game's requests it
  // may see, and one it sets (kept with them, so its requests send it).
  // Nothing while the network is not running.
  std::string pageCookies(const std::string& url) const;
  void setPageCookie(const std::string& url, const std::string& text);
  NativeContext* context() const { return context_; }
  uint32_t defaultTimeout() const { return defaultTimeout_; }
  // The sub-package downloads under way (fs_transfers.cpp makes and reads
  // them), so a second request for a file joins the first.
  std::shared_ptr<SubpackDownloads>& subpackDownloads() { return subpacks_; }

  // Where events go; the context's main-thread queue by default.
  void setMainThreadPoster(MainThreadPoster poster);
  // Redirects followed for one request before it fails.
  static constexpr int kMaxRedirects = 20;

 private:
  friend class NetworkTaskListener;
  int32_t submit(RequestInfo* request, IRequestListener* listener, bool async);
  void runSync(HttpTask* task);
  void failAtOnce(HttpTask* task, bool async);
  // A data: URL is answered from itself: status 200, its media type as
  // Content-Type, its bytes as the result.
  void answerDataUrl(HttpTask* task, bool async);
  // Points a redirected task at its new URL's cache entry; true when that
  // URL is answered locally instead.
  bool prepareRedirect(HttpTask* task);
  // The task's final step on the main thread (or the waiting thread).
  void complete(HttpTask* task, int kind);
  void post(std::function<void()> step);
  // Posts a step that runs only while the network and that task live.
  void postForTask(HttpTask* task, uint64_t serial, std::function<void()> step);
  void dropTasks();
  // The files of their own that overlapping downloads handed out
  // (HttpTask::resultPath) go when the network stops.
  void removeReplyFiles();

  NativeContext* context_;
  const RuntimeOptions* options_;  // not owned; outlives the network
  // The context's game files (the cache's folder and packages); shared so
  // they outlive the transfers.
  std::shared_ptr<GameFiles> files_;
  std::unique_ptr<DiskCache> cache_;
  // The context's main-thread queue (none without a context's tasks): the
  // transfers' events and the sockets' turns wait there for its frame.
  std::shared_ptr<MainThreadQueue> mainQueue_;
  std::shared_ptr<WebSocketBudget> webSockets_ = WebSocketBudget::create(mainQueue_);
  std::unique_ptr<HttpRequestQueue> queue_;
  std::mutex mutex_;
  std::condition_variable condition_;
  uint32_t defaultTimeout_ = 0;
  MainThreadPoster poster_;
  // Tasks submitted and not yet completed, each with its serial number
  // (main thread only).
  std::unordered_map<HttpTask*, uint64_t> live_;
  // Their ids, which a script names to abort one.
  std::shared_ptr<HttpTaskIds> taskIds_;
  std::shared_ptr<SubpackDownloads> subpacks_;
  uint64_t nextSerial_ = 1;
  std::vector<std::string> replyFiles_;
  std::shared_ptr<bool> alive_;
};

}  // namespace vorel
