#pragma once
// The transfer side of the network: every HttpTask runs over the
// platform's URL session (one streaming data task at a time per task, see
// HttpTaskTransport). The main thread adds, pauses, resumes, aborts and
// finishes tasks; the session's worker threads report through each task's
// IUrlTaskCallback.
//
// Redirects are not followed here: a 301, 302, 303, 307 or 308 ends the
// transfer with kTaskRedirect (its method and body as a browser would go
// on with them) and the owner sends the task again. A transfer that receives
// nothing (no headers, no data) for its time-out ends with kTaskTimeout. A
// paused transfer is taken off the wire; on resume it asks again with a
// Range header for what it already has. TLS peers are always verified. A
// task whose method cannot be sent ends with kTaskError at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel {

class HttpTask;
class HttpTaskTransport;
class UrlSession;

class HttpRequestQueue {
 public:
  // The time-out of a request that names none (milliseconds).
  static constexpr uint32_t kDefaultTimeoutMs = 86400u * 1000u;
  // In-memory replies larger than this end as errors.
  static constexpr size_t kMaxMemoryBody = size_t{256} << 20;
  // Downloads into a file larger than the option kMaxDownloadSizeOption
  // (bytes; this by default, 0 for no bound) end as errors and leave no
  // file: a server must not be able to fill the disk.
  static constexpr uint64_t kDefaultMaxDownloadSize = static_cast<uint64_t>(vorel::kDefaultMaxDownloadSize);
  // Transfers on the wire at once; more wait for a free connection.
  static constexpr unsigned kMaxConnections = 8;

  // Reads the options given (they outlive the queue; none: defaults).
  explicit HttpRequestQueue(const RuntimeOptions& options = noOptions());
  ~HttpRequestQueue();  // cancels everything
  HttpRequestQueue(const HttpRequestQueue&) = delete;
  HttpRequestQueue& operator=(const HttpRequestQueue&) = delete;

  // Opens the URL session; tasks added before never start.
  void start();
  bool isRunning() const { return running_; }
  // The URL session the transfers run on (and its cookies); null while
  // the queue is not running.
  UrlSession* session() const { return session_.get(); }

  // Main thread. While not running, nothing happens (the task is not taken).
  // For GETs into a file the download file "<savePath>#temp.<pid>" is opened
  // here; when it cannot be, the body goes to memory.
  void add(HttpTask* task);
  // After the task's completion: forgets and deletes it (its transfer is
  // released). While not running the task is left alone.
  void finish(HttpTask* task);
  void pause();
  void resume();
  // The task ends with kTaskAbort (ignored once it has finished); a paused
  // task reports it at once, on the calling thread.
  void abort(HttpTask* task);
  // Closes the session (waiting for its workers) and deletes every task
  // without reporting; their download files are removed.
  void cancelAll();

  // Tasks added and not yet finished (main thread).
  size_t taskCount() const { return tasks_.size(); }

 private:
  bool running_ = false;
  const RuntimeOptions& options_;
  std::unique_ptr<UrlSession> session_;
  std::unordered_map<HttpTask*, std::shared_ptr<HttpTaskTransport>> tasks_;
  uint64_t nextTransferId_ = 1;
};

}  // namespace vorel
