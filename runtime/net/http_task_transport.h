#pragma once
// The transfers of one HttpTask over a platform URL session. The task's
// request goes out as a streaming data task that follows no redirect and
// decodes nothing; its reply streams into the task (the download file, or
// the body in memory) and its end settles the file and reports to the
// task's IUrlTaskCallback.
//
// Pause cancels the data task; resume sends the request again, asking with
// "Range: bytes=<n>-" for what has not come yet (a server that answers with
// the whole body again starts the file over).
//
// Threading: the session's events come on its worker threads, the calls
// below on the main thread; both meet under one mutex, and the transport
// never calls into a session task while holding it (a task that never
// started completes from inside its cancel). Events of a data task that is
// no longer the current one, or that arrive while pausing, are refused.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/url_session.h"

namespace vorel {

class HttpTask;

class HttpTaskTransport : public UrlSessionDataDelegate, public std::enable_shared_from_this<HttpTaskTransport> {
 public:
  // The session must outlive every call of this transport and its tasks.
  HttpTaskTransport(UrlSession* session, HttpTask* task);

  void start();
  void pause();
  void resume();
  // The task ends with kTaskAbort (ignored once it has finished).
  void abort();
  // The task is no longer the transport's: nothing more is reported or
  // written, and a running transfer is cancelled.
  void detach();

  void didReceiveResponse(UrlSessionTask& task, const UrlResponse& response) override;
  bool didReceiveData(UrlSessionTask& task, const char* data, size_t size) override;
  void didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) override;

 private:
  enum class State { Idle, Running, Pausing, Paused, Resuming };

  // A data task for the task's request (under the mutex; the caller starts
  // it once the mutex is released).
  std::shared_ptr<UrlSessionTask> nextDataTask(bool resuming);
  bool isCurrent(const UrlSessionTask& task) const { return task_ && current_.get() == &task; }
  void deliverHeaders(bool atEnd);
  // The transfer's end: the file's fate, redirects, the cache's time lines,
  // then the task goes back to its owner.
  void complete(int kind, bool transportError);
  int followRedirect(int status);
  bool confirmsIntactEntry();
  bool settleFile(int status);

  UrlSession* session_;
  std::string url_;  // percent-encoded
  std::mutex mutex_;
  HttpTask* task_;
  std::shared_ptr<UrlSessionTask> current_;
  State state_ = State::Idle;
  bool isAbort_ = false;
  bool savedEntry_ = false;    // the finished reply is the cache entry's now (or a 304 confirmed it)
  int64_t loadedLength_ = 0;   // bytes of the body received, kept across a resume
  int64_t contentLength_ = -1; // expected length of the current response
  int64_t totalLength_ = -1;   // contentLength_ + what came before it
};

}  // namespace vorel
